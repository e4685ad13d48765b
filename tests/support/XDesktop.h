#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// Driving the program's windows on a virtual X screen from outside, as a user would, through
// xdotool (tests run under tests/desktop/with_tray.sh).
namespace XDesktop {

// Runs a program to its end (30 s at most) and returns its standard output, trimmed.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr);
QString xdotool(const QStringList& arguments);
// Visible windows whose title matches.
QStringList visibleNamed(const QString& title);
QRect geometryOf(const QString& window);
void click(const QRect& area);
// Focuses the window, types the text and presses Return.
void typeInto(const QString& window, const QString& text);

} // namespace XDesktop

#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// Driving the program's windows on a virtual X screen from outside, as a user would, through
// xdotool (tests run under tests/desktop/with_tray.sh).
namespace XDesktop {

// Runs a program to its end (30 s at most) and returns its standard output, trimmed.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr);
QString xdotool(const QStringList& arguments);
// Visible windows whose title matches.
QStringList visibleNamed(const QString& title);
// Asks until the answer is not empty and returns it (empty after the time ran out). One answer
// decides: a search during a window's creation or destruction can come back empty once, so
// waiting and then asking again could see two different screens.
QString waitFor(const std::function<QString()>& ask, int timeoutMs);
// The one visible window whose title matches, once there is exactly one.
QString waitForOnly(const QString& title, int timeoutMs);
QRect geometryOf(const QString& window);
void click(const QRect& area);
// Focuses the window, types the text and presses Return.
void typeInto(const QString& window, const QString& text);

} // namespace XDesktop

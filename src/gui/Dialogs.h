#pragma once

#include "gui/GuiLayer.h"

#include "core/FileFilter.h"
#include "gui/PrintQueue.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

// Everything modal that the user answers, and every hand-over to the desktop, goes through
// this interface, so that tests answer it without a screen and check what was asked.
class Dialogs {
public:
    enum class Icon { None, Information, Stop };

    using FileFilter = ::FileFilter;

    virtual ~Dialogs() = default;

    // A message box with an OK button. An empty title shows the application's title.
    virtual void message(QWidget* parent, const QString& text, Icon icon,
                         const QString& title = QString()) = 0;
    // A question with a button per answer, the first one the default; the index of the button
    // chosen, or -1 when the box was closed without one.
    virtual int choose(QWidget* parent, const QString& text, Icon icon, const QStringList& buttons,
                       const QString& title = QString()) = 0;
    // A question with 是 and 否 (否 is the default); true for 是.
    virtual bool question(QWidget* parent, const QString& text, const QString& title = QString()) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                         const QString& defaultText) = 0;
    // The open-file dialog; the empty text when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                             const QString& folder) = 0;
    // Opens a file, folder or address with the user's preferred program.
    virtual bool openUrl(const QUrl& url) = 0;
    // Prints the lines as a job of that name on the default printer (or the only one).
    virtual PrintQueue::Outcome printLines(QWidget* parent, const QString& jobName, const QStringList& lines) = 0;

    static Dialogs& instance();
    // Tests install their own answers; nullptr restores the real dialogs.
    static void setInstance(Dialogs* dialogs);

    static QString applicationTitle() { return QStringLiteral("Velmora"); }
};

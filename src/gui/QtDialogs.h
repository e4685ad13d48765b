/*
 * Implements the Dialogs interface with Qt windows and the print queue; Dialogs::instance() hands
 * out one shared object of this class unless setInstance() has installed another.
 */
#pragma once

#include "gui/GuiLayer.h"

#include "gui/Dialogs.h"

// The real dialogs, on the user's screen.
class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text, Icon icon, const QString& title) override;
    // Returns the 0-based position in buttons, or -1 when none of them was clicked.
    int choose(QWidget* parent, const QString& text, Icon icon, const QStringList& buttons,
               const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
    // Cancelling gives nullopt, which keeps it distinct from an accepted empty text.
    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override;
    QString openFile(QWidget* parent, const QString& title, const QList<FileFilter>& filters,
                     const QString& folder) override;
    bool openUrl(const QUrl& url) override;
    PrintQueue::Outcome printLines(QWidget* parent, const QString& jobName, const QStringList& lines) override;
};

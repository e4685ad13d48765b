/*
 * Connects the four menu actions to their handlers and carries the commands out. Start-up changes
 * go through startWithSystem_, whose result decides the tick and whether a write error is shown;
 * the backup command explains where the data is and then opens that folder. The two information
 * windows run as modal dialogs.
 */
#include "desktop/DesktopCommands.h"

#include "core/StoredFile.h"
#include "desktop/FrmAbout.h"
#include "desktop/FrmIntroduction.h"
#include "gui/DesktopOpen.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QUrl>
#include <QWidget>

DesktopCommands::DesktopCommands(QWidget* mainWindow, DataDir data, QAction* mnuStartUp, QAction* mnuAbout,
                                 QAction* mnuIntroduction, QAction* mnuBackup,
                                 StartWithSystem startWithSystem)
    : QObject(mainWindow), mainWindow_(mainWindow), data_(std::move(data)), mnuStartUp_(mnuStartUp),
      startWithSystem_(std::move(startWithSystem)) {
    setObjectName(QStringLiteral("desktopCommands"));
    // This comes before any handler can call toggle(). It reads data_, since the parameter data
    // has already been moved from.
    if (data_.chosenOnCommandLine())
        startWithSystem_.setDataFolder(data_.root());
    const std::pair<QAction*, void (DesktopCommands::*)()> items[] = {
        {mnuStartUp, &DesktopCommands::mnuStartUp_Click},
        {mnuAbout, &DesktopCommands::mnuAbout_Click},
        {mnuIntroduction, &DesktopCommands::mnuIntroduction_Click},
        {mnuBackup, &DesktopCommands::mnuBackup_Click},
    };
    for (const auto& [action, handler] : items) {
        // A null action is skipped, so a caller may leave an item out.
        if (!action)
            continue;
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
}

void DesktopCommands::mnuStartUp_Click() {
    const StartWithSystem::Result result = startWithSystem_.toggle();
    // The tick follows the result, since a click on a checkable action has already flipped it.
    // setChecked does not emit triggered, so this handler is not entered again.
    if (mnuStartUp_)
        mnuStartUp_->setChecked(result.ticked);
    if (result.failedFile)
        Dialogs::instance().message(mainWindow_,
                                    StoredFile::writeError(*result.failedFile) +
                                        QStringLiteral("\n“随系统启动”的设置可能不会生效。"),
                                    Dialogs::Icon::Stop);
}

void DesktopCommands::mnuBackup_Click() {
    Dialogs::instance().message(
        mainWindow_,
        QStringLiteral("Velmora 的所有数据存放在 Data 目录里面，如果您要备份数据，可以将此目录备份"),
        Dialogs::Icon::Information);
    openWithDesktop(mainWindow_, QUrl::fromLocalFile(data_.backupFolder()));
}

void DesktopCommands::mnuAbout_Click() {
    FrmAbout about(mainWindow_);
    about.exec();
}

void DesktopCommands::mnuIntroduction_Click() {
    FrmIntroduction introduction(mainWindow_);
    introduction.exec();
}

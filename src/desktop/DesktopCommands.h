#pragma once

#include "core/DataDir.h"
#include "desktop/StartWithSystem.h"

#include <QObject>

class QAction;
class QWidget;

// The main window's desktop-integration menu items: start with the system, the backup pointer,
// the About and Introduction windows. Attaching enables the items.
class DesktopCommands : public QObject {
    Q_OBJECT
public:
    DesktopCommands(QWidget* mainWindow, DataDir data, QAction* mnuStartUp, QAction* mnuAbout,
                    QAction* mnuIntroduction, QAction* mnuBackup,
                    StartWithSystem startWithSystem = StartWithSystem());

    void mnuStartUp_Click();
    void mnuBackup_Click();
    void mnuAbout_Click();
    void mnuIntroduction_Click();

private:
    QWidget* mainWindow_;
    DataDir data_;
    QAction* mnuStartUp_;
    StartWithSystem startWithSystem_;
};

#pragma once

#include "desktop/WindowRules.h"

#include <QObject>
#include <QPointer>
#include <functional>

class CSysTray;
class FrmPass;
class QWidget;

// The way to the main window: the start-up routine, the password window in front of every
// showing, hiding into the notification area when minimised, the restore by a left click on the
// icon, and the hand-over from a second start. The main window itself is reached only through
// the loader and plain window operations.
class WindowGate : public QObject {
    Q_OBJECT
public:
    // Creates and loads the main window (its load sets it minimised when it starts with the
    // system); nullptr when the program cannot go on (the user has been told).
    using MainWindowLoader = std::function<QWidget*()>;

    explicit WindowGate(MainWindowLoader loader, QObject* parent = nullptr);

    // Whether the desktop has a notification area; the real answer unless a test sets one.
    void setTrayAvailability(std::function<bool()> available);
    bool trayAvailable() const;

    // The start-up routine: the main window into the notification area, or the password window.
    // False when the program cannot go on.
    bool start();

    QWidget* mainWindow() const;
    FrmPass* passwordWindow() const;
    WindowRules::MainWindow mainWindowState() const;

    // Connects the icon's MouseDown and a click on its notice to the restore; the main window's own icon (a
    // direct child) is connected when the window is loaded.
    void attachTray(CSysTray* tray);
    void cSysTray1_MouseDown(int Button, int Id);
    // Another start of the program on this data folder.
    void handOver();

signals:
    // Loading the main window failed after the password: the program ends.
    void mainWindowFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void comeBack(WindowRules::ComeBack action);
    static bool modalWindowOpen();
    // A modal window blocks every other one: minimised, with the main window and the password
    // window unable to take input, nothing would be left to the user. It comes back at once.
    void keepModalOnScreen(QObject* watched);
    void restoreLater(QWidget* window);
    // The window system's own report of the main window's state, which a Wayland session gives
    // only for the moment of the minimise.
    void mainWindowStateReported(Qt::WindowState state);
    FrmPass* openPasswordWindow();
    void showMainWindow();
    void passwordWindowClosing(bool mainWindowShown);
    void adoptMainWindow(QWidget* window);
    void hideIntoTrayLater();

    MainWindowLoader loader_;
    std::function<bool()> trayAvailable_;
    QPointer<QWidget> main_;
    QPointer<FrmPass> pass_;
    bool unlocking_ = false; // the password was right: the main window is being shown
};

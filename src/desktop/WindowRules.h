#pragma once

#include <QString>

#include <functional>

// Which window comes first, and how the hidden main window comes back. Every way back to the
// main window goes through the password window.
namespace WindowRules {

enum class FirstWindow {
    MainWindowInTray, // the main window loads minimised and lives as the notification-area icon
    PasswordWindow,   // the password window comes first; the main window loads after it
};

// StartUp's numeric value 1 starts into the notification area; any other value, and a desktop
// without a notification area (the program would be unreachable there), start with the password.
// The desktop is asked for its notification area only when StartUp is 1: the question takes a
// noticeable part of the time before the password window shows.
FirstWindow firstWindow(qint64 startUp, const std::function<bool()>& trayAvailable);

// The check mark of the "start with the system" menu item.
bool startUpTicked(qint64 startUp);

enum class MainWindow {
    NotLoaded,       // still at the password window of the start-up
    MinimisedHidden, // minimised into the notification area
    MinimisedShown,  // minimised in the task bar (no notification area)
    HiddenNormal,    // hidden after a restore whose password window was cancelled
    ShownNormal,     // on screen
};

enum class ComeBack {
    Nothing,
    ShowPasswordWindow,  // open the password window over the main window
    RaisePasswordWindow, // the password window is open already: bring it to the front
    RaiseMainWindow,     // the main window is on screen: bring it to the front
    RaiseModalWindow,    // a modal window blocks every other one: bring it back to the front
};

// A mouse button pressed on the icon (1 left, 2 right). While a modal window is open, a password
// window would take no input: the modal window is what comes back.
ComeBack onTrayMouseDown(int button, MainWindow state, bool passwordWindowOpen, bool modalWindowOpen = false);

// A second start of the program on the same data folder.
ComeBack onHandOver(MainWindow state, bool passwordWindowOpen, bool modalWindowOpen = false);

// Whether the window system keeps a minimised window's state and reports its restore. A Wayland
// compositor does neither: a window minimised there comes back without the program learning of
// it.
bool minimisedStateKept(const QString& platformName);

} // namespace WindowRules

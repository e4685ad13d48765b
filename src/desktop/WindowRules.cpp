/*
 * Pure decisions about which window to show, taken from the state the caller passes in. Nothing
 * here touches a window: the caller carries out the returned action, so the state must be read
 * just before the call.
 */
#include "desktop/WindowRules.h"

#include "core/TextUtil.h"

namespace WindowRules {

FirstWindow firstWindow(qint64 startUp, const std::function<bool()>& trayAvailable) {
    if (startUp == 1 && trayAvailable())
        return FirstWindow::MainWindowInTray;
    return FirstWindow::PasswordWindow;
}

bool startUpTicked(qint64 startUp) {
    // Looser than firstWindow: 2 is ticked, yet starts with the password window.
    return startUp != 0;
}

ComeBack onTrayMouseDown(int button, MainWindow state, bool passwordWindowOpen, bool modalWindowOpen) {
    if (button != 1)
        return ComeBack::Nothing;
    if (modalWindowOpen)
        return ComeBack::RaiseModalWindow;
    switch (state) {
    case MainWindow::MinimisedHidden:
    case MainWindow::MinimisedShown:
    case MainWindow::HiddenNormal: // a restore whose password window was cancelled: ask again
        return passwordWindowOpen ? ComeBack::RaisePasswordWindow : ComeBack::ShowPasswordWindow;
    case MainWindow::NotLoaded:
    case MainWindow::ShownNormal:
        return ComeBack::Nothing;
    }
    return ComeBack::Nothing;
}

// The password window is tested before the state, so the one open at start-up (NotLoaded) is
// raised here, while a left click on the icon does nothing then.
ComeBack onHandOver(MainWindow state, bool passwordWindowOpen, bool modalWindowOpen) {
    if (modalWindowOpen)
        return ComeBack::RaiseModalWindow;
    if (passwordWindowOpen)
        return ComeBack::RaisePasswordWindow;
    switch (state) {
    case MainWindow::NotLoaded: // the start-up password window was closed: nothing to show
        return ComeBack::Nothing;
    case MainWindow::MinimisedHidden:
    case MainWindow::MinimisedShown:
    case MainWindow::HiddenNormal:
        return ComeBack::ShowPasswordWindow;
    case MainWindow::ShownNormal:
        return ComeBack::RaiseMainWindow;
    }
    return ComeBack::Nothing;
}

bool minimisedStateKept(const QString& platformName) {
    // A prefix test, so that names such as "wayland-egl" count too.
    return !platformName.startsWith(QStringLiteral("wayland"));
}

} // namespace WindowRules

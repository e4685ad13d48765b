#include "desktop/WindowGate.h"

#include "core/SettingValue.h"
#include "desktop/CSysTray.h"
#include "desktop/FrmPass.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

using WindowRules::ComeBack;
using WindowRules::MainWindow;

WindowGate::WindowGate(MainWindowLoader loader, QObject* parent)
    : QObject(parent), loader_(std::move(loader)),
      trayAvailable_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    setObjectName(QStringLiteral("windowGate"));
    // Every window's state changes: a modal window minimised by the window manager is brought back.
    qApp->installEventFilter(this);
}

void WindowGate::setTrayAvailability(std::function<bool()> available) {
    trayAvailable_ = std::move(available);
}

bool WindowGate::trayAvailable() const {
    return trayAvailable_ && trayAvailable_();
}

bool WindowGate::start() {
    if (WindowRules::firstWindow(ConfigSettings::startUp.get(), [this] { return trayAvailable(); }) ==
        WindowRules::FirstWindow::PasswordWindow) {
        openPasswordWindow();
        return true;
    }
    QWidget* window = loader_();
    if (!window)
        return false;
    adoptMainWindow(window);
    // Loaded minimised, it lives as the icon only: showing it would hide it again at once, after
    // a flash on desktops that map a minimised window.
    if (!(window->isMinimized() && trayAvailable()))
        window->show();
    return true;
}

QWidget* WindowGate::mainWindow() const {
    return main_;
}

FrmPass* WindowGate::passwordWindow() const {
    return pass_;
}

MainWindow WindowGate::mainWindowState() const {
    if (!main_)
        return MainWindow::NotLoaded;
    if (main_->isMinimized())
        return main_->isVisible() ? MainWindow::MinimisedShown : MainWindow::MinimisedHidden;
    return main_->isVisible() ? MainWindow::ShownNormal : MainWindow::HiddenNormal;
}

void WindowGate::attachTray(CSysTray* tray) {
    connect(tray, &CSysTray::MouseDown, this, &WindowGate::cSysTray1_MouseDown, Qt::UniqueConnection);
    // A click on the icon's notice (an incoming call) comes back the way another start does.
    connect(tray, &CSysTray::messageClicked, this, &WindowGate::handOver, Qt::UniqueConnection);
}

void WindowGate::cSysTray1_MouseDown(int Button, int) {
    comeBack(WindowRules::onTrayMouseDown(Button, mainWindowState(), !pass_.isNull(), modalWindowOpen()));
}

void WindowGate::handOver() {
    comeBack(WindowRules::onHandOver(mainWindowState(), !pass_.isNull(), modalWindowOpen()));
}

void WindowGate::comeBack(ComeBack action) {
    switch (action) {
    case ComeBack::Nothing:
        return;
    case ComeBack::ShowPasswordWindow:
        // The main window stays as it is, hidden, until the password is right. (Its state is
        // made normal only together with showing it: on X11, leaving the minimised state maps
        // the window at once, which would show it before the password.)
        openPasswordWindow();
        return;
    case ComeBack::RaisePasswordWindow:
        if (pass_) {
            if (pass_->isMinimized())
                pass_->showNormal();
            pass_->raise();
            pass_->activateWindow();
        }
        return;
    case ComeBack::RaiseMainWindow:
        if (main_) {
            main_->raise();
            main_->activateWindow();
        }
        return;
    case ComeBack::RaiseModalWindow:
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal->isMinimized())
                modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
            modal->show();
            modal->raise();
            modal->activateWindow();
        }
        return;
    }
}

bool WindowGate::modalWindowOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

void WindowGate::keepModalOnScreen(QObject* watched) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->isWindow() && window->windowModality() != Qt::NonModal && window->isVisible() &&
        window->isMinimized())
        restoreLater(window);
}

void WindowGate::restoreLater(QWidget* window) {
    // After the window manager's change has been handled, never in the middle of it.
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window)] {
        if (!window || !window->isVisible() || !window->isMinimized())
            return;
        // The main window never left the screen: no password is due.
        unlocking_ = window == main_.data();
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        unlocking_ = false;
        window->raise();
        window->activateWindow();
    });
}

void WindowGate::mainWindowStateReported(Qt::WindowState state) {
    if (state != Qt::WindowMinimized || !main_ || !main_->isVisible() || unlocking_ ||
        WindowRules::minimisedStateKept(QGuiApplication::platformName()))
        return;
    // The compositor keeps the window and would give it back without the program learning of
    // it: the window leaves the screen for good, and comes back through the password window.
    QTimer::singleShot(0, this, [this] {
        if (!main_ || !main_->isVisible())
            return;
        main_->hide();
        if (!trayAvailable() && !modalWindowOpen())
            openPasswordWindow();
    });
}

FrmPass* WindowGate::openPasswordWindow() {
    if (pass_) {
        comeBack(ComeBack::RaisePasswordWindow);
        return pass_;
    }
    auto* pass = new FrmPass();
    // Once the main window exists, closing the password window must not end the program.
    pass->setAttribute(Qt::WA_QuitOnClose, main_.isNull());
    connect(pass, &FrmPass::showMainWindow, this, &WindowGate::showMainWindow);
    connect(pass, &FrmPass::closing, this, &WindowGate::passwordWindowClosing);
    pass_ = pass;
    pass->show();
    pass->raise();
    pass->activateWindow();
    return pass;
}

void WindowGate::showMainWindow() {
    if (!main_) {
        QWidget* window = loader_();
        if (!window) {
            emit mainWindowFailed();
            return;
        }
        adoptMainWindow(window);
    }
    unlocking_ = true;
    main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    main_->show();
    unlocking_ = false;
    main_->raise();
    main_->activateWindow();
}

void WindowGate::passwordWindowClosing(bool mainWindowShown) {
    pass_ = nullptr;
    // Hidden in a notification area that has gone away since: back into the task bar, so that
    // the window stays reachable. Not where the task bar would give it back without the
    // password: a second start brings the password window there.
    if (!mainWindowShown && main_ && !main_->isVisible() && !trayAvailable() &&
        WindowRules::minimisedStateKept(QGuiApplication::platformName()))
        main_->showMinimized();
}

void WindowGate::adoptMainWindow(QWidget* window) {
    main_ = window; // its events reach eventFilter through the application's filter
    // The main window's own icon in the notification area.
    if (auto* tray = window->findChild<CSysTray*>(QString(), Qt::FindDirectChildrenOnly))
        attachTray(tray);
}

void WindowGate::hideIntoTrayLater() {
    // Hidden after the event that minimised it has been handled, never in the middle of showing.
    QTimer::singleShot(0, this, [this] {
        if (main_ && main_->isVisible() && main_->isMinimized() && trayAvailable())
            main_->hide();
    });
}

bool WindowGate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != main_.data()) {
        if (event->type() == QEvent::WindowStateChange)
            keepModalOnScreen(watched);
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Show && main_->windowHandle()) {
        connect(main_->windowHandle(), &QWindow::windowStateChanged, this,
                &WindowGate::mainWindowStateReported, Qt::UniqueConnection);
    }
    if (event->type() == QEvent::Show && main_->isMinimized()) {
        hideIntoTrayLater();
    } else if (event->type() == QEvent::WindowStateChange && main_->isVisible() &&
               WindowRules::minimisedStateKept(QGuiApplication::platformName())) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimised = change->oldState() & Qt::WindowMinimized;
        if (main_->isMinimized() && modalWindowOpen() && !wasMinimised) {
            // Minimised together with the modal window over it: both stay on screen.
            restoreLater(main_);
        } else if (main_->isMinimized()) {
            hideIntoTrayLater();
        } else if (wasMinimised && !unlocking_ && !trayAvailable()) {
            // Restored from the task bar: it goes back at once, before anything of it is used,
            // and the password comes first here too.
            main_->setWindowState(main_->windowState() | Qt::WindowMinimized);
            openPasswordWindow();
        }
    }
    return QObject::eventFilter(watched, event);
}

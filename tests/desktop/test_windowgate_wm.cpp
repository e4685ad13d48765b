// The way back to the main window under a real window system: openbox on a virtual X screen
// (with_openbox.sh), which offers the minimise button on every window, dialogs included, and
// weston (with_weston.sh), a Wayland compositor that minimises a window without the program
// learning of it and gives it back the same way. Whatever the session, nothing of the program
// is left off screen with no way back, and a main window that left the screen comes back only
// through the password window.
#include "BuildConfig.h"
#include "core/Settings.h"
#include "desktop/FrmPass.h"
#include "desktop/WindowGate.h"
#include "support/XDesktop.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(u"wayland"_qs);
}

// Minimises the window as the window system's own button does: openbox's title bar button asks
// the window manager (the ICCCM iconify request that xdotool sends); on Wayland the button is
// drawn by Qt, which asks the compositor through the window's handle.
void minimiseFromOutside(QWidget* window) {
    if (onWayland())
        window->windowHandle()->showMinimized();
    else
        XDesktop::xdotool({u"windowminimize"_qs, QString::number(window->winId())});
}

// Minimises the window from outside until `done`: a window the window manager has not framed
// yet (a busy machine) ignores the request, as its title bar is not there to be clicked either.
bool minimiseFromOutsideUntil(QWidget* window, const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    minimiseFromOutside(window);
    return QTest::qWaitFor(
        [&] {
            if (done())
                return true;
            if (sinceRequest.elapsed() > 1500) {
                minimiseFromOutside(window);
                sinceRequest.restart();
            }
            return false;
        },
        timeoutMs);
}

// Notes whether a window has been minimised at any moment, however briefly.
class MinimiseWatch : public QObject {
public:
    explicit MinimiseWatch(QWidget* window) { window->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
            seen = true;
        return false;
    }
};

bool onScreen(QWidget* window) {
    return window && window->isVisible() && !window->isMinimized();
}

} // namespace

class TestWindowGateWm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void minimisedModalWindowComesBack_data();
    void minimisedModalWindowComesBack();
    void minimisedMainWindowComesBackThroughPassword_data();
    void minimisedMainWindowComesBackThroughPassword();

private:
    void unlock(bool tray);

    std::unique_ptr<WindowGate> gate_;
    std::unique_ptr<QWidget> main_;
};

void TestWindowGateWm::init() {
    QFile::remove(Settings().fileName());
}

void TestWindowGateWm::cleanup() {
    if (gate_ && gate_->passwordWindow())
        delete gate_->passwordWindow();
    gate_.reset();
    main_.reset();
}

// The password window first, then the main window on screen.
void TestWindowGateWm::unlock(bool tray) {
    gate_ = std::make_unique<WindowGate>([this]() -> QWidget* {
        main_ = std::make_unique<QWidget>();
        main_->setObjectName(u"frmMain"_qs);
        main_->setWindowTitle(u"Velmora 维摩通系统"_qs);
        main_->resize(400, 300);
        return main_.get();
    });
    gate_->setTrayAvailability([tray] { return tray; });
    QVERIFY(gate_->start());
    QPointer<FrmPass> pass = gate_->passwordWindow();
    QVERIFY(pass);
    QVERIFY(QTest::qWaitForWindowExposed(pass));
    pass->passwordBox->setText(QString::fromUtf8(BuildConfig::kInitialPassword));
    pass->Command3_Click();
    QTRY_VERIFY(pass.isNull());
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    QTRY_VERIFY(onScreen(main_.get()));
}

void TestWindowGateWm::minimisedModalWindowComesBack_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("notification area") << true;
    QTest::newRow("task bar only") << false;
}

// A modal window (group mail, search results, the modem window) minimised by the window manager:
// it and the main window under it stay on screen, and a click on the icon or a second start
// brings the modal window to the front instead of a password window that could take no input.
void TestWindowGateWm::minimisedModalWindowComesBack() {
    if (onWayland())
        QSKIP("a Wayland compositor leaves a dialog's minimise to the program");
    QFETCH(bool, tray);
    unlock(tray);
    if (QTest::currentTestFailed())
        return;
    QDialog modal(main_.get());
    modal.setWindowTitle(u"查找结果"_qs);
    modal.resize(300, 200);
    QStringList seen;
    QTimer::singleShot(0, &modal, [&] {
        if (!QTest::qWaitForWindowExposed(&modal))
            return modal.reject();
        MinimiseWatch watch(&modal);
        // The window manager iconifies the dialog with the main window it belongs to; both are
        // given back at once.
        if (!minimiseFromOutsideUntil(&modal, [&] { return watch.seen; }))
            seen << u"not minimised by the window manager"_qs;
        if (!QTest::qWaitFor([&] { return onScreen(&modal) && onScreen(main_.get()); }, 10000))
            seen << u"left off screen"_qs;
        gate_->cSysTray1_MouseDown(1, 0);
        gate_->handOver();
        if (gate_->passwordWindow())
            seen << u"password window under the modal window"_qs;
        if (QApplication::activeModalWidget() != &modal || !onScreen(&modal))
            seen << u"modal window not in front"_qs;
        modal.accept();
    });
    QTimer::singleShot(30000, &modal, [&modal] { modal.reject(); }); // a safety net
    QCOMPARE(modal.exec(), int(QDialog::Accepted));
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(u", "_qs)));
    QVERIFY(onScreen(main_.get()));
}

void TestWindowGateWm::minimisedMainWindowComesBackThroughPassword_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("notification area") << true;
    QTest::newRow("no notification area") << false;
}

// The main window minimised from outside leaves the screen for good: what brings it back (the
// icon, the task bar, the compositor's window switcher) brings the password window first.
void TestWindowGateWm::minimisedMainWindowComesBackThroughPassword() {
    QFETCH(bool, tray);
    unlock(tray);
    if (QTest::currentTestFailed())
        return;
    MinimiseWatch watch(main_.get());
    QVERIFY(minimiseFromOutsideUntil(main_.get(), [&] { return watch.seen || !main_->isVisible(); }));
    if (tray) {
        QTRY_VERIFY(!main_->isVisible());
        QVERIFY(!gate_->passwordWindow());
        gate_->cSysTray1_MouseDown(1, 0);
    } else if (onWayland()) {
        // The compositor gives a minimised window back without a word: it must be gone.
        QTRY_VERIFY(!main_->isVisible());
    } else {
        // In the task bar; restored from there, it goes back and asks for the password.
        QTRY_VERIFY(main_->isMinimized());
        XDesktop::xdotool({u"windowactivate"_qs, QString::number(main_->winId())});
    }
    QTRY_VERIFY(gate_->passwordWindow());
    QPointer<FrmPass> pass = gate_->passwordWindow();
    QVERIFY(QTest::qWaitForWindowExposed(pass));
    QVERIFY(!onScreen(main_.get()));
    pass->passwordBox->setText(QString::fromUtf8(BuildConfig::kInitialPassword));
    pass->Command3_Click();
    QTRY_VERIFY(pass.isNull());
    QTRY_VERIFY(onScreen(main_.get()));
}

QTEST_MAIN(TestWindowGateWm)
#include "test_windowgate_wm.moc"

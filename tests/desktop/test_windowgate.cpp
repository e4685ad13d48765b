/*
 * Checks the rules of WindowRules against tables of inputs, then drives a WindowGate through
 * start, minimise, restore and hand-over with a simple widget as the main window. The start-up
 * setting and the notification area flag are set before start(), since they decide whether the
 * password window or the hidden main window comes first. Icon clicks are emitted as CSysTray
 * signals and passwords are handed straight to FrmPass, so no real panel or mouse is needed. The
 * fixture owns the gate and the main window, and the gate works on the pointer its loader
 * returned, so the gate has to go first.
 */
#include "BuildConfig.h"
#include "core/SettingValue.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "desktop/CSysTray.h"
#include "desktop/FrmPass.h"
#include "desktop/WindowGate.h"
#include "desktop/WindowRules.h"
#include "support/ScriptedDialogs.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

using WindowRules::ComeBack;
using WindowRules::FirstWindow;
using WindowRules::MainWindow;

// Makes the enums known to Qt's metatype system, so that the data tables can hold them as columns
// and QFETCH can read them back.
Q_DECLARE_METATYPE(FirstWindow)
Q_DECLARE_METATYPE(MainWindow)
Q_DECLARE_METATYPE(ComeBack)

namespace {

// Stands in for the main window: its load sets it minimised when it starts with the system, and
// it counts the state changes it handles as shown in the normal state (where the main window
// would prompt for today's reminders).
class StandIn : public QWidget {
public:
    // Read as a difference between two moments, not as an absolute count, since showing the window
    // may already have raised it.
    int normalResizes = 0;

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Qt sends this event after the state has changed, so isMinimized() tells the new state.
        // An event stopped before it reaches the widget leaves the count as it was.
        if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized())
            ++normalResizes;
    }
};

QWidget* loadStandIn() {
    auto* window = new StandIn;
    window->setObjectName(QStringLiteral("frmMain"));
    // With nothing stored the default "0" leaves the window normal. The state is set before the
    // window is first shown, so a start with the system does not flash it on screen.
    if (TextUtil::NumericValue(Settings().GetSetting(Settings::kStartUp, QStringLiteral("0"))) == 1)
        window->setWindowState(Qt::WindowMinimized);
    return window;
}

// Fills the box and calls the button's handler directly, so the window needs neither focus nor
// exposure. `pass` must not be null. After a correct password the window goes away, so callers
// that look at it again hold it in a QPointer.
void typePassword(FrmPass* pass, const QString& text) {
    pass->passwordBox->setText(text);
    pass->Command3_Click();
}

QString initial() {
    return QString::fromUtf8(BuildConfig::kInitialPassword);
}

} // namespace

class TestWindowGate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstWindow_data();
    void firstWindow();
    void trayMouseDown_data();
    void trayMouseDown();
    void handOverRule_data();
    void handOverRule();
    void startUp_data();
    void startUp();
    void restoreFromTray();
    void cancelledRestoreAsksAgain();
    void minimiseHidesOnlyWithTray();
    void restoreFromTaskBarWithoutTray();
    void handOverComesBack();
    void noticeClickComesBackThroughPassword();
    void failedLoadAfterPassword();

private:
    // The gate uses the widget owned by main_. Left to the destructor, members go in reverse order
    // and main_ would go first, which is why cleanup() resets both by hand.
    std::unique_ptr<WindowGate> gate_;
    std::unique_ptr<QWidget> main_;
    // Read through a lambda at the moment the gate asks, not copied when the gate is made.
    bool tray_ = true;
    // Counts the loader's runs, which tells a restored main window from one loaded a second time.
    int loads_ = 0;
    void makeGate();
};

// Runs before each test function and each data row. Removing the settings file keeps a start-up
// value saved by one row from deciding the first window of the next.
void TestWindowGate::init() {
    QFile::remove(Settings().fileName());
    tray_ = true;
    loads_ = 0;
}

// Runs after each row, failed ones included, and once per turn inside minimiseHidesOnlyWithTray().
// A second call finds both pointers empty and does nothing.
void TestWindowGate::cleanup() {
    // The open password window is reached through the gate, so it is deleted while the gate still
    // exists.
    if (gate_ && gate_->passwordWindow())
        delete gate_->passwordWindow();
    gate_.reset();
    main_.reset();
}

void TestWindowGate::makeGate() {
    gate_ = std::make_unique<WindowGate>([this]() -> QWidget* {
        ++loads_;
        // main_ keeps ownership; the gate gets a plain pointer.
        main_.reset(loadStandIn());
        return main_.get();
    });
    // Replaces the question to the desktop, so the result does not depend on the machine running
    // the test. It must be in place before start(), which may ask.
    gate_->setTrayAvailability([this] { return tray_; });
}

void TestWindowGate::firstWindow_data() {
    QTest::addColumn<QString>("startUp");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<FirstWindow>("first");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("0") << QStringLiteral("0") << true << FirstWindow::PasswordWindow << false;
    QTest::newRow("1") << QStringLiteral("1") << true << FirstWindow::MainWindowInTray << true;
    // The box stays ticked although the password window comes first: the tick follows the stored
    // value, not what the desktop can do.
    QTest::newRow("1 without a tray") << QStringLiteral("1") << false << FirstWindow::PasswordWindow << true;
    QTest::newRow("2") << QStringLiteral("2") << true << FirstWindow::PasswordWindow << true;
    QTest::newRow("x") << QStringLiteral("x") << true << FirstWindow::PasswordWindow << false;
    // Halves go to the even neighbour: 1.5 becomes 2 here, and 0.5 becomes 0 in the next row, so
    // neither counts as 1.
    QTest::newRow("1.5 reads as 2") << QStringLiteral("1.5") << true << FirstWindow::PasswordWindow << true;
    QTest::newRow("0.5 reads as 0") << QStringLiteral("0.5") << true << FirstWindow::PasswordWindow << false;
    QTest::newRow("blank and 1") << QStringLiteral(" 1") << true << FirstWindow::MainWindowInTray << true;
    QTest::newRow("1 then text") << QStringLiteral("1x") << true << FirstWindow::MainWindowInTray << true;
    QTest::newRow("empty") << QString() << true << FirstWindow::PasswordWindow << false;
}

void TestWindowGate::firstWindow() {
    QFETCH(QString, startUp);
    QFETCH(bool, tray);
    QFETCH(FirstWindow, first);
    QFETCH(bool, ticked);
    int asked = 0;
    const qint64 stored = ConfigSettings::startUp.parse(startUp);
    // The comma expression counts the question and then answers it with `tray`.
    QCOMPARE(WindowRules::firstWindow(stored, [&] { return ++asked, tray; }), first);
    // Only a start into the notification area needs to know whether the desktop has one.
    QCOMPARE(asked, TextUtil::NumericValue(startUp) == 1 ? 1 : 0);
    QCOMPARE(WindowRules::startUpTicked(stored), ticked);
}

// Button 1 is the left and 2 the right. The same hidden window gives different actions depending
// on whether a password window is already open, so that a second one is not made.
void TestWindowGate::trayMouseDown_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<MainWindow>("state");
    QTest::addColumn<bool>("passOpen");
    QTest::addColumn<ComeBack>("action");
    QTest::newRow("left, in the tray")
        << 1 << MainWindow::MinimisedHidden << false << ComeBack::ShowPasswordWindow;
    QTest::newRow("right, in the tray") << 2 << MainWindow::MinimisedHidden << false << ComeBack::Nothing;
    QTest::newRow("left, shown") << 1 << MainWindow::ShownNormal << false << ComeBack::Nothing;
    QTest::newRow("left, after a cancelled restore")
        << 1 << MainWindow::HiddenNormal << false << ComeBack::ShowPasswordWindow;
    QTest::newRow("left, password window open")
        << 1 << MainWindow::HiddenNormal << true << ComeBack::RaisePasswordWindow;
    QTest::newRow("left, before the main window loaded")
        << 1 << MainWindow::NotLoaded << true << ComeBack::Nothing;
}

void TestWindowGate::trayMouseDown() {
    QFETCH(int, button);
    QFETCH(MainWindow, state);
    QFETCH(bool, passOpen);
    QFETCH(ComeBack, action);
    QCOMPARE(WindowRules::onTrayMouseDown(button, state, passOpen), action);
}

// Unlike an icon click, a hand-over also acts before the main window has loaded and while it is
// shown: it raises whichever window is there.
void TestWindowGate::handOverRule_data() {
    QTest::addColumn<MainWindow>("state");
    QTest::addColumn<bool>("passOpen");
    QTest::addColumn<ComeBack>("action");
    QTest::newRow("start-up password window")
        << MainWindow::NotLoaded << true << ComeBack::RaisePasswordWindow;
    QTest::newRow("in the tray") << MainWindow::MinimisedHidden << false << ComeBack::ShowPasswordWindow;
    QTest::newRow("in the task bar") << MainWindow::MinimisedShown << false << ComeBack::ShowPasswordWindow;
    QTest::newRow("after a cancelled restore")
        << MainWindow::HiddenNormal << false << ComeBack::ShowPasswordWindow;
    QTest::newRow("shown") << MainWindow::ShownNormal << false << ComeBack::RaiseMainWindow;
}

void TestWindowGate::handOverRule() {
    QFETCH(MainWindow, state);
    QFETCH(bool, passOpen);
    QFETCH(ComeBack, action);
    QCOMPARE(WindowRules::onHandOver(state, passOpen), action);
}

void TestWindowGate::startUp_data() {
    QTest::addColumn<QString>("startUp");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("intoTray");
    QTest::newRow("0") << QStringLiteral("0") << true << false;
    QTest::newRow("1") << QStringLiteral("1") << true << true;
    QTest::newRow("2") << QStringLiteral("2") << true << false;
    QTest::newRow("x") << QStringLiteral("x") << true << false;
    QTest::newRow("1.5") << QStringLiteral("1.5") << true << false;
    QTest::newRow("1 without a notification area") << QStringLiteral("1") << false << false;
}

// Takes the stored values through a real gate. In the row "1 without a notification area" the
// loader still sets the window minimised, yet after the password it has to end up shown and
// normal.
void TestWindowGate::startUp() {
    QFETCH(QString, startUp);
    QFETCH(bool, tray);
    QFETCH(bool, intoTray);
    Settings().SaveSetting(Settings::kStartUp, startUp);
    tray_ = tray;
    makeGate();
    QVERIFY(gate_->start());
    // Gives work queued by start() its turn before the state is read.
    QCoreApplication::processEvents();
    if (intoTray) {
        QCOMPARE(loads_, 1);
        QVERIFY(!gate_->passwordWindow());
        QCOMPARE(gate_->mainWindowState(), MainWindow::MinimisedHidden);
    } else {
        // Loading waits for the password, so nothing of the main window exists yet.
        QCOMPARE(loads_, 0);
        QVERIFY(gate_->passwordWindow() && gate_->passwordWindow()->isVisible());
        QCOMPARE(gate_->mainWindowState(), MainWindow::NotLoaded);
        // The correct password loads and shows the main window, normal.
        ScriptedDialogs dialogs;
        typePassword(gate_->passwordWindow(), initial());
        QCOMPARE(loads_, 1);
        QCOMPARE(gate_->mainWindowState(), MainWindow::ShownNormal);
        QTRY_VERIFY(!gate_->passwordWindow());
    }
}

void TestWindowGate::restoreFromTray() {
    Settings().SaveSetting(Settings::kStartUp, QStringLiteral("1"));
    makeGate();
    CSysTray tray;
    gate_->attachTray(&tray);
    QVERIFY(gate_->start());
    QTRY_COMPARE(gate_->mainWindowState(), MainWindow::MinimisedHidden);

    emit tray.MouseDown(2, 0); // right button: nothing
    QVERIFY(!gate_->passwordWindow());
    emit tray.MouseDown(1, 0);
    QPointer<FrmPass> pass = gate_->passwordWindow();
    QVERIFY(pass && pass->isVisible());
    // Still hidden until the password is given.
    QVERIFY(!main_->isVisible());
    // With the main window hidden this may be the last visible window; if it counted for quitting,
    // closing it would end the program.
    QVERIFY(!pass->testAttribute(Qt::WA_QuitOnClose));
    emit tray.MouseDown(1, 0); // a second click does not open a second window
    QCOMPARE(gate_->passwordWindow(), pass.data());

    ScriptedDialogs dialogs;
    // A wrong password leaves the same window open, so the next line can use `pass` again.
    typePassword(pass, QStringLiteral("wrong"));
    QVERIFY(!main_->isVisible());
    typePassword(pass, initial());
    QCOMPARE(gate_->mainWindowState(), MainWindow::ShownNormal);
    QTRY_VERIFY(pass.isNull());
    QCOMPARE(loads_, 1); // restored, not loaded again

    emit tray.MouseDown(1, 0); // shown: a click does nothing
    QVERIFY(!gate_->passwordWindow());
}

void TestWindowGate::cancelledRestoreAsksAgain() {
    Settings().SaveSetting(Settings::kStartUp, QStringLiteral("1"));
    makeGate();
    CSysTray tray;
    gate_->attachTray(&tray);
    QVERIFY(gate_->start());
    QTRY_COMPARE(gate_->mainWindowState(), MainWindow::MinimisedHidden);
    emit tray.MouseDown(1, 0);
    QPointer<FrmPass> pass = gate_->passwordWindow();
    pass->Command2_Click();
    // The old window must be gone first, otherwise the last check could be met by it instead of a
    // fresh one.
    QTRY_VERIFY(pass.isNull());
    QVERIFY(!main_->isVisible()); // the program goes on in the notification area
    emit tray.MouseDown(1, 0);
    QVERIFY(gate_->passwordWindow());
}

void TestWindowGate::minimiseHidesOnlyWithTray() {
    for (const bool tray : {true, false}) {
        tray_ = tray;
        makeGate();
        QVERIFY(gate_->start());
        ScriptedDialogs dialogs;
        typePassword(gate_->passwordWindow(), initial());
        QCOMPARE(gate_->mainWindowState(), MainWindow::ShownNormal);
        main_->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QCOMPARE(gate_->mainWindowState(), tray ? MainWindow::MinimisedHidden : MainWindow::MinimisedShown);
        // The test framework calls cleanup() after the whole function, so each turn of the loop
        // clears its own gate and windows.
        cleanup();
    }
}

void TestWindowGate::restoreFromTaskBarWithoutTray() {
    tray_ = false;
    makeGate();
    QVERIFY(gate_->start());
    ScriptedDialogs dialogs;
    typePassword(gate_->passwordWindow(), initial());
    main_->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCOMPARE(gate_->mainWindowState(), MainWindow::MinimisedShown);

    // The user restores it from the task bar: it stays minimised and the password comes first.
    auto* standIn = static_cast<StandIn*>(main_.get());
    // Baseline taken while minimised, after the first showing has been counted.
    const int normalResizes = standIn->normalResizes;
    // setWindowState() delivers the change event before it returns, so the gate has already put
    // the window back when the next line checks, with no event loop run.
    main_->setWindowState(Qt::WindowNoState);
    QCOMPARE(gate_->mainWindowState(), MainWindow::MinimisedShown);
    QCOMPARE(standIn->normalResizes, normalResizes); // nothing of the window ran as shown
    QPointer<FrmPass> pass = gate_->passwordWindow();
    QVERIFY(pass && pass->isVisible());
    QVERIFY(!pass->testAttribute(Qt::WA_QuitOnClose));
    // Cancelled: still in the task bar, never lost.
    pass->Command2_Click();
    QTRY_VERIFY(pass.isNull());
    QCOMPARE(gate_->mainWindowState(), MainWindow::MinimisedShown);

    main_->setWindowState(Qt::WindowNoState);
    pass = gate_->passwordWindow();
    QVERIFY(pass);
    typePassword(pass, initial());
    QCOMPARE(gate_->mainWindowState(), MainWindow::ShownNormal);
    // The password window may still exist, waiting for deletion, but must no longer be visible.
    QVERIFY(!gate_->passwordWindow() || !gate_->passwordWindow()->isVisible());
}

// Hands over in three states in turn: not loaded, shown, and hidden in the tray.
void TestWindowGate::handOverComesBack() {
    makeGate();
    QVERIFY(gate_->start());
    QPointer<FrmPass> startPass = gate_->passwordWindow();
    gate_->handOver(); // at the start-up password window: that window comes to the front
    QCOMPARE(gate_->passwordWindow(), startPass.data());

    ScriptedDialogs dialogs;
    typePassword(startPass, initial());
    QTRY_VERIFY(startPass.isNull());
    gate_->handOver(); // shown: brought to the front, no password window
    QVERIFY(!gate_->passwordWindow());
    QCOMPARE(gate_->mainWindowState(), MainWindow::ShownNormal);

    main_->setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE(gate_->mainWindowState(), MainWindow::MinimisedHidden);
    gate_->handOver(); // in the tray: as a left click on the icon would
    QVERIFY(gate_->passwordWindow());
    QVERIFY(!main_->isVisible());
}

void TestWindowGate::noticeClickComesBackThroughPassword() {
    Settings().SaveSetting(Settings::kStartUp, QStringLiteral("1"));
    makeGate();
    CSysTray tray;
    gate_->attachTray(&tray);
    QVERIFY(gate_->start());
    QTRY_COMPARE(gate_->mainWindowState(), MainWindow::MinimisedHidden);
    // The icon object exists only while the tray is switched on, and its signal is needed below.
    tray.setInTray(true);
    QVERIFY(tray.systemTrayIcon());
    // No notification area here: no notice is shown, and nothing else changes.
    QVERIFY(!tray.showMessage(QStringLiteral("Velmora 来电"), QStringLiteral("01065881234")));
    QVERIFY(!gate_->passwordWindow());

    // Emitted by hand, as no notice can be shown to be clicked. It must lead to the password
    // window just as a left click does.
    emit tray.systemTrayIcon()->messageClicked();
    QPointer<FrmPass> pass = gate_->passwordWindow();
    QVERIFY(pass && pass->isVisible());
    QVERIFY(!main_->isVisible());
    tray.setInTray(false);
}

// Builds its own gate with a loader that returns null. No start-up value is stored, so the
// password window comes first and the load fails after it; the spy has to be connected before
// that.
void TestWindowGate::failedLoadAfterPassword() {
    gate_ = std::make_unique<WindowGate>([]() -> QWidget* { return nullptr; });
    QSignalSpy failed(gate_.get(), &WindowGate::mainWindowFailed);
    QVERIFY(gate_->start());
    ScriptedDialogs dialogs;
    typePassword(gate_->passwordWindow(), initial());
    QCOMPARE(failed.count(), 1);
}

QTEST_MAIN(TestWindowGate)
#include "test_windowgate.moc"

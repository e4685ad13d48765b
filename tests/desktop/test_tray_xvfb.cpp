// Runs on a virtual X screen with a notification area (with_tray.sh): the icon is really put
// into the area, the mouse really clicks it, and the main window comes back through the
// password window.
#include "BuildConfig.h"
#include "core/Settings.h"
#include "desktop/CSysTray.h"
#include "desktop/FrmPass.h"
#include "gui/ProgramIcon.h"
#include "desktop/WindowGate.h"
#include "support/ScriptedDialogs.h"

#include <QLineEdit>
#include <QProcess>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickIcon(const CSysTray& tray, const QStringList& click) {
    const QPoint centre = tray.systemTrayIcon()->geometry().center();
    return xdotool(QStringList{QStringLiteral("mousemove"), QString::number(centre.x()),
                               QString::number(centre.y()), QStringLiteral("click")} +
                   click);
}

void record(CSysTray& tray, QStringList& log) {
    QObject::connect(&tray, &CSysTray::MouseDown, &tray,
                     [&log](int b, int) { log << QStringLiteral("Down %1").arg(b); });
    QObject::connect(&tray, &CSysTray::MouseUp, &tray,
                     [&log](int b, int) { log << QStringLiteral("Up %1").arg(b); });
    QObject::connect(&tray, &CSysTray::MouseDblClick, &tray,
                     [&log](int b, int) { log << QStringLiteral("DblClick %1").arg(b); });
}

// The icon has been embedded into the panel, which sits at the bottom right of the screen.
bool iconShown(const CSysTray& tray) {
    const QRect g = tray.systemTrayIcon() ? tray.systemTrayIcon()->geometry() : QRect();
    return g.isValid() && g.top() > QGuiApplication::primaryScreen()->geometry().height() / 2;
}

// Separate clicks must not be taken for the halves of a double click.
void pauseBetweenClicks() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

} // namespace

class TestTrayXvfb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void iconEvents();
    void restoreThroughPasswordWindow();
};

void TestTrayXvfb::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The panel starts beside the test; wait until it has claimed the notification area.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
}

void TestTrayXvfb::iconEvents() {
    CSysTray tray;
    tray.setTrayIcon(ProgramIcon::icon());
    tray.setTrayTip(QStringLiteral("Velmora维摩通软件"));
    tray.setInTray(true);
    QTRY_VERIFY_WITH_TIMEOUT(iconShown(tray), 20000);
    QStringList log;
    record(tray, log);

    QVERIFY(clickIcon(tray, {QStringLiteral("1")}));
    QTRY_COMPARE(log, (QStringList{QStringLiteral("Down 1"), QStringLiteral("Up 1")}));
    log.clear();
    pauseBetweenClicks();

    QVERIFY(clickIcon(tray, {QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                             QStringLiteral("60"), QStringLiteral("1")}));
    QTRY_COMPARE(log, (QStringList{QStringLiteral("Down 1"), QStringLiteral("Up 1"),
                                   QStringLiteral("DblClick 1"), QStringLiteral("Up 1")}));
    log.clear();
    pauseBetweenClicks();

    // A middle click gives nothing; the right click after it is seen whole.
    QVERIFY(clickIcon(tray, {QStringLiteral("2")}));
    pauseBetweenClicks();
    QVERIFY(clickIcon(tray, {QStringLiteral("3")}));
    QTRY_COMPARE(log, (QStringList{QStringLiteral("Down 2"), QStringLiteral("Up 2")}));

    tray.setInTray(false);
    QVERIFY(!tray.systemTrayIcon());
}

void TestTrayXvfb::restoreThroughPasswordWindow() {
    QFile::remove(Settings().fileName());
    Settings().SaveSetting(Settings::kStartUp, QStringLiteral("1"));
    std::unique_ptr<QWidget> main;
    CSysTray* tray = nullptr;
    WindowGate gate([&]() -> QWidget* {
        main = std::make_unique<QWidget>();
        main->setWindowTitle(QStringLiteral("frmMain"));
        main->resize(400, 300);
        tray = new CSysTray(main.get());
        tray->setTrayIcon(ProgramIcon::icon());
        tray->setTrayTip(QStringLiteral("Velmora维摩通软件"));
        tray->setInTray(true);
        main->setWindowState(Qt::WindowMinimized);
        return main.get();
    });
    QVERIFY(gate.start());
    gate.attachTray(tray);
    QTRY_VERIFY_WITH_TIMEOUT(iconShown(*tray), 20000);
    QTRY_VERIFY(!main->isVisible()); // only the icon is left
    QVERIFY(!gate.passwordWindow());

    QVERIFY(clickIcon(*tray, {QStringLiteral("3")})); // the right button does nothing
    pauseBetweenClicks();
    QVERIFY(!gate.passwordWindow());
    QVERIFY(clickIcon(*tray, {QStringLiteral("1")}));
    QTRY_VERIFY(gate.passwordWindow());
    QPointer<FrmPass> pass = gate.passwordWindow();
    QVERIFY(QTest::qWaitForWindowExposed(pass));
    QVERIFY(!main->isVisible());

    ScriptedDialogs dialogs;
    QTest::keyClicks(pass->passwordBox, QString::fromUtf8(BuildConfig::kInitialPassword));
    QTest::keyClick(pass->passwordBox, Qt::Key_Return);
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QVERIFY(!main->isMinimized());
    QTRY_VERIFY(pass.isNull());

    // Minimised again: back into the notification area, and a click asks again.
    main->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!main->isVisible());
    pauseBetweenClicks();
    QVERIFY(clickIcon(*tray, {QStringLiteral("1")}));
    QTRY_VERIFY(gate.passwordWindow());
    delete gate.passwordWindow();
}

QTEST_MAIN(TestTrayXvfb)
#include "test_tray_xvfb.moc"

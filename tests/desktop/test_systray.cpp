/*
 * Checks the tray control and the tables it works by. Mouse events and tray activations are first
 * translated into message numbers, 512 to 518, and a number is then looked up as a move, or as a
 * press, release or double click of button 1 or 2. The table tests cover the two steps apart; the
 * last test runs the whole path, from events sent to a widget to the control's signals. The others
 * cover what the control stores and what the system tray icon shows, which can differ for the tip.
 */
#include "core/Cp936.h"
#include "desktop/CSysTray.h"
#include "desktop/TrayMessages.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace TrayMessages;

// Test columns travel in QVariant, so these types must be declared to the meta-type system; the
// macro has to stand outside any namespace and before the first addColumn() that uses the type.
Q_DECLARE_METATYPE(std::optional<TrayEvent>)
Q_DECLARE_METATYPE(QEvent::Type)
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// Records the control's events in the order they come, as "Down 1 0", "DblClick 2 0", "Move 0".
void record(CSysTray& tray, QStringList& log) {
    QObject::connect(&tray, &CSysTray::MouseMove, &tray,
                     [&log](int id) { log << QStringLiteral("Move %1").arg(id); });
    QObject::connect(&tray, &CSysTray::MouseDown, &tray,
                     [&log](int b, int id) { log << QStringLiteral("Down %1 %2").arg(b).arg(id); });
    QObject::connect(&tray, &CSysTray::MouseUp, &tray,
                     [&log](int b, int id) { log << QStringLiteral("Up %1 %2").arg(b).arg(id); });
    QObject::connect(&tray, &CSysTray::MouseDblClick, &tray,
                     [&log](int b, int id) { log << QStringLiteral("DblClick %1 %2").arg(b).arg(id); });
}

void send(QWidget* target, QEvent::Type type, Qt::MouseButton button) {
    const QPointF pos(5, 5);
    // Qt gives buttons as the state after the event: a press includes its button, while a release
    // no longer does.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the event may live on the stack and the log is
    // complete when send() ends.
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class TestSysTray : public QObject {
    Q_OBJECT
private slots:
    void messageTable_data();
    void messageTable();
    void mouseEventsToMessages_data();
    void mouseEventsToMessages();
    void activations();
    void defaults();
    void inTray();
    void tip_data();
    void tip();
    void icon();
    void eventsFromTheIconWindow();
};

// After the move the numbers run in threes, down, up, double: 513 to 515 for button 1, 516 to 518
// for button 2. So 517 is the second of the right button's three, its release. The rows outside
// 512 to 518 expect an empty optional.
void TestSysTray::messageTable_data() {
    QTest::addColumn<int>("message");
    QTest::addColumn<std::optional<TrayEvent>>("event");
    QTest::newRow("512 move") << 512 << std::optional<TrayEvent>(TrayEvent{Event::MouseMove, 0});
    QTest::newRow("513 left down") << 513 << std::optional<TrayEvent>(TrayEvent{Event::MouseDown, 1});
    QTest::newRow("514 left up") << 514 << std::optional<TrayEvent>(TrayEvent{Event::MouseUp, 1});
    QTest::newRow("515 left double") << 515 << std::optional<TrayEvent>(TrayEvent{Event::MouseDblClick, 1});
    QTest::newRow("516 right down") << 516 << std::optional<TrayEvent>(TrayEvent{Event::MouseDown, 2});
    QTest::newRow("517 right up") << 517 << std::optional<TrayEvent>(TrayEvent{Event::MouseUp, 2});
    QTest::newRow("518 right double") << 518 << std::optional<TrayEvent>(TrayEvent{Event::MouseDblClick, 2});
    QTest::newRow("519 middle down") << 519 << std::optional<TrayEvent>();
    QTest::newRow("511") << 511 << std::optional<TrayEvent>();
    QTest::newRow("0") << 0 << std::optional<TrayEvent>();
}

void TestSysTray::messageTable() {
    QFETCH(int, message);
    QFETCH(std::optional<TrayEvent>, event);
    QCOMPARE(eventForMessage(message), event);
}

void TestSysTray::mouseEventsToMessages_data() {
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("message"); // 0: none
    QTest::newRow("move") << QEvent::MouseMove << Qt::NoButton << 512;
    QTest::newRow("left press") << QEvent::MouseButtonPress << Qt::LeftButton << 513;
    QTest::newRow("left release") << QEvent::MouseButtonRelease << Qt::LeftButton << 514;
    QTest::newRow("left double") << QEvent::MouseButtonDblClick << Qt::LeftButton << 515;
    QTest::newRow("right press") << QEvent::MouseButtonPress << Qt::RightButton << 516;
    QTest::newRow("right release") << QEvent::MouseButtonRelease << Qt::RightButton << 517;
    QTest::newRow("right double") << QEvent::MouseButtonDblClick << Qt::RightButton << 518;
    QTest::newRow("middle press") << QEvent::MouseButtonPress << Qt::MiddleButton << 0;
    QTest::newRow("middle double") << QEvent::MouseButtonDblClick << Qt::MiddleButton << 0;
    QTest::newRow("back button") << QEvent::MouseButtonPress << Qt::BackButton << 0;
    QTest::newRow("wheel") << QEvent::Wheel << Qt::NoButton << 0;
}

void TestSysTray::mouseEventsToMessages() {
    QFETCH(QEvent::Type, type);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, message);
    // No message is written as 0 in the table, which cannot be mistaken for a real one, as those
    // start at 512.
    QCOMPARE(messageForMouseEvent(type, button).value_or(0), message);
}

// An activation reports a click in one piece, so it is spread into messages. Looked up in the
// table above, a double click's 515 and 514 give DblClick and Up of button 1, without the first
// click's pair.
void TestSysTray::activations() {
    QCOMPARE(messagesForActivation(Activation::Trigger), (QList<int>{513, 514}));
    QCOMPARE(messagesForActivation(Activation::DoubleClick), (QList<int>{515, 514}));
    QCOMPARE(messagesForActivation(Activation::Context), (QList<int>{516, 517}));
    QVERIFY(messagesForActivation(Activation::MiddleClick).isEmpty());
}

void TestSysTray::defaults() {
    CSysTray tray;
    QCOMPARE(tray.inTray(), false);
    QCOMPARE(tray.trayTip(), CSysTray::defaultTip());
    QVERIFY(tray.trayTip().contains(QStringLiteral("cSysTray")));
    QVERIFY(!tray.trayIcon().isNull());
    QVERIFY(!tray.isAdded());
    QVERIFY(!tray.systemTrayIcon());
    // Properties under their names, as a window designer would persist them.
    QCOMPARE(tray.property("InTray").toBool(), false);
    QCOMPARE(tray.property("TrayTip").toString(), CSysTray::defaultTip());
}

void TestSysTray::inTray() {
    CSysTray tray;
    tray.setInTray(false); // nothing added: only the value is stored
    QVERIFY(!tray.isAdded());
    // The icon object is a child of the control, so counting children shows whether one was
    // created, and that the second setInTray(true) below adds none.
    QVERIFY(tray.findChildren<QSystemTrayIcon*>().isEmpty());

    tray.setTrayTip(QStringLiteral("Velmora维摩通软件"));
    tray.setInTray(true);
    tray.setInTray(true); // added once
    QVERIFY(tray.isAdded());
    QCOMPARE(tray.findChildren<QSystemTrayIcon*>().size(), 1);
    QCOMPARE(tray.systemTrayIcon()->toolTip(), QStringLiteral("Velmora维摩通软件"));
    QVERIFY(tray.systemTrayIcon()->isVisible());

    tray.setInTray(false);
    QVERIFY(!tray.isAdded());
    QVERIFY(!tray.inTray());
    // No event loop has run since the removal, so the icon must be deleted at once; deleteLater()
    // would leave it among the children.
    QVERIFY(tray.findChildren<QSystemTrayIcon*>().isEmpty());
}

// The shown tip holds at most 63 bytes in code page 936, where an ASCII letter takes one byte and
// a Chinese character two; whole characters are dropped from the end.
void TestSysTray::tip_data() {
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("shown");
    const QString han40(40, QChar(0x4E2D)); // 80 bytes
    QTest::newRow("short") << QStringLiteral("Velmora维摩通软件") << QStringLiteral("Velmora维摩通软件");
    QTest::newRow("63 ascii bytes") << QString(63, u'a') << QString(63, u'a');
    QTest::newRow("64 ascii bytes") << QString(64, u'a') << QString(63, u'a');
    // 1 + 31 * 2 = 63 fills the limit exactly.
    QTest::newRow("31 han after one byte is 63") << u'a' + han40 << u'a' + QString(31, QChar(0x4E2D));
    // 31 characters take 62 bytes; the 32nd would need 64, so the one byte left over stays unused.
    QTest::newRow("no half character at the end") << han40 << QString(31, QChar(0x4E2D));
    QTest::newRow("empty") << QString() << QString();
}

void TestSysTray::tip() {
    QFETCH(QString, tip);
    QFETCH(QString, shown);
    CSysTray tray;
    tray.setInTray(true);
    tray.setTrayTip(tip);
    QCOMPARE(tray.trayTip(), tip); // the property keeps what was set
    QCOMPARE(tray.shownTip(), shown);
    QCOMPARE(tray.systemTrayIcon()->toolTip(), shown);
    QVERIFY(Cp936::encode(tray.systemTrayIcon()->toolTip()).size() <= 63);
}

void TestSysTray::icon() {
    CSysTray tray;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon first(red);
    tray.setTrayIcon(first);
    tray.setInTray(true);
    // cacheKey() is the same for copies of one icon, so this shows that the very icon set before
    // is in use, without comparing pixels.
    QCOMPARE(tray.systemTrayIcon()->icon().cacheKey(), first.cacheKey());
    tray.setTrayIcon(QIcon()); // no picture: ignored, the previous icon stays shown and stored
    QCOMPARE(tray.trayIcon().cacheKey(), first.cacheKey());
    QCOMPARE(tray.systemTrayIcon()->icon().cacheKey(), first.cacheKey());
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    const QIcon second(blue);
    tray.setTrayIcon(second);
    QCOMPARE(tray.systemTrayIcon()->icon().cacheKey(), second.cacheKey());
}

void TestSysTray::eventsFromTheIconWindow() {
    CSysTray tray;
    QWidget iconWindow;
    iconWindow.resize(22, 22);
    iconWindow.show();
    tray.attachMouseSource(&iconWindow);
    QStringList log;
    record(tray, log);

    // What the window system delivers for a left double click, a right click, a middle click
    // and a move, in that order.
    send(&iconWindow, QEvent::MouseButtonPress, Qt::LeftButton);
    send(&iconWindow, QEvent::MouseButtonRelease, Qt::LeftButton);
    // Qt sends a double click in place of the second press, so the log has no second Down for the
    // left button.
    send(&iconWindow, QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(&iconWindow, QEvent::MouseButtonRelease, Qt::LeftButton);
    send(&iconWindow, QEvent::MouseButtonPress, Qt::RightButton);
    send(&iconWindow, QEvent::MouseButtonRelease, Qt::RightButton);
    send(&iconWindow, QEvent::MouseButtonPress, Qt::MiddleButton);
    send(&iconWindow, QEvent::MouseButtonRelease, Qt::MiddleButton);
    send(&iconWindow, QEvent::MouseMove, Qt::NoButton);

    // Nine events give seven lines, because the middle button's press and release have no message.
    QCOMPARE(log,
             (QStringList{QStringLiteral("Down 1 0"), QStringLiteral("Up 1 0"),
                          QStringLiteral("DblClick 1 0"), QStringLiteral("Up 1 0"),
                          QStringLiteral("Down 2 0"), QStringLiteral("Up 2 0"), QStringLiteral("Move 0")}));
    // Without mouse tracking a widget gets move events only while a button is held, and a pointer
    // merely passing over the icon would go unreported.
    QVERIFY(iconWindow.hasMouseTracking());
}

QTEST_MAIN(TestSysTray)
#include "test_systray.moc"

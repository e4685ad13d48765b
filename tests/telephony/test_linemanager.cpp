/*
 * Drives the line manager over two kinds of provider: a simulated one that rings and hangs up, and
 * a fake one whose devices and results the test sets beforehand. A typical test resets the slots,
 * starts telephony, stores the chosen line in the settings and opens it, then acts on the line and
 * looks at the slot's handles and timers and at the events the host recorded. Notifications arrive
 * later through the event loop, so their effects are awaited with the QTRY macros instead of being
 * read at once. Dialogs are scripted, so error messages are read from a list.
 */
#include "TelephonyTestSupport.h"

#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "telephony/LineManager.h"
#include "telephony/SimulatedProvider.h"
#include "telephony/TelephonyService.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace Tapi;

namespace {

// A line manager over the simulated line, started as the main window's load starts it.
struct Simulated {
    // Must stay declared before service: make() sets it while service is being constructed, and a
    // later member's initializer would put it back to nullptr. lines comes last because it is
    // built from service and host, and so it is also destroyed first.
    SimulatedProvider* line = nullptr;
    TelephonyService service;
    RecordingHost host;
    LineManager lines;

    explicit Simulated(int count = 1) : service(make(count)), lines(service, host) {
        lines.ResetLines();
        lines.StartTelephony();
        for (int i = 0; i < LineManager::kSlotCount; ++i)
            lines.slot(i).mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE; // as the modem window's scan sets it
    }
    std::unique_ptr<TelephonyProvider> make(int count) {
        auto p = std::make_unique<SimulatedProvider>(count);
        // Kept as a plain pointer, since ownership leaves with the returned unique_ptr.
        line = p.get();
        return p;
    }
};

// Unlike Simulated, this doesn't start anything: the test calls ResetLines and StartTelephony
// itself and can check a failing start. setup runs before the service gets the provider, so
// devices and results are in place from the beginning. provider is declared first for the same
// reason as line above.
struct Faked {
    FakeProvider* provider = nullptr;
    TelephonyService service;
    RecordingHost host;
    LineManager lines;

    explicit Faked(std::function<void(FakeProvider&)> setup) : service(make(setup)), lines(service, host) {}
    std::unique_ptr<TelephonyProvider> make(const std::function<void(FakeProvider&)>& setup) {
        auto p = std::make_unique<FakeProvider>();
        setup(*p);
        provider = p.get();
        return p;
    }
};

void setModem(const QString& value) {
    QFile::remove(Settings().fileName());
    if (!value.isNull())
        Settings().SaveSetting(Settings::kModem, value);
}

// A device with nothing wrong: both voice modes and ring reports. Tests take away single
// properties to provoke one particular outcome.
DeviceCaps voiceDevice(const QString& name) {
    return {true, name, LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE, LINEDEVSTATE_RINGING};
}

} // namespace

class TestLineManager : public QObject {
    Q_OBJECT
private slots:
    void init() { setModem(QString()); }

    void incomingCallThroughTheSlot();
    void ringStopDropsTheCall();
    void withheldNumberIsUnknown();
    void callerIdIsCleanedAndBounded();
    void modemTwoOpensOnlyDeviceTwo();
    void openMessages_data();
    void openMessages();
    void initializeFailureEndsTheProgram();
    void idleOfAnUnheldCallResetsDialButtons();
    void droppedCallReportsItsLineIdle();
    void startCapsDevicesAndChoosesMediaModes();
    void chosenLineReadAndSavedWithoutAWindow();
    void callerNameArrivesTyped();
    void closeLinesClosesInSlotOrderAndShutsDown();
};

void TestLineManager::incomingCallThroughTheSlot() {
    ScriptedDialogs dialogs;
    Simulated s;
    // Stored after telephony has started and still in time, because the choice is read when
    // OpenLine runs.
    setModem(u"0"_qs);
    s.lines.OpenLine();
    QVERIFY(dialogs.messages.isEmpty());
    LineManager::LineSlot& slot = s.lines.slot(0);
    QVERIFY(slot.hLine != 0);

    // ring() answers with an error text, so an empty string means the ring was accepted.
    QCOMPARE(s.line->ring(u"13800138000"_qs, 1), QString());
    QTRY_VERIFY(slot.hCall != 0);
    QTRY_COMPARE(s.host.events, (QStringList{u"identify 13800138000"_qs, u"entry L-13800138000"_qs}));
    QCOMPARE(s.lines.callerNumber(), u"13800138000"_qs);
    QVERIFY(slot.timRing->isActive());
    QVERIFY(!slot.timDropCall->isActive());

    // Every ring starts the 6300 ms again.
    QTest::qWait(400);
    // After 400 ms at most about 5900 of the 6300 ms are left. Only a restarted timer can then
    // show more than 6200.
    QVERIFY(slot.timRing->remainingTime() < 6000);
    s.line->ring(u"13800138000"_qs, 1);
    QTRY_VERIFY(slot.timRing->remainingTime() > 6200);
    QCOMPARE(s.host.entries().size(), 1); // one entry per call, not per ring

    // The caller hangs up: dropped 300 ms later, then idle.
    QElapsedTimer clock;
    // Started before the hang-up, so the measured time covers the whole drop interval and can't
    // come out shorter than it.
    clock.start();
    QCOMPARE(s.line->hangup(), QString());
    QTRY_VERIFY(slot.timDropCall->isActive());
    QTRY_COMPARE(slot.hCall, 0u);
    QVERIFY(clock.elapsed() >= LineManager::kDropInterval);
    QCOMPARE(s.host.events.last(), u"reset"_qs);
    QVERIFY(!slot.timRing->isActive());
}

// Nobody reports a hang-up here; the call ends only because no further ring comes. The ring timer
// runs out after 6300 ms and starts the drop timer, which ends the call 300 ms later, at about
// 6600 ms.
void TestLineManager::ringStopDropsTheCall() {
    ScriptedDialogs dialogs;
    Simulated s;
    setModem(u"0"_qs);
    s.lines.OpenLine();
    LineManager::LineSlot& slot = s.lines.slot(0);
    s.line->ring(u"01062345678"_qs, 1);
    QTRY_VERIFY(slot.timRing->isActive());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(6000);
    QVERIFY(slot.hCall != 0);
    QVERIFY(!slot.timDropCall->isActive());
    // Either condition will do: the drop timer may start and run out between two polls, and then
    // only the freed slot shows it.
    QTRY_VERIFY_WITH_TIMEOUT(slot.timDropCall->isActive() || slot.hCall == 0, 2000);
    // The clock was started after the ring timer was already seen running, so it reads slightly
    // less than the timer's own time; the 50 ms allow for that.
    QVERIFY(clock.elapsed() >= LineManager::kRingInterval - 50);
    QTRY_COMPARE_WITH_TIMEOUT(slot.hCall, 0u, 2000);
    QVERIFY(clock.elapsed() >= LineManager::kRingInterval + LineManager::kDropInterval - 50);
    QCOMPARE(s.host.events,
             (QStringList{u"identify 01062345678"_qs, u"entry L-01062345678"_qs, u"reset"_qs}));
}

void TestLineManager::withheldNumberIsUnknown() {
    ScriptedDialogs dialogs;
    Simulated s;
    setModem(u"0"_qs);
    s.lines.OpenLine();
    QCOMPARE(s.line->ringWithheld(1), QString());
    // A withheld number reaches the host as the word UNKNOWN rather than as an empty string, and
    // goes through the same two steps as a real one.
    QTRY_COMPARE(s.host.events, (QStringList{u"identify UNKNOWN"_qs, u"entry L-UNKNOWN"_qs}));
    QCOMPARE(s.lines.callerNumber(), u"UNKNOWN"_qs);
}

void TestLineManager::callerIdIsCleanedAndBounded() {
    ScriptedDialogs dialogs;
    Simulated s;
    setModem(u"0"_qs);
    s.lines.OpenLine();
    // Spaces, CR, LF, escape and NUL are taken out, and the pieces 138, 0013 and 8000 join to
    // 13800138000.
    s.line->ring(u"  138\r\n0013\u001b8000\u0000  "_qs, 1);
    QTRY_COMPARE(s.host.entries(), QStringList{u"L-13800138000"_qs});
    s.line->hangup();
    // The first call has to be over before the next ring; while the slot still holds it, a ring
    // belongs to that call and adds no entry.
    QTRY_COMPARE(s.lines.slot(0).hCall, 0u);
    s.line->ring(QString(200, u'5'), 1);
    QTRY_COMPARE(s.host.entries().size(), 2);
    // Of 200 digits 32 are kept, which bounds what a line can pass on to the host.
    QCOMPARE(s.lines.callerNumber(), QString(32, u'5'));
}

void TestLineManager::modemTwoOpensOnlyDeviceTwo() {
    ScriptedDialogs dialogs;
    Simulated s(4);
    setModem(u"2"_qs);
    s.lines.OpenLine();
    // Exactly one slot gets a line handle, and it is the chosen one; the other devices stay
    // closed.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(s.lines.slot(i).hLine != 0, i == 2);
    QVERIFY(!s.line->isOpen(0));
    QVERIFY(!s.line->ring(u"111"_qs, 1, 0).isEmpty()); // rings on device 0 are not seen
    QCOMPARE(s.line->ring(u"222"_qs, 1, 2), QString());
    QTRY_VERIFY(s.lines.slot(2).hCall != 0);
    QTRY_COMPARE(s.host.entries(), QStringList{u"L-222"_qs});
    QVERIFY(dialogs.messages.isEmpty());
}

// In these rows -1 as failingDevice means that no device refuses to open, -1 as openSlot that no
// line ends up open, and an empty message that no dialog appears.
void TestLineManager::openMessages_data() {
    QTest::addColumn<QString>("modem");
    QTest::addColumn<int>("failingDevice");
    QTest::addColumn<qint32>("openResult");
    QTest::addColumn<quint32>("lineStates");
    QTest::addColumn<quint32>("mediaMode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("openSlot");
    const quint32 ring = LINEDEVSTATE_RINGING;
    // The message shows the result code as eight hexadecimal digits, here 80000048 for
    // LINEERR_OPERATIONFAILED.
    QTest::newRow("open fails on line 1")
        << u"1"_qs << 1 << LINEERR_OPERATIONFAILED << ring << 4u << u"Line1 Error:  80000048"_qs << -1;
    // The provider is not told to fail here; a slot whose media mode is 0 is enough for the error.
    QTest::newRow("no voice on line 0")
        << u"0"_qs << -1 << 0 << ring << 0u << u"Line0 Error:  8000002F"_qs << -1;
    QTest::newRow("port busy on line 3")
        << u"3"_qs << 3 << LINEERR_RESOURCEUNAVAIL << ring << 8u << u"Line3 Error:  80000047"_qs << -1;
    QTest::newRow("no ring reports on line 0")
        << u"0"_qs << -1 << 0 << 0u << 4u
        << u"Line0 is opened by another application or modem setting incorrect,please reboot your computer"_qs
        << 0;
    QTest::newRow("no ring reports on line 2")
        << u"2"_qs << -1 << 0 << 0u << 4u << u"Can not initialize callback message of line2"_qs << 2;
    QTest::newRow("position outside the slots") << u"7"_qs << -1 << 0 << ring << 4u << QString() << -1;
    QTest::newRow("negative") << u"-1"_qs << -1 << 0 << ring << 4u << QString() << -1;
    QTest::newRow("absent reads as 0") << QString() << -1 << 0 << ring << 4u << QString() << 0;
    QTest::newRow("numeric value 1.6 is 2") << u"1.6"_qs << -1 << 0 << ring << 4u << QString() << 2;
}

void TestLineManager::openMessages() {
    QFETCH(QString, modem);
    QFETCH(int, failingDevice);
    QFETCH(qint32, openResult);
    QFETCH(quint32, lineStates);
    QFETCH(quint32, mediaMode);
    QFETCH(QString, message);
    QFETCH(int, openSlot);
    ScriptedDialogs dialogs;
    Faked f([&](FakeProvider& p) {
        for (int i = 0; i < 4; ++i) {
            DeviceCaps caps = voiceDevice(u"Modem %1"_qs.arg(i));
            caps.lineStates = lineStates;
            p.devices.append(caps);
        }
        if (failingDevice >= 0)
            p.openResults.insert(failingDevice, openResult);
    });
    f.lines.ResetLines();
    QVERIFY(f.lines.StartTelephony());
    // Has to come after StartTelephony, which chooses media modes itself and would replace the
    // row's value.
    for (int i = 0; i < 4; ++i)
        f.lines.slot(i).mediaMode = mediaMode;
    setModem(modem);
    f.lines.OpenLine();
    if (message.isEmpty()) {
        QVERIFY(dialogs.messages.isEmpty());
    } else {
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text.toUtf8(), message.toUtf8());
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
        QCOMPARE(dialogs.messages[0].title, u"Velmora"_qs);
    }
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.lines.slot(i).hLine != 0, i == openSlot);
}

void TestLineManager::initializeFailureEndsTheProgram() {
    ScriptedDialogs dialogs;
    Faked f([](FakeProvider& p) { p.startResult = LINEERR_NOMEM; });
    f.lines.ResetLines();
    QVERIFY(!f.lines.StartTelephony());
    QCOMPARE(
        dialogs.messageTexts(),
        QStringList{
            u"Compatibility problem with your modem and TAPI (Windows),please contact your modem provider"_qs});
    QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Stop);
    // The line manager doesn't end the program on its own; it tells the host, which here only
    // records it.
    QCOMPARE(f.host.events, QStringList{u"end"_qs});
    QVERIFY(!f.lines.started());
}

void TestLineManager::idleOfAnUnheldCallResetsDialButtons() {
    ScriptedDialogs dialogs;
    Faked f([](FakeProvider& p) { p.devices = {voiceDevice(u"A"_qs)}; });
    f.lines.ResetLines();
    f.lines.StartTelephony();
    f.lines.slot(0).mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    setModem(u"0"_qs);
    f.lines.OpenLine();
    // Made directly through the service, so slot 0 never holds this call. Its end must still reset
    // the host's dial buttons.
    HCall other = 0;
    QCOMPARE(f.service.makeCall(f.lines.slot(0).hLine, &other, "5551234"), 0);
    QCOMPARE(f.service.dropCall(other), 0);
    QTRY_COMPARE(f.host.events, QStringList{u"reset"_qs});
    QCOMPARE(f.lines.slot(0).hCall, 0u);
}

// A drop says whether the slot held a call; that call's end comes as lineIdle after the host's
// reset, with the slot already free. An idle call no slot holds is not a slot's idle.
void TestLineManager::droppedCallReportsItsLineIdle() {
    ScriptedDialogs dialogs;
    Simulated s(2);
    setModem(u"0"_qs);
    s.lines.OpenLine();
    const LineManager::LineSlot& slot = s.lines.slot(0);
    // The slot's handle is read at the moment of the signal; "call 0" in the event proves that the
    // slot was freed before lineIdle went out.
    connect(&s.lines, &LineManager::lineIdle, this,
            [&](int i) { s.host.events << u"idle %1 call %2"_qs.arg(i).arg(s.lines.slot(i).hCall); });
    // -1 and kSlotCount lie just outside the slots: DropCall has to answer false for them as it
    // does for a slot without a call.
    for (int i : {-1, 0, 1, LineManager::kSlotCount})
        QVERIFY2(!s.lines.DropCall(i), qPrintable(QString::number(i))); // no call anywhere

    QCOMPARE(s.line->ring(u"13800138000"_qs, 1), QString());
    QTRY_COMPARE(s.host.entries().size(), 1);
    QVERIFY(slot.hCall != 0);
    s.host.events.clear();
    QVERIFY(s.lines.DropCall(0));
    // Dropped again before the idle notification arrives: that notification is still on its way.
    QVERIFY(s.lines.DropCall(0));
    QVERIFY(s.host.events.isEmpty()); // notifications never arrive inside the drop
    // Two drops of one call give a single reset and a single idle, in this order.
    QTRY_COMPARE(s.host.events, (QStringList{u"reset"_qs, u"idle 0 call 0"_qs}));
    QVERIFY(!s.lines.DropCall(0));

    HCall other = 0;
    QCOMPARE(s.service.makeCall(s.lines.slot(0).hLine, &other, "5551234"), 0);
    QCOMPARE(s.service.dropCall(other), 0);
    // An idle that must not come can't be waited for. Once no notification is pending, the list is
    // final, and it has gained only the reset.
    QTRY_COMPARE(s.service.pendingNotifications(), 0);
    QCOMPARE(s.host.events, (QStringList{u"reset"_qs, u"idle 0 call 0"_qs, u"reset"_qs}));
}

// The line manager, not the modem window, gives each slot the media mode its device is opened
// for: voice where the device has it, left as it was where it has none.
void TestLineManager::startCapsDevicesAndChoosesMediaModes() {
    ScriptedDialogs dialogs;
    Faked f([](FakeProvider& p) {
        // Two devices more than are used: only the first four count, as deviceCount() shows below.
        for (int i = 0; i < 6; ++i)
            p.devices.append(voiceDevice(u"M"_qs));
        p.devices[1].mediaModes = LINEMEDIAMODE_AUTOMATEDVOICE;
        p.devices[2].mediaModes = LINEMEDIAMODE_DATAMODEM;
        p.devices[3].mediaModes = 0;
        p.devices[3].probed = false; // not asked yet: taken for the voice modem it is meant to be
    });
    f.lines.ResetLines();
    QVERIFY(!f.lines.started());
    // Set before the start to show that it is kept: device 2 has only the data mode, so there is
    // no voice mode to put in its place.
    f.lines.slot(2).mediaMode = LINEMEDIAMODE_AUTOMATEDVOICE;
    QVERIFY(f.lines.StartTelephony());
    QCOMPARE(f.lines.deviceCount(), 4);
    QVERIFY(f.lines.started());
    // Slot 0 gets interactive voice although its device offers both modes; slot 1 gets automated
    // voice, the only one its device has.
    const QList<quint32> modes{LINEMEDIAMODE_INTERACTIVEVOICE, LINEMEDIAMODE_AUTOMATEDVOICE,
                               LINEMEDIAMODE_AUTOMATEDVOICE, LINEMEDIAMODE_INTERACTIVEVOICE};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.lines.slot(i).mediaMode, modes[i]);
}

// The chosen line is the line manager's: read from the settings, written through it, with no
// window in between.
void TestLineManager::chosenLineReadAndSavedWithoutAWindow() {
    ScriptedDialogs dialogs;
    Simulated s(3);
    for (const auto& [stored, chosen] : QList<std::pair<QString, int>>{
             {QString(), 0}, {u"2"_qs, 2}, {u"3"_qs, -1}, {u"-1"_qs, -1}, {u"1.6"_qs, 2}}) {
        setModem(stored);
        QCOMPARE(s.lines.chosenLine().value_or(-1), chosen);
    }
    QVERIFY(s.lines.saveChosenLine(1));
    QCOMPARE(Settings().GetSetting(Settings::kModem), u"1"_qs);
    QCOMPARE(s.lines.chosenLine(), std::optional<int>(1));
    // Saving -1 is the way to store "no line": it succeeds and reads back as nullopt, not as the 0
    // of an absent setting.
    QVERIFY(s.lines.saveChosenLine(-1));
    QCOMPARE(s.lines.chosenLine(), std::nullopt);
}

// The caller's name a line sends comes to the host with the number, the line and the time,
// cleaned as the number is.
void TestLineManager::callerNameArrivesTyped() {
    ScriptedDialogs dialogs;
    Faked f([](FakeProvider& p) { p.devices = {voiceDevice(u"A"_qs), voiceDevice(u"B"_qs)}; });
    f.lines.ResetLines();
    f.lines.StartTelephony();
    setModem(u"1"_qs);
    f.lines.OpenLine();
    // Taken before the call comes in, so that the caller's time can be checked from both sides.
    const QDateTime before = QDateTime::currentDateTime();
    const HCall call = f.provider->sink->incomingCall(1);
    QVERIFY(call != 0);
    // The flags tell which parts the caller ID carries; the second caller below has only the
    // address flag and so arrives with an empty name.
    f.provider->sink->callerId(
        call, CallerId{LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME, u"01065881234"_qs, u" 张三\r\n "_qs});
    QTRY_COMPARE(f.host.callers.size(), 1);
    const IncomingCaller& caller = f.host.callers[0];
    QCOMPARE(caller.line, 1);
    QCOMPARE(caller.number, u"01065881234"_qs);
    QCOMPARE(caller.name, u"张三"_qs);
    QVERIFY(caller.time >= before && caller.time <= QDateTime::currentDateTime());
    QCOMPARE(f.lines.lastCaller().name, u"张三"_qs);
    // A caller without a name has none.
    f.provider->sink->callState(call, LINECALLSTATE_IDLE);
    const HCall next = f.provider->sink->incomingCall(1);
    f.provider->sink->callerId(next, CallerId{LINECALLPARTYID_ADDRESS, u"110"_qs, QString()});
    QTRY_COMPARE(f.host.callers.size(), 2);
    QCOMPARE(f.host.callers[1].name, QString());
    // The name goes to the host with the caller only; the entries still consist of the prefix and
    // the number.
    QCOMPARE(f.host.entries(), (QStringList{u"L-01065881234"_qs, u"L-110"_qs}));
}

void TestLineManager::closeLinesClosesInSlotOrderAndShutsDown() {
    ScriptedDialogs dialogs;
    Faked f([](FakeProvider& p) {
        for (int i = 0; i < 4; ++i)
            p.devices.append(voiceDevice(u"M"_qs));
    });
    f.lines.ResetLines();
    f.lines.StartTelephony();
    f.lines.slot(3).mediaMode = LINEMEDIAMODE_AUTOMATEDVOICE;
    setModem(u"3"_qs);
    f.lines.OpenLine();
    QCOMPARE(f.provider->opened, QList<int>{3});
    f.lines.CloseLines();
    // Only the line that was opened is closed, although all four slots have a device, and the
    // provider itself is stopped as well.
    QCOMPARE(f.provider->closed, QList<int>{3});
    QVERIFY(f.provider->stopped);
}

QTEST_MAIN(TestLineManager)
#include "test_linemanager.moc"

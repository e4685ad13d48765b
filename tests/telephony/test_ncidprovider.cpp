/*
 * Runs the network caller ID line against a scripted server on the local machine, from the socket
 * up to the line manager, the tray notices and the modem window. Lines sent by the server become
 * telephony notifications, which a listener or a RecordingHost writes down as text to be compared
 * in order. Rig sets up this chain for most cases; two tests build their own to watch the service
 * or the notices directly. As everything arrives through the event loop, the tests wait with QTRY
 * checks before they compare.
 */
#include "support/ScriptedNcidServer.h"
#include "TelephonyTestSupport.h"

#include "support/ScriptedDialogs.h"
#include "core/Settings.h"
#include "telephony/FrmModem.h"
#include "telephony/LineManager.h"
#include "telephony/NcidProvider.h"
#include "telephony/Telephony.h"
#include "telephony/TelephonyService.h"

#include <QComboBox>
#include <QTimer>
#include <QtTest>

using namespace Tapi;

namespace {

// Short waits, so a test does not sit out a real back-off.
const NcidProvider::Timing kFast{2000, 20, 160};

// The number and the name here come back in the expected events below, so a change has to be made
// in both places.
const QByteArray kZhangCall =
    "CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG*";
const QByteArray kLiCall = "CID: *DATE*03052024*TIME*0916*LINE*POTS*NMBR*02150501234*MESG*NONE*NAME*LI*";

// The scripted server, the network line behind the telephony service and the line manager with
// its line open, as the main window has them.
struct Rig {
    // Members are destroyed from the last to the first, so the line manager goes before the host
    // and the service it refers to, and the server goes last.
    ScriptedNcidServer server;
    NcidProvider* ncid = nullptr;
    std::unique_ptr<TelephonyService> service;
    RecordingHost host;
    std::unique_ptr<LineManager> lines;

    // With listen false the constructor still listens for a moment to obtain a port number and
    // then closes. The provider is thus aimed at a real port that refuses it, and a test can later
    // listen on the same port to let the server appear.
    explicit Rig(bool listen = true) {
        if (listen)
            server.listen();
        else { // a port nobody listens on
            server.listen();
            server.close();
        }
        NcidProtocol::ServerAddress address{u"127.0.0.1"_qs, server.port()};
        auto provider = std::make_unique<NcidProvider>(address, kFast);
        // Taken before the provider moves into the service, which owns it from then on; the
        // pointer is good as long as the service lives.
        ncid = provider.get();
        service = std::make_unique<TelephonyService>(std::move(provider));
        lines = std::make_unique<LineManager>(*service, host);
        lines->ResetLines();
        lines->StartTelephony();
        // OpenLine() is given only the slot's index, so the media mode has to be in the slot
        // before the call.
        lines->slot(0).mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
        lines->OpenLine(0);
    }
    // Runs before any member is destroyed, so the lines are closed while service, host and server
    // still exist.
    ~Rig() { lines->CloseLines(); }
    // Cuts each "entry" event to its first two words, such as "entry L-01065881234", so that tests
    // need not know the rest of the call list text; other events stay whole.
    QStringList callEvents() const {
        QStringList out;
        for (const QString& e : host.events)
            out << (e.startsWith(u"entry "_qs) ? e.section(u' ', 0, 1) : e);
        return out;
    }
};

} // namespace

// The network line against a Network Caller ID server of the test's own.
class TestNcidProvider : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before every test function and every data row, so the messages a test finds
    // are its own.
    void init() { dialogs_ = std::make_unique<ScriptedDialogs>(); }
    void cleanup() { dialogs_.reset(); }
    void notificationsOfACall();
    void calls_data();
    void calls();
    void callWithoutRingInformationEndsWhenTheRingTimerRunsOut();
    void replayedLogShowsNothingNew();
    void serverRestartMidSession();
    void garbageAndLongLinesAreDropped();
    void backOffUntilTheServerComes();
    void serverTroubleSaidOnceAndItsEndOnce();
    void aLineThatCannotDial();

private:
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

// The notifications the line manager gets are those of a modem's call: offering, rings and
// caller ID; the end of ringing reports the caller gone, and the drop makes the call idle.
void TestNcidProvider::notificationsOfACall() {
    ScriptedNcidServer server;
    QVERIFY(server.listen());
    TelephonyService service(
        std::make_unique<NcidProvider>(NcidProtocol::ServerAddress{u"127.0.0.1"_qs, server.port()}, kFast));
    // The cast holds because this very service was built on an NcidProvider two lines above.
    auto* ncid = static_cast<NcidProvider*>(&service.provider());
    // The events in the words of a modem's call.
    struct Listener : LineListener {
        // One offered call adds two strings, "newcall" and "state 2", and the other notifications
        // add one each; the sizes awaited below count strings, not notifications.
        QStringList got;
        HCall call = 0;
        HLine callLine = 0;
        CallerId caller;
        void callOffered(HLine, HCall c) override {
            call = c;
            got << u"newcall"_qs << u"state 2"_qs;
        }
        void callStateChanged(HLine, HCall, quint32 state, quint32) override {
            got << u"state %1"_qs.arg(state, 0, 16);
        }
        void callerIdentified(HLine l, HCall, const CallerId& id, const QDateTime&) override {
            callLine = l;
            caller = id;
            got << u"callinfo 8000"_qs;
        }
        void lineRinging(HLine) override { got << u"linedevstate 2"_qs; }
    } listener;
    // A reference, not a copy: it follows the listener's list as notifications come in.
    const QStringList& got = listener.got;
    QCOMPARE(service.start(&listener), 0);
    QCOMPARE(service.deviceCount(), 1);
    const DeviceCaps caps = service.deviceCaps(0);
    QCOMPARE(caps.lineName, u"Velmora 网络来电显示"_qs);
    QCOMPARE(caps.mediaModes, LINEMEDIAMODE_INTERACTIVEVOICE);
    QCOMPARE(caps.lineFeatures, 0u);
    HLine line = 0;
    QCOMPARE(service.openLine(0, LINEMEDIAMODE_INTERACTIVEVOICE, &line), 0);
    // Ring notices are asked for before the first line is sent, so that the first ring is already
    // reported.
    QCOMPARE(service.setStatusMessages(line, LINEDEVSTATE_RINGING), 0);
    QTRY_VERIFY(ncid->isConnected());

    // The first ring both offers the call and rings the line, which makes three strings. Each
    // line's effect is awaited before the next is sent, so a failure points to the line that
    // caused it.
    server.sendLine("CIDINFO: *LINE*POTS*RING*1*TIME*09:15:01*");
    QTRY_COMPARE(got.size(), 3);
    server.sendLine(kZhangCall);
    QTRY_COMPARE(got.size(), 4);
    server.sendLine("CIDINFO: *LINE*POTS*RING*2*TIME*09:15:07*");
    QTRY_COMPARE(got.size(), 5);
    server.sendLine("CIDINFO: *LINE*POTS*RING*-1*TIME*09:15:09*");
    QTRY_COMPARE(got.size(), 6);
    // States are written in hexadecimal: 4000 is the disconnected state, and 2 is offering. The
    // second ring adds a ring notice but no second call.
    QCOMPARE(got, (QStringList{u"newcall"_qs, u"state 2"_qs, u"linedevstate 2"_qs, u"callinfo 8000"_qs,
                               u"linedevstate 2"_qs, u"state 4000"_qs}));
    const HCall call = listener.call;
    QCOMPARE(listener.caller.flags, LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME);
    QCOMPARE(listener.caller.number, u"01065881234"_qs);
    QCOMPARE(listener.caller.name, u"ZHANG"_qs);
    QCOMPARE(listener.callLine, line);
    // The end of ringing leaves the call disconnected; it becomes idle only after this drop, and
    // the idle state arrives later through the event loop.
    QCOMPARE(service.dropCall(call), 0);
    QTRY_COMPARE(got.size(), 7);
    QCOMPARE(got.last(), u"state 1"_qs);
    QCOMPARE(service.deallocateCall(call), 0);
    // The listener was declared after the service and is destroyed first, so the service is
    // stopped while the listener still exists.
    service.shutdown();
    QVERIFY(!service.started());
}

// What the line manager makes of a server's lines: the caller shown and listed once, and the
// call idle at its end.
void TestNcidProvider::calls_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("events");

    // The usual outcome of one call: caller looked up, list entry made, display reset. Callers
    // without a number give the same three steps under the word UNKNOWN.
    const QStringList zhang{u"identify 01065881234"_qs, u"entry L-01065881234"_qs, u"reset"_qs};
    const QStringList unknown{u"identify UNKNOWN"_qs, u"entry L-UNKNOWN"_qs, u"reset"_qs};
    QTest::newRow("rings, caller ID, caller gives up")
        << QByteArrayList{"CIDINFO: *LINE*POTS*RING*1*", kZhangCall, "CIDINFO: *LINE*POTS*RING*2*",
                          "CIDINFO: *LINE*POTS*RING*-1*"}
        << zhang;
    // Here the caller ID comes before the ring; the ring must join the call already offered and
    // not open another.
    QTest::newRow("answered elsewhere")
        << QByteArrayList{kZhangCall, "CIDINFO: *LINE*POTS*RING*1*", "CIDINFO: *LINE*POTS*RING*0*"} << zhang;
    // The call is over with the RING line, so the END line after it must not bring a second reset.
    QTest::newRow("hung up after the answer, with its end line")
        << QByteArrayList{kZhangCall, "CIDINFO: *LINE*POTS*RING*-2*",
                          "END: *HTYPE*BYE*LINE*POTS*NMBR*01065881234*"}
        << zhang;
    QTest::newRow("ended by its end line")
        << QByteArrayList{kZhangCall, "END: *HTYPE*CANCEL*LINE*POTS*"} << zhang;
    // The end line names no line label and still ends the call, although the call itself came with
    // the label POTS.
    QTest::newRow("fields in another order")
        << QByteArrayList{"CID: *NAME*ZHANG*JJJJ*new*NMBR*01065881234*LINE*POTS*", "CIDINFO: *RING*-1*"}
        << zhang;
    QTest::newRow("private number") << QByteArrayList{"CID: *LINE*POTS*NMBR*PRIVATE*NAME*PRIVATE*",
                                                      "CIDINFO: *LINE*POTS*RING*-1*"}
                                    << unknown;
    QTest::newRow("out of area") << QByteArrayList{"CID: *NMBR*OUT-OF-AREA*NAME*OUT-OF-AREA*",
                                                   "CIDINFO: *RING*0*"}
                                 << unknown;
    QTest::newRow("anonymous") << QByteArrayList{"CID: *NMBR*ANONYMOUS*", "CIDINFO: *RING*0*"} << unknown;
    // The ring has opened a call, so its end brings a reset, but the number in the HUP line must
    // not be looked up or listed.
    QTest::newRow("turned away by the server before its caller ID")
        << QByteArrayList{"CIDINFO: *LINE*POTS*RING*1*", "HUP: *LINE*POTS*NMBR*4075551212*NAME*SPAM*"}
        << QStringList{u"reset"_qs};
    // The VOIP end has the same form as the last line and differs in its label alone; if labels
    // were not compared, the reset would come early and the lines after it would meet no call.
    QTest::newRow("other lines' rings and ends leave the call")
        << QByteArrayList{kZhangCall,
                          "CIDINFO: *LINE*VOIP*RING*-1*",
                          "CIDINFO: *LINE*VOIP*RING*3*",
                          "MSG: lunch ***DATE*03052024*NAME*-*NMBR*-*LINE*-*MTYPE*-*",
                          "OUT: *LINE*POTS*NMBR*110*",
                          "PID: *LINE*CELL*NMBR*13900000000*",
                          "CIDINFO: *LINE*POTS*RING*-1*"}
        << zhang;
    // No end is sent for the first call. Its reset must come before the second caller is looked
    // up, or it would wipe the new caller from the display.
    QTest::newRow("a second call replaces the first")
        << QByteArrayList{kZhangCall, kLiCall, "CIDINFO: *LINE*POTS*RING*-1*"}
        << QStringList{u"identify 01065881234"_qs, u"entry L-01065881234"_qs, u"reset"_qs,
                       u"identify 02150501234"_qs, u"entry L-02150501234"_qs, u"reset"_qs};
}

void TestNcidProvider::calls() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, events);
    Rig rig;
    QTRY_VERIFY(rig.ncid->isConnected());
    // The lines go out without waiting between them, so several may arrive in one read and have to
    // be handled in order.
    for (const QByteArray& line : lines)
        rig.server.sendLine(line);
    QTRY_COMPARE(rig.callEvents(), events);
    // The reset alone does not mean the call is finished: the handle goes back to 0 only when the
    // drop is through.
    QTRY_COMPARE(rig.lines->slot(0).hCall, 0u);
    // Nothing else follows once the call is over.
    QTest::qWait(LineManager::kDropInterval + 100);
    // The list is compared again after more than a full drop interval, because the waiting check
    // above stops at the first match and would miss a late extra event.
    QCOMPARE(rig.callEvents(), events);
    QVERIFY(dialogs_->messages.isEmpty());
}

// A server that sends no ring information: the caller is shown, and the call ends as a modem's
// call whose rings stop.
void TestNcidProvider::callWithoutRingInformationEndsWhenTheRingTimerRunsOut() {
    Rig rig;
    QTRY_VERIFY(rig.ncid->isConnected());
    rig.server.sendLine(kZhangCall);
    QTRY_COMPARE(rig.callEvents(), (QStringList{u"identify 01065881234"_qs, u"entry L-01065881234"_qs}));
    QVERIFY(rig.lines->slot(0).hCall != 0);
    // The ring timer runs although no RING line was sent: the caller ID alone has to start it, or
    // nothing would ever end this call.
    QVERIFY(rig.lines->slot(0).timRing->isActive());
    // The wait is tied to kRingInterval, so it stays long enough if that interval is changed.
    QTRY_COMPARE_WITH_TIMEOUT(rig.callEvents().size(), 3, LineManager::kRingInterval * 3);
    QCOMPARE(rig.callEvents().last(), u"reset"_qs);
    QTRY_COMPARE(rig.lines->slot(0).hCall, 0u);
}

void TestNcidProvider::replayedLogShowsNothingNew() {
    // The server starts out closed, so the log lines can be put in place before the provider gets
    // its first connection.
    Rig rig(false);
    rig.server.startup = {"200 Server: ncidd (NCID) 1.13",
                          "210 API 1.11 Feature Set 1 2 3 4",
                          "CIDLOG: *DATE*03042024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG*",
                          "HUPLOG: *DATE*03042024*TIME*0916*LINE*POTS*NMBR*4075551212*MESG*NONE*NAME*SPAM*",
                          "ENDLOG: *HTYPE*BYE*DATE*03042024*LINE*POTS*NMBR*01065881234*",
                          "OUTLOG: *DATE*03042024*TIME*0920*LINE*POTS*NMBR*110*MESG*NONE*NAME*-*",
                          "MSGLOG: hello ***DATE*03042024*TIME*0921*NAME*-*NMBR*-*LINE*-*MTYPE*-*",
                          "LOG: # comment",
                          "250 End of call log",
                          "300 End of connection startup"};
    // Same port as the provider was given; one of its repeated attempts finds the server there.
    QVERIFY(rig.server.listen(rig.server.port()));
    QTRY_VERIFY(rig.ncid->isConnected());
    // A live call follows the log. It shows that the line works, and its three events must be the
    // only ones: a log line taken for a call would add its own in front.
    rig.server.sendLine(kLiCall);
    rig.server.sendLine("CIDINFO: *LINE*POTS*RING*-1*");
    QTRY_COMPARE(rig.callEvents(),
                 (QStringList{u"identify 02150501234"_qs, u"entry L-02150501234"_qs, u"reset"_qs}));
}

// The server goes away with a call on the line and comes back: the call ends, the line
// reconnects without showing anything again, and the next call is shown.
void TestNcidProvider::serverRestartMidSession() {
    Rig rig;
    // Puts the call into the start-up text, so that the reconnect below offers a replay that must
    // not be shown.
    rig.server.startup += "CIDLOG: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG*";
    // The spy is set up before the first connection is awaited, so that connection is among the
    // three changes counted at the end.
    QSignalSpy connection(rig.ncid, &NcidProvider::connectionChanged);
    QTRY_VERIFY(rig.ncid->isConnected());
    rig.server.sendLine(kZhangCall);
    QTRY_COMPARE(rig.callEvents().size(), 2);

    rig.server.close();
    QTRY_VERIFY(!rig.ncid->isConnected());
    QTRY_COMPARE(rig.callEvents().size(), 3); // the call is dropped
    QCOMPARE(rig.callEvents().last(), u"reset"_qs);
    QTRY_COMPARE(rig.lines->slot(0).hCall, 0u);
    // Attempts fail while the server is away, each waiting longer.
    QTRY_VERIFY(rig.ncid->retryDelay() > kFast.firstRetry);

    // The provider keeps trying the port it was given, so the server has to come back on that one.
    QVERIFY(rig.server.listen(rig.server.port()));
    QTRY_VERIFY(rig.ncid->isConnected());
    QTRY_COMPARE(rig.ncid->retryDelay(), 0); // the greeting resets the back-off
    // Two connections in all: attempts made while nobody listened do not count, and the provider
    // does not connect twice after the return.
    QCOMPARE(rig.server.connections(), 2);
    rig.server.sendLine(kLiCall);
    rig.server.sendLine("CIDINFO: *LINE*POTS*RING*-1*");
    // Zhang appears once, from before the restart. Had the replay been shown, a second lookup of
    // that number would stand ahead of Li.
    QTRY_COMPARE(rig.callEvents(),
                 (QStringList{u"identify 01065881234"_qs, u"entry L-01065881234"_qs, u"reset"_qs,
                              u"identify 02150501234"_qs, u"entry L-02150501234"_qs, u"reset"_qs}));
    QCOMPARE(connection.size(), 3); // up, down, up
    QVERIFY(dialogs_->messages.isEmpty());
}

// Nothing is checked after the single bad lines; the good call at the end does it for all of them,
// since its events must be the only ones in the list.
void TestNcidProvider::garbageAndLongLinesAreDropped() {
    Rig rig;
    QTRY_VERIFY(rig.ncid->isConnected());
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would already end.
    rig.server.send(QByteArray("\x00\x01\xff\xfe garbage\r\n", 15));
    // Without the colon this is no CID label, so the number behind it must not be shown.
    rig.server.sendLine("CID *NMBR*5550000*");
    rig.server.sendLine("CIDINFO: *RING*many*");
    rig.server.sendLine("***************");
    rig.server.sendLine(":::");
    // 100 KB in one line: were it read, it would be a call from 999...
    rig.server.send("CID: *LINE*POTS*NMBR*" + QByteArray(100 * 1024, '9') + "*NAME*X*\r\n");
    rig.server.sendLine(kLiCall);
    rig.server.sendLine("CIDINFO: *LINE*POTS*RING*-1*");
    QTRY_COMPARE(rig.callEvents(),
                 (QStringList{u"identify 02150501234"_qs, u"entry L-02150501234"_qs, u"reset"_qs}));
    QVERIFY(rig.ncid->isConnected());
    // Still the first connection: bad input is skipped and does not make the provider hang up and
    // connect again.
    QCOMPARE(rig.server.connections(), 1);
}

// Nobody listens yet: the waits between attempts double up to the longest; once the server is
// there the line connects and shows calls.
void TestNcidProvider::backOffUntilTheServerComes() {
    Rig rig(false);
    QList<int> delays;
    // Notes each new delay that is not 0 and tells whether the longest has been reached. It only
    // looks when the waiting check polls, so a short step may go unseen.
    const auto sample = [&] {
        const int delay = rig.ncid->retryDelay();
        if (delay != 0 && (delays.isEmpty() || delays.last() != delay))
            delays << delay;
        return delay == kFast.longestRetry;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sample(), 10000);
    QVERIFY(!rig.ncid->isConnected());
    // Asks only for rising delays and not for exact doubling, because a missed step would leave a
    // gap in the list; retryDelays() in the protocol test checks the exact values.
    for (int i = 1; i < delays.size(); ++i)
        QVERIFY2(delays[i] > delays[i - 1], qPrintable(QString::number(delays[i])));
    QVERIFY(rig.host.events.isEmpty());
    QVERIFY(rig.server.listen(rig.server.port()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.ncid->isConnected(), 10000);
    rig.server.sendLine(kZhangCall);
    QTRY_COMPARE(rig.callEvents().size(), 2);
}

// A server that cannot be reached, or that drops the connection, is said once in the tray's
// notice however often the attempts after it fail, and once when it works again.
void TestNcidProvider::serverTroubleSaidOnceAndItsEndOnce() {
    ScriptedNcidServer server;
    QVERIFY(server.listen());
    // Kept in a variable because provider, notices and the later listen() calls must all agree on
    // this port.
    const quint16 port = server.port();
    server.close(); // nobody listens yet
    const QString address = u"127.0.0.1:%1"_qs.arg(port);
    // Written before StartLines(), which has to find the line settings in place to open slot 0.
    Settings().SaveSetting(Settings::kSetModem, u"1"_qs);
    Settings().SaveSetting(Settings::kModem, u"0"_qs);
    RecordingHost host;
    Telephony t(std::make_unique<NcidProvider>(NcidProtocol::ServerAddress{u"127.0.0.1"_qs, port}, kFast), host);
    QStringList said;
    // Set before StartLines(), so that the notice of the very first failure is not missed.
    t.setNotifier([&](const QString& title, const QString& text) {
        QCOMPARE(title, Telephony::problemTitle());
        said << text;
    });
    QVERIFY(t.StartLines());
    QVERIFY(t.lines().slot(0).hLine != 0);
    auto& ncid = static_cast<NcidProvider&>(t.service().provider());
    const QStringList unreachable{NcidProvider::unreachableText(address)};
    QTRY_COMPARE(said, unreachable);
    // The delay grows with each failure, from firstRetry to twice and then four times that, so at
    // least three waits have been set by now.
    QTRY_VERIFY(ncid.retryDelay() >= 4 * kFast.firstRetry); // several attempts failed
    QCOMPARE(said, unreachable);

    QVERIFY(server.listen(port));
    QTRY_COMPARE(said.size(), 2);
    QCOMPARE(said.last(), NcidProvider::backText(address));
    QVERIFY(ncid.isConnected());

    // Losing a working connection has its own text, different from that of a server never reached;
    // the failed attempts after it must add no "unreachable" notice.
    server.close();
    QTRY_COMPARE(said.size(), 3);
    QCOMPARE(said.last(), NcidProvider::droppedText(address));
    QTRY_VERIFY(ncid.retryDelay() >= 4 * kFast.firstRetry);
    QCOMPARE(said.size(), 3);
    QVERIFY(server.listen(port));
    QTRY_COMPARE(said.size(), 4);
    QCOMPARE(said.last(), NcidProvider::backText(address));
    QVERIFY(dialogs_->messages.isEmpty());
    // Closing the lines from this side is no server trouble, so the count of four notices must not
    // grow.
    t.CloseLines();
    QCOMPARE(said.size(), 4);
    // Removes the settings saved above, so that they do not carry over into a later run.
    QFile::remove(Settings().fileName());
}

// The network line is listed like a modem and opened like one, but places no calls.
void TestNcidProvider::aLineThatCannotDial() {
    Rig rig;
    QTRY_VERIFY(rig.ncid->isConnected());
    QVERIFY(!rig.lines->placesCalls(0));
    HCall call = 0;
    // The refusal comes back at once as an error code, and the call handle keeps its 0, so a
    // caller cannot mistake it for a call.
    QCOMPARE(rig.service->makeCall(rig.lines->slot(0).hLine, &call, "5551234"), LINEERR_OPERATIONUNAVAIL);
    QCOMPARE(call, 0u);
    FrmModem window(*rig.lines);
    QCOMPARE(window.lineBox()->count(), 1);
    // The 4 in brackets is the value of LINEMEDIAMODE_INTERACTIVEVOICE, the one media mode this
    // device reports.
    QCOMPARE(window.lineBox()->itemText(0), u"Velmora 网络来电显示  [4]"_qs);
    // Building the window must not disturb the open line: the slot keeps the mode it was opened
    // with.
    QCOMPARE(rig.lines->slot(0).mediaMode, LINEMEDIAMODE_INTERACTIVEVOICE);

    // A modem's line still dials.
    auto modem = std::make_unique<FakeProvider>();
    // Line features are left at their default here, in contrast to the network device, which
    // reports 0; placesCalls() tells the two apart, even before a line is opened.
    modem->devices = {DeviceCaps{true, u"modem"_qs, LINEMEDIAMODE_INTERACTIVEVOICE}};
    TelephonyService service(std::move(modem));
    RecordingHost host;
    LineManager lines(service, host);
    QVERIFY(lines.StartTelephony());
    QVERIFY(lines.placesCalls(0));
    lines.CloseLines();
}

// The Q_OBJECT class sits in this source file, so its moc output has to be included here for the
// slots to be found.
QTEST_MAIN(TestNcidProvider)
#include "test_ncidprovider.moc"

/*
 * Checks the telephony service against a simulated modem by recording what it reports to its
 * listener. Each test builds a Fixture, which hands a provider to its service and starts that
 * service with itself as listener. A test then rings the simulated line or calls the service, and
 * compares return codes at once but notices only after waiting, because they are delivered from
 * the event loop. Handles for later calls are taken from the recorded notices.
 */
#include "TelephonyTestSupport.h"

#include "telephony/SimulatedProvider.h"
#include "telephony/TelephonyService.h"

#include <QtTest>

using namespace Tapi;

namespace {

// An event as the listener got it: its kind, line, call, state and caller.
struct Notice {
    QString kind;
    HLine line = 0;
    HCall call = 0;
    quint32 state = 0;
    CallerId caller;
};

// A service with one open line whose events are recorded.
struct Fixture : LineListener {
    // Declared before service on purpose: building service runs makeProvider, which sets this
    // pointer. Declared after it, the nullptr initializer would run later and wipe the pointer.
    SimulatedProvider* line = nullptr;
    TelephonyService service;
    HLine hLine = 0;
    QList<Notice> notices;
    // depth counts the record calls now running and deepest keeps its peak, so deepest stays 1 as
    // long as no notice arrives while another is being recorded.
    int depth = 0;
    int deepest = 0;

    // Starts the service in the body, when all members the callbacks write to are built. No line
    // is open yet; a test calls open for that.
    explicit Fixture(int lines = 1) : service(makeProvider(lines)) { service.start(this); }
    // Keeps a plain pointer before ownership moves into the service, so tests can still ring the
    // line.
    std::unique_ptr<TelephonyProvider> makeProvider(int lines) {
        auto p = std::make_unique<SimulatedProvider>(lines);
        line = p.get();
        return p;
    }
    // Ring reports are asked for only after a successful open, since hLine is not usable
    // otherwise. Without them no "ring" notice would come.
    qint32 open(int device = 0, quint32 media = LINEMEDIAMODE_INTERACTIVEVOICE) {
        const qint32 r = service.openLine(device, media, &hLine);
        if (r == 0)
            service.setStatusMessages(hLine, LINEDEVSTATE_RINGING);
        return r;
    }
    void record(const Notice& n) {
        ++depth;
        deepest = qMax(deepest, depth);
        notices.append(n);
        --depth;
    }
    void callOffered(HLine l, HCall call) override { record({u"offered"_qs, l, call, 0, {}}); }
    void callStateChanged(HLine l, HCall call, quint32 state, quint32) override {
        record({u"state"_qs, l, call, state, {}});
    }
    void callerIdentified(HLine l, HCall call, const CallerId& caller, const QDateTime& time) override {
        // A failed QVERIFY returns from this callback, so a caller with an invalid time is also
        // missing from notices.
        QVERIFY(time.isValid());
        record({u"caller"_qs, l, call, 0, caller});
    }
    void lineRinging(HLine l) override { record({u"ring"_qs, l, 0, 0, {}}); }

    QStringList kinds() const {
        QStringList out;
        for (const Notice& n : notices)
            out << n.kind;
        return out;
    }
};

// The notices one new incoming call gives after a single ring, in order.
const QStringList kOneCall{u"offered"_qs, u"ring"_qs, u"caller"_qs};

} // namespace

class TestTelephonyService : public QObject {
    Q_OBJECT
private slots:
    void notificationsWaitForTheEventLoop();
    void ringsCoalesce();
    void closedLineDiscardsNotifications();
    void nextCallerRingsAfterTheLastCallsEnd();
    void deviceCaps();
    // Qt Test runs results once for each row that results_data adds.
    void results_data();
    void results();
    void providerStartFailure();
    void callInfoOfIncomingCall();
};

void TestTelephonyService::notificationsWaitForTheEventLoop() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    QCOMPARE(f.line->ring(u"13800138000"_qs, 1), QString());
    // Nothing is delivered from inside the operation that caused it.
    QVERIFY(f.notices.isEmpty());
    // Runs the event loop until the count is reached or the wait times out; the queued notices
    // arrive during it.
    QTRY_COMPARE(f.notices.size(), 3);
    QCOMPARE(f.kinds(), kOneCall);
    QCOMPARE(f.notices[0].line, f.hLine);
    QVERIFY(f.notices[0].call != 0);
    // A ring belongs to the line, so its notice carries no call handle, while offered and caller
    // name the same call.
    QCOMPARE(f.notices[1].line, f.hLine);
    QCOMPARE(f.notices[2].call, f.notices[0].call);
    QCOMPARE(f.notices[2].caller.number, u"13800138000"_qs);
    QCOMPARE(f.deepest, 1);
}

void TestTelephonyService::ringsCoalesce() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    // The first ring gives the usual three notices. The repeats below come from the same number,
    // so they add rings but no new call.
    f.line->ring(u"1"_qs, 1);
    QTRY_COMPARE(f.notices.size(), 3);
    // A modem repeating RING faster than the program takes them never fills the queue.
    for (int i = 0; i < 1000; ++i)
        f.line->ring(u"1"_qs, 1);
    // Read before the event loop runs again: the 1000 rings wait as one notice, which brings the
    // total from 3 to 4.
    QCOMPARE(f.service.pendingNotifications(), 1);
    QTRY_COMPARE(f.notices.size(), 4);
    QCOMPARE(f.notices.last().kind, u"ring"_qs);
    // Without ring reports requested, no ring event at all.
    f.service.setStatusMessages(f.hLine, 0);
    f.line->ring(u"1"_qs, 1);
    QCOMPARE(f.service.pendingNotifications(), 0);
}

// Notices already queued for a line must not reach the listener once the line is closed.
void TestTelephonyService::closedLineDiscardsNotifications() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    f.line->ring(u"1"_qs, 1);
    QVERIFY(f.service.pendingNotifications() > 0);
    QCOMPARE(f.service.closeLine(f.hLine), 0);
    // Waits a fixed time, because a retrying check on an empty list would pass at once and miss a
    // late delivery.
    QTest::qWait(20);
    QVERIFY(f.notices.isEmpty());
    f.service.shutdown();
    QVERIFY(!f.service.started());
    QCOMPARE(f.service.closeLine(f.hLine), LINEERR_INVALLINEHANDLE);
}

// Another caller while a call still rings ends that call and is a call of its own, whose ring
// comes after the end of the last one even while that call's ring still waits in the queue:
// the line manager's ring timer of the new call must not be stopped by the old call's end.
void TestTelephonyService::nextCallerRingsAfterTheLastCallsEnd() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    QCOMPARE(f.line->ring(u"02111112222"_qs, 1), QString());
    QCOMPARE(f.line->ring(u"02133334444"_qs, 1), QString());
    // Both rings happen before the loop runs, so seven notices are queued: 0 to 2 for the first
    // call, 3 for its end, 4 to 6 for the second call.
    QTRY_COMPARE(f.notices.size(), 7);
    QCOMPARE(f.kinds(), kOneCall + QStringList{u"state"_qs} + kOneCall);
    QCOMPARE(f.notices[3].state, LINECALLSTATE_IDLE);
    QCOMPARE(f.notices[3].call, f.notices[0].call); // the first call ended
    QVERIFY(f.notices[4].call != f.notices[0].call);
    QCOMPARE(f.notices[6].call, f.notices[4].call);
    QCOMPARE(f.notices[6].caller.number, u"02133334444"_qs);
}

void TestTelephonyService::deviceCaps() {
    Fixture f(2);
    QCOMPARE(f.service.deviceCount(), 2);
    const DeviceCaps caps = f.service.deviceCaps(1);
    QVERIFY(caps.ok);
    QCOMPARE(caps.lineName, u"Velmora 模拟线路 2"_qs);
    QCOMPARE(caps.mediaModes, LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE);
    QVERIFY(!f.service.deviceCaps(2).ok);
    QVERIFY(!f.service.deviceCaps(-1).ok);
}

// The number in "which" selects the case in results, so rows and cases must be changed together.
void TestTelephonyService::results_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<qint32>("result");
    QTest::newRow("open without media mode") << 0 << LINEERR_INVALMEDIAMODE;
    QTest::newRow("open with an unknown media mode") << 1 << LINEERR_INVALMEDIAMODE;
    QTest::newRow("open twice") << 2 << LINEERR_ALLOCATED;
    QTest::newRow("drop no call") << 3 << LINEERR_INVALCALLHANDLE;
    QTest::newRow("deallocate call still ringing") << 4 << LINEERR_INVALCALLSTATE;
    QTest::newRow("start twice") << 5 << LINEERR_REINIT;
    QTest::newRow("dial with a second command in it") << 6 << LINEERR_INVALADDRESS;
    QTest::newRow("status messages the device cannot give") << 7 << LINEERR_INVALLINESTATE;
    QTest::newRow("open bad device") << 8 << LINEERR_BADDEVICEID;
}

// Each row gets a new service that is started but has no open line; the cases that need one call
// open first.
void TestTelephonyService::results() {
    QFETCH(int, which);
    QFETCH(qint32, result);
    Fixture f;
    HLine other = 0;
    qint32 got = 0;
    switch (which) {
    case 0:
        got = f.service.openLine(0, 0, &other);
        break;
    case 1:
        got = f.service.openLine(0, 0x10000, &other);
        break;
    case 2:
        f.open();
        got = f.service.openLine(0, 4, &other);
        break;
    case 3:
        got = f.service.dropCall(0);
        break;
    case 4: {
        f.open();
        f.line->ring(u"1"_qs, 1);
        // The call handle is known only once the offered notice has been delivered.
        QTRY_COMPARE(f.notices.size(), 3);
        got = f.service.deallocateCall(f.notices[0].call);
        break;
    }
    case 5:
        got = f.service.start(&f);
        break;
    case 6: {
        f.open();
        HCall call = 0;
        got = f.service.makeCall(f.hLine, &call, "5551234;ATZ");
        // A refused number must leave the caller's handle at 0.
        QCOMPARE(call, 0u);
        break;
    }
    case 7:
        f.open();
        got = f.service.setStatusMessages(f.hLine, LINEDEVSTATE_RINGING | LINEDEVSTATE_CONNECTED);
        break;
    case 8:
        got = f.service.openLine(5, 4, &other);
        break;
    }
    QCOMPARE(got, result);
}

void TestTelephonyService::providerStartFailure() {
    auto provider = std::make_unique<FakeProvider>();
    // Set while the test still holds the provider; after the move this pointer is null.
    provider->startResult = LINEERR_NODEVICE;
    TelephonyService service(std::move(provider));
    // Serves only as a listener here. Its own service is a separate one and plays no part in the
    // checks.
    Fixture listener;
    QCOMPARE(service.start(&listener), LINEERR_NODEVICE);
    QVERIFY(!service.started());
    HLine line = 0;
    QCOMPARE(service.openLine(0, LINEMEDIAMODE_INTERACTIVEVOICE, &line), LINEERR_UNINITIALIZED);
}

// Follows one call handle through its life: ringing, dropped, idle, deallocated, and then refused
// as invalid.
void TestTelephonyService::callInfoOfIncomingCall() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    f.line->ring(u"01062345678"_qs, 1);
    QTRY_COMPARE(f.notices.size(), 3);
    const HCall call = f.notices[2].call;
    QCOMPARE(f.notices[2].line, f.hLine);
    QCOMPARE(f.notices[2].caller.flags, LINECALLPARTYID_ADDRESS);
    QCOMPARE(f.notices[2].caller.number, u"01062345678"_qs);
    QVERIFY(f.service.hasCall(call));
    // Dropping makes it idle; only then can it be deallocated.
    QCOMPARE(f.service.dropCall(call), 0);
    // The idle state arrives as a notice, so the test waits for it before deallocating. A call
    // that still rings is refused with LINEERR_INVALCALLSTATE, as results checks.
    QTRY_COMPARE(f.kinds().count(u"state"_qs), 1);
    QCOMPARE(f.notices.last().state, LINECALLSTATE_IDLE);
    QCOMPARE(f.service.deallocateCall(call), 0);
    QVERIFY(!f.service.hasCall(call));
    QCOMPARE(f.service.dropCall(call), LINEERR_INVALCALLHANDLE);
}

// Runs on QCoreApplication, which supplies the event loop without needing a display.
QTEST_GUILESS_MAIN(TestTelephonyService)
#include "test_telephonyservice.moc"

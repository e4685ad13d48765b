#include "TelephonyTestSupport.h"

#include "telephony/SimulatedProvider.h"
#include "telephony/TelephonyService.h"

#include <QtTest>

using namespace Tapi;

namespace {

struct Notice {
    quint32 device;
    quint32 message;
    quintptr instance;
    quintptr param1;
};

// A service with one open line whose notifications are recorded.
struct Fixture {
    SimulatedProvider* line = nullptr;
    TelephonyService service;
    HLineApp app = 0;
    HLine hLine = 0;
    quint32 devices = 0;
    QList<Notice> notices;
    int depth = 0;
    int deepest = 0;

    explicit Fixture(int lines = 1) : service(makeProvider(lines)) {
        service.lineInitialize(
            &app, nullptr,
            [this](quint32 dev, quint32 msg, quintptr inst, quintptr p1, quintptr, quintptr) {
                ++depth;
                deepest = qMax(deepest, depth);
                notices.append({dev, msg, inst, p1});
                --depth;
            },
            "Velmora", &devices);
    }
    std::unique_ptr<TelephonyProvider> makeProvider(int lines) {
        auto p = std::make_unique<SimulatedProvider>(lines);
        line = p.get();
        return p;
    }
    qint32 open(quint32 device = 0, quint32 media = LINEMEDIAMODE_INTERACTIVEVOICE) {
        const qint32 r = service.lineOpen(app, device, &hLine, 0x20002, 0, 77, 6, media, nullptr);
        if (r == 0)
            service.lineSetStatusMessages(hLine, LINEDEVSTATE_RINGING, 0);
        return r;
    }
    QList<quint32> messages() const {
        QList<quint32> out;
        for (const Notice& n : notices)
            out << n.message;
        return out;
    }
};

} // namespace

class TestTelephonyService : public QObject {
    Q_OBJECT
private slots:
    void notificationsWaitForTheEventLoop();
    void ringsCoalesce();
    void closedLineDiscardsNotifications();
    void nextCallerRingsAfterTheLastCallsEnd();
    void devCaps();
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
    QTRY_COMPARE(f.notices.size(), 4);
    QCOMPARE(f.messages(),
             (QList<quint32>{LINE_APPNEWCALL, LINE_CALLSTATE, LINE_LINEDEVSTATE, LINE_CALLINFO}));
    QCOMPARE(f.notices[1].param1, quintptr(LINECALLSTATE_OFFERING));
    QCOMPARE(f.notices[2].device, f.hLine);
    QCOMPARE(f.notices[2].instance, quintptr(77));
    QCOMPARE(f.notices[3].param1, quintptr(LINECALLINFOSTATE_CALLERID));
    QCOMPARE(f.deepest, 1);
}

void TestTelephonyService::ringsCoalesce() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    f.line->ring(u"1"_qs, 1);
    QTRY_COMPARE(f.notices.size(), 4);
    // A modem repeating RING faster than the program takes them never fills the queue.
    for (int i = 0; i < 1000; ++i)
        f.line->ring(u"1"_qs, 1);
    QCOMPARE(f.service.pendingNotifications(), 1);
    QTRY_COMPARE(f.notices.size(), 5);
    QCOMPARE(f.notices.last().message, LINE_LINEDEVSTATE);
    // Without ring reports requested, no ring notification at all.
    f.service.lineSetStatusMessages(f.hLine, 0, 0);
    f.line->ring(u"1"_qs, 1);
    QCOMPARE(f.service.pendingNotifications(), 0);
}

void TestTelephonyService::closedLineDiscardsNotifications() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    f.line->ring(u"1"_qs, 1);
    QVERIFY(f.service.pendingNotifications() > 0);
    QCOMPARE(f.service.lineClose(f.hLine), 0);
    QTest::qWait(20);
    QVERIFY(f.notices.isEmpty());
    QCOMPARE(f.service.lineShutdown(f.app), 0);
    QCOMPARE(f.service.lineShutdown(f.app), LINEERR_INVALAPPHANDLE);
}

// Another caller while a call still rings ends that call and is a call of its own, whose ring
// comes after the end of the last one even while that call's ring still waits in the queue:
// the line manager's ring timer of the new call must not be stopped by the old call's end.
void TestTelephonyService::nextCallerRingsAfterTheLastCallsEnd() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    QCOMPARE(f.line->ring(u"02111112222"_qs, 1), QString());
    QCOMPARE(f.line->ring(u"02133334444"_qs, 1), QString());
    const QList<quint32> oneCall{LINE_APPNEWCALL, LINE_CALLSTATE, LINE_LINEDEVSTATE, LINE_CALLINFO};
    QTRY_COMPARE(f.notices.size(), 9);
    QCOMPARE(f.messages(), oneCall + QList<quint32>{LINE_CALLSTATE} + oneCall);
    QCOMPARE(f.notices[4].param1, quintptr(LINECALLSTATE_IDLE));
    QCOMPARE(f.notices[4].device, f.notices[1].device); // the first call ended
    QVERIFY(f.notices[6].device != f.notices[1].device);
    LineCallInfo info;
    QCOMPARE(f.service.lineGetCallInfo(f.notices[8].device, &info), 0);
    QCOMPARE(info.callerId(), u"02133334444"_qs);
}

void TestTelephonyService::devCaps() {
    Fixture f(2);
    QCOMPARE(f.devices, 2u);
    LineDevCaps caps;
    QCOMPARE(f.service.lineGetDevCaps(f.app, 1, 0x20002, 0, &caps), 0);
    QCOMPARE(caps.lineName(), u"Velmora 模拟线路 2"_qs);
    QCOMPARE(caps.dwMediaModes(), LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE);
    QCOMPARE(caps.dwTotalSize(), 2241u);
    LineDevCaps small(100);
    QCOMPARE(f.service.lineGetDevCaps(f.app, 0, 0x20002, 0, &small), LINEERR_STRUCTURETOOSMALL);
    quint32 version = 0;
    LineExtensionId ext;
    QCOMPARE(f.service.lineNegotiateAPIVersion(f.app, 0, 0x10003, 0x30000, &version, &ext), 0);
    QCOMPARE(version, kHighestApiVersion);
    QCOMPARE(f.service.lineNegotiateAPIVersion(f.app, 0, 0x30000, 0x40000, &version, &ext),
             LINEERR_INCOMPATIBLEAPIVERSION);
    QCOMPARE(f.service.lineNegotiateAPIVersion(f.app, 2, 0x10003, 0x30000, &version, &ext),
             LINEERR_BADDEVICEID);
}

void TestTelephonyService::results_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<qint32>("result");
    QTest::newRow("open without media mode") << 0 << LINEERR_INVALMEDIAMODE;
    QTest::newRow("open bad privileges") << 1 << LINEERR_INVALPRIVSELECT;
    QTest::newRow("open twice") << 2 << LINEERR_ALLOCATED;
    QTest::newRow("drop no call") << 3 << LINEERR_INVALCALLHANDLE;
    QTest::newRow("deallocate call still ringing") << 4 << LINEERR_INVALCALLSTATE;
    QTest::newRow("initialize twice") << 5 << LINEERR_REINIT;
    QTest::newRow("dial with a second command in it") << 6 << LINEERR_INVALADDRESS;
    QTest::newRow("status messages the device cannot give") << 7 << LINEERR_INVALLINESTATE;
    QTest::newRow("open bad device") << 8 << LINEERR_BADDEVICEID;
}

void TestTelephonyService::results() {
    QFETCH(int, which);
    QFETCH(qint32, result);
    Fixture f;
    HLine other = 0;
    qint32 got = 0;
    switch (which) {
    case 0:
        got = f.service.lineOpen(f.app, 0, &other, 0x20002, 0, 0, 6, 0, nullptr);
        break;
    case 1:
        got = f.service.lineOpen(f.app, 0, &other, 0x20002, 0, 0, 0x40, 4, nullptr);
        break;
    case 2:
        f.open();
        got = f.service.lineOpen(f.app, 0, &other, 0x20002, 0, 0, 6, 4, nullptr);
        break;
    case 3:
        got = f.service.lineDrop(0, nullptr, 0);
        break;
    case 4: {
        f.open();
        f.line->ring(u"1"_qs, 1);
        QTRY_COMPARE(f.notices.size(), 4);
        got = f.service.lineDeallocateCall(static_cast<HCall>(f.notices[1].device));
        break;
    }
    case 5: {
        HLineApp again = 0;
        quint32 n = 0;
        got = f.service.lineInitialize(
            &again, nullptr, [](quint32, quint32, quintptr, quintptr, quintptr, quintptr) {}, "Velmora", &n);
        break;
    }
    case 6: {
        f.open();
        HCall call = 0;
        got = f.service.lineMakeCall(f.hLine, &call, "5551234;ATZ", 0, nullptr);
        QCOMPARE(call, 0u);
        break;
    }
    case 7:
        f.open();
        got = f.service.lineSetStatusMessages(f.hLine, LINEDEVSTATE_RINGING | LINEDEVSTATE_CONNECTED, 0);
        break;
    case 8:
        got = f.service.lineOpen(f.app, 5, &other, 0x20002, 0, 0, 6, 4, nullptr);
        break;
    }
    QCOMPARE(got, result);
}

void TestTelephonyService::providerStartFailure() {
    auto provider = std::make_unique<FakeProvider>();
    provider->startResult = LINEERR_NODEVICE;
    TelephonyService service(std::move(provider));
    HLineApp app = 0;
    quint32 n = 0;
    QCOMPARE(
        service.lineInitialize(
            &app, nullptr, [](quint32, quint32, quintptr, quintptr, quintptr, quintptr) {}, "Velmora", &n),
        LINEERR_NODEVICE);
    QCOMPARE(app, 0u);
}

void TestTelephonyService::callInfoOfIncomingCall() {
    Fixture f;
    QCOMPARE(f.open(), 0);
    f.line->ring(u"01062345678"_qs, 1);
    QTRY_COMPARE(f.notices.size(), 4);
    const HCall call = f.notices[3].device;
    LineCallInfo info;
    QCOMPARE(f.service.lineGetCallInfo(call, &info), 0);
    QCOMPARE(info.hLine(), f.hLine);
    QCOMPARE(info.dwCallerIDFlags(), LINECALLPARTYID_ADDRESS);
    QCOMPARE(info.callerId(), u"01062345678"_qs);
    QCOMPARE(info.dwCallerIDSize(), 12u); // with its terminating zero
    LineCallInfo small(200);
    QCOMPARE(f.service.lineGetCallInfo(call, &small), LINEERR_STRUCTURETOOSMALL);
    // Dropping makes it idle; only then can it be deallocated.
    QVERIFY(f.service.lineDrop(call, nullptr, 0) > 0);
    QTRY_VERIFY(f.messages().count(LINE_CALLSTATE) == 2);
    QCOMPARE(f.notices.last().param1, quintptr(LINECALLSTATE_IDLE));
    QCOMPARE(f.service.lineDeallocateCall(call), 0);
    QCOMPARE(f.service.lineGetCallInfo(call, &info), LINEERR_INVALCALLHANDLE);
}

QTEST_GUILESS_MAIN(TestTelephonyService)
#include "test_telephonyservice.moc"

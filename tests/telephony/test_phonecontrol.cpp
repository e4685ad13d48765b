/*
 * Drives the phone subcommands of the command-line program against a simulated line in the same
 * process. A command runs on a thread of its own and sends its request over a local socket to the
 * control server, which acts on the line from the test thread's event loop; the effects are then
 * read from the host's call list and the line's slot. The request format is also tested alone, by
 * encoding and decoding without a socket. Exit codes tell the outcomes apart: 0 done, 1 wrong
 * usage or refused by the line, 3 no program to talk to.
 */
#include "TelephonyTestSupport.h"

#include "core/Settings.h"
#include "cli/PhoneCommands.h"
#include "support/ScriptedDialogs.h"
#include "telephony/LineManager.h"
#include "telephony/PhoneControl.h"
#include "telephony/PhoneControlServer.h"
#include "telephony/SimulatedProvider.h"
#include "telephony/TelephonyService.h"

#include <QtTest>
#include <future>

using namespace Tapi;

namespace {

// The code starts at -1, which none of the tests expects, so a result that was never filled in
// can't pass for success.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// velmora-cli phone ... as the command-line program runs it: blocking, on its own thread, while
// this thread's event loop serves the program's side.
Result phone(const QStringList& args) {
    auto future = std::async(std::launch::async, [args] {
        Result r;
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.code = runPhoneCommand(args, out, err);
        return r;
    });
    // The wait must keep the event loop turning: the server lives on this thread, so a plain get()
    // would block it while the command waits for its answer, and neither would finish.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return future.get();
}

// The running program: the simulated line opened through the line manager, with its control.
struct Program {
    // The order of the members matters. make() writes this pointer while service is being built,
    // so it has to be declared before service, or its own initializer would set it back to null;
    // control comes last because it needs the pointer filled.
    SimulatedProvider* line = nullptr;
    TelephonyService service;
    RecordingHost host;
    LineManager lines;
    PhoneControlServer control;

    Program() : service(make()), lines(service, host), control(*line) {
        // Settings left by an earlier test are gone before the lines are reset and started. The
        // media mode is then set by hand on slot 0, after the reset and before the line is opened.
        QFile::remove(Settings().fileName());
        lines.ResetLines();
        lines.StartTelephony();
        lines.slot(0).mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
        lines.OpenLine();
    }
    // Ownership goes to the service with the return; line only observes, and is usable as long as
    // the service keeps the provider.
    std::unique_ptr<TelephonyProvider> make() {
        auto p = std::make_unique<SimulatedProvider>();
        line = p.get();
        return p;
    }
};

} // namespace

class TestPhoneControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The runtime folder is the user's own, as the desktop session makes it.
        QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void requests_data();
    void requests();
    void refusedRequests_data();
    void refusedRequests();
    void ringHangupDialled();
    void usageErrors_data();
    void usageErrors();
    void noRunningProgram();
    void staleSocketTakenOver();
};

void TestPhoneControl::requests_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("rings");
    using K = PhoneControl::Request::Kind;
    QTest::newRow("ring") << int(K::Ring) << u"13800138000"_qs << 3;
    // The number holds a line feed, the very character that ends a request, so encode has to write
    // it in another form and decode has to bring it back unchanged.
    QTest::newRow("ring with blanks and controls") << int(K::Ring) << u"12 3\r\n4\u001b"_qs << 1;
    QTest::newRow("silent") << int(K::Withheld) << QString() << 2;
    QTest::newRow("hangup") << int(K::Hangup) << QString() << 1;
    QTest::newRow("dialled") << int(K::Dialled) << QString() << 1;
}

void TestPhoneControl::requests() {
    QFETCH(int, kind);
    QFETCH(QString, number);
    QFETCH(int, rings);
    const PhoneControl::Request request{PhoneControl::Request::Kind(kind), number, rings};
    const QByteArray line = PhoneControl::encode(request);
    // One line feed, at the end, is what marks where a request stops; a second one would split it
    // in two.
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.endsWith('\n'));
    const auto back = PhoneControl::decode(line);
    QVERIFY(back);
    QCOMPARE(int(back->kind), kind);
    QCOMPARE(back->number, number);
    // Rings mean something only for these two kinds; for the others the value is not compared.
    if (request.kind == PhoneControl::Request::Kind::Ring ||
        request.kind == PhoneControl::Request::Kind::Withheld)
        QCOMPARE(back->rings, rings);
}

void TestPhoneControl::refusedRequests_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("ring without rings") << QByteArray("ring 123\n");
    QTest::newRow("no rings") << QByteArray("ring 123 0\n");
    // The refused counts sit at both edges: 0 in the row above and 101 here.
    QTest::newRow("too many rings") << QByteArray("ring 123 101\n");
    QTest::newRow("unknown") << QByteArray("answer\n");
    QTest::newRow("hangup with words") << QByteArray("hangup now\n");
    // Apart from its 608 bytes this is a well-formed request with one ring, so the length alone
    // gets it refused.
    QTest::newRow("too long") << QByteArray("ring ") + QByteArray(600, '1') + " 1\n";
}

void TestPhoneControl::refusedRequests() {
    QFETCH(QByteArray, line);
    QVERIFY(!PhoneControl::decode(line));
}

void TestPhoneControl::ringHangupDialled() {
    ScriptedDialogs dialogs;
    Program program;
    QVERIFY(program.control.listen(PhoneControl::socketPath()));

    Result r = phone({u"ring"_qs, u"13800138000"_qs, u"--rings"_qs, u"2"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    // The command can return before the call has reached the list, so the list is polled.
    QTRY_COMPARE(program.host.entries(), QStringList{u"L-13800138000"_qs});

    r = phone({u"hangup"_qs});
    QCOMPARE(r.code, 0);
    // The handle must be back to 0 before the next command, which expects to find no call to hang
    // up.
    QTRY_COMPARE(program.lines.slot(0).hCall, 0u);
    QCOMPARE(program.host.events.last(), u"reset"_qs);

    r = phone({u"hangup"_qs});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(), u"模拟线路上没有通话"_qs);

    // Control characters from the command line never reach the call list.
    r = phone({u"ring"_qs, u"555\r\nL-1 1:00:00"_qs});
    QCOMPARE(r.code, 0);
    QTRY_COMPARE(program.host.entries().size(), 2);
    // Carriage return and line feed are dropped and the rest is joined into one entry; kept, they
    // would make "L-1 1:00:00" look like a call of its own. The request format does not do this,
    // as requests() shows it preserves them.
    QCOMPARE(program.host.entries().last(), u"L-555L-1 1:00:00"_qs);
    phone({u"hangup"_qs});
    QTRY_COMPARE(program.lines.slot(0).hCall, 0u);

    r = phone({u"silent"_qs});
    QCOMPARE(r.code, 0);
    QTRY_COMPARE(program.host.entries().size(), 3);
    QCOMPARE(program.host.entries().last(), u"L-UNKNOWN"_qs);
    phone({u"hangup"_qs});
    QTRY_COMPARE(program.lines.slot(0).hCall, 0u);

    HCall call = 0;
    // The call is placed directly through the service, as the program itself would dial, and 0
    // means it was accepted. The command then prints the dialled string unaltered, comma included.
    QCOMPARE(program.service.makeCall(program.lines.slot(0).hLine, &call, "62124,0105551234"), 0);
    r = phone({u"dialled"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"62124,0105551234\n"_qs);
    // A call in progress: no incoming one.
    r = phone({u"ring"_qs, u"1"_qs});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(), u"模拟线路正在拨号"_qs);
}

void TestPhoneControl::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("ring without number") << QStringList{u"ring"_qs};
    QTest::newRow("rings zero") << QStringList{u"ring"_qs, u"1"_qs, u"--rings"_qs, u"0"_qs};
    QTest::newRow("rings not a number") << QStringList{u"silent"_qs, u"--rings"_qs, u"x"_qs};
    QTest::newRow("unknown") << QStringList{u"answer"_qs};
    QTest::newRow("hangup with more") << QStringList{u"hangup"_qs, u"now"_qs};
}

void TestPhoneControl::usageErrors() {
    QFETCH(QStringList, args);
    const Result r = phone(args);
    // No Program runs here, so code 1 and not 3 shows that the arguments are checked before a
    // connection is tried.
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(u"用法"_qs));
    QVERIFY(r.out.isEmpty());
}

void TestPhoneControl::noRunningProgram() {
    // With no socket file there is nothing to connect to; the message names the option that starts
    // the program with a simulated line.
    QFile::remove(PhoneControl::socketPath());
    const Result r = phone({u"ring"_qs, u"1"_qs});
    QCOMPARE(r.code, 3);
    QVERIFY(r.err.contains(u"--phone simulated"_qs));
}

void TestPhoneControl::staleSocketTakenOver() {
    ScriptedDialogs dialogs;
    {
        // The inner block ends both programs before the leftover file is made, so nobody is
        // listening at the path by then.
        Program first;
        QVERIFY(first.control.listen(PhoneControl::socketPath()));
        Program second;
        QVERIFY(!second.control.listen(PhoneControl::socketPath())); // the running one keeps it
    }
    // A socket file left behind by a program that is gone.
    QFile stale(PhoneControl::socketPath());
    // A plain file is enough to play the leftover: the path is taken, but no one answers there.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    Program third;
    QVERIFY(third.control.listen(PhoneControl::socketPath()));
    // Listening alone could succeed without being reachable; an answered command proves that the
    // third program really serves the path.
    QCOMPARE(phone({u"dialled"_qs}).code, 0);
}

QTEST_MAIN(TestPhoneControl)
#include "test_phonecontrol.moc"

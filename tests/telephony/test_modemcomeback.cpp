#include "support/ModemEmulator.h"

#include "telephony/ModemDevice.h"
#include "telephony/ModemProblem.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/TelephonyService.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Tapi;

namespace {

// Answers beat their timeouts however busy the machine is; a lost port is tried again soon.
ModemDevice::Timing timing() {
    ModemDevice::Timing t;
    t.probeAttempt = 10000;
    t.command = 10000;
    t.reset = 10000;
    t.initAttempt = 10000;
    t.initAttempts = 3;
    t.reopen = 100;
    return t;
}

struct NoListener : LineListener {
    void callOffered(HLine, HCall) override {}
    void callStateChanged(HLine, HCall, quint32, quint32) override {}
    void callerIdentified(HLine, HCall, const CallerId&, const QDateTime&) override {}
    void lineRinging(HLine) override {}
};

QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(1).toString();
    return out;
}

// The serial provider over one emulated U.S. Robotics modem at a path of the test's own, with a
// folder of its own standing for /dev/serial/by-id; the line open and the modem ready.
struct Rig {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ttyUSB0"_qs);
    const QString byId = dir.filePath(u"by-id"_qs);
    ModemEmulator modem{path, ModemEmulator::usRobotics()};
    SerialModemProvider* provider = nullptr;
    std::unique_ptr<TelephonyService> service;
    NoListener listener;
    HLine line = 0;

    Rig() {
        QDir().mkpath(byId);
        SerialModemProvider::Options options;
        options.systemPorts = false;
        options.explicitPorts = {path};
        options.byIdFolder = byId;
        options.timing = timing();
        auto p = std::make_unique<SerialModemProvider>(options);
        provider = p.get();
        service = std::make_unique<TelephonyService>(std::move(p));
        service->start(&listener);
    }
    ModemDevice& device() { return *provider->device(0); }
    bool openReady() {
        return service->openLine(0, LINEMEDIAMODE_INTERACTIVEVOICE, &line) == 0 &&
               QTest::qWaitFor([&] { return device().state() == ModemDevice::State::Ready; }, 10000);
    }
    // The system's by-id name of the port: name leads to the path, and only it.
    void nameById(const QString& name) const {
        for (const QString& old : QDir(byId).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            QFile::remove(QDir(byId).filePath(old));
        if (!name.isEmpty())
            QFile::link(path, QDir(byId).filePath(name));
    }
};

QStringList captured;
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qstrcmp(context.category, "velmora.modem") == 0)
        captured << (type == QtDebugMsg ? u"debug: "_qs : u"warning: "_qs) + text;
}

} // namespace

// A modem unplugged and plugged in again: what comes back at its port, the notices the user gets,
// and what goes to standard error.
class TestModemComeBack : public QObject {
    Q_OBJECT
private slots:
    void anotherDeviceAtThePathIsLeftAlone_data();
    void anotherDeviceAtThePathIsLeftAlone();
    void theSameModemBackIsSaidOnce();
    void lossIsNoDebugLineUnlessAsked();
};

void TestModemComeBack::anotherDeviceAtThePathIsLeftAlone_data() {
    QTest::addColumn<bool>("byId");
    QTest::addColumn<QList<QByteArray>>("asked"); // what the other device is sent
    // Without a by-id name, the identification answer tells: the other device is asked who it is
    // and nothing more.
    QTest::newRow("identification answer") << false << QList<QByteArray>{"AT", "ATI3"};
    // A by-id name tells without a word sent.
    QTest::newRow("by-id name") << true << QList<QByteArray>{};
}

void TestModemComeBack::anotherDeviceAtThePathIsLeftAlone() {
    QFETCH(bool, byId);
    QFETCH(QList<QByteArray>, asked);
    Rig rig;
    if (byId)
        rig.nameById(u"usb-USRobotics_USR5637-if00"_qs);
    QVERIFY(rig.openReady());
    QSignalSpy problems(rig.service.get(), &TelephonyService::deviceProblemChanged);
    QSignalSpy back(rig.service.get(), &TelephonyService::deviceWorksAgain);

    rig.modem.unplug();
    rig.nameById(QString());
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Absent);
    // Another device takes the path (a USB serial adapter, another program's terminal).
    if (byId)
        rig.nameById(u"usb-Prolific_USB-Serial_Controller-if00"_qs);
    ModemEmulator other(rig.path, ModemEmulator::rockwell());
    QTRY_COMPARE(texts(problems),
                 (QStringList{ModemProblem::lostText(rig.path), ModemProblem::otherDeviceText(rig.path)}));
    QCOMPARE(rig.device().state(), ModemDevice::State::Absent);
    // Left alone while it stays, and said once.
    QTest::qWait(500);
    QCOMPARE(other.commands(), asked);
    QCOMPARE(problems.size(), 2);

    // The modem comes back in its place: set up again, and said once to work again.
    other.unplug();
    rig.nameById(QString());
    QTest::qWait(150);
    rig.modem.clearCommands();
    if (byId)
        rig.nameById(u"usb-USRobotics_USR5637-if00"_qs);
    rig.modem.plugIn();
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
    QVERIFY(rig.modem.commands().contains("ATZ"));
    QVERIFY(rig.modem.commands().contains("AT+VCID=1"));
    QCOMPARE(texts(problems).last(), QString());
    QTRY_COMPARE(back.size(), 1);
    QCOMPARE(back[0][1].toString(), ModemProblem::backText(rig.path));
    QCOMPARE(other.commands(), asked);
}

// Each loss is said once and each return once, however often the modem comes and goes.
void TestModemComeBack::theSameModemBackIsSaidOnce() {
    Rig rig;
    QVERIFY(rig.openReady());
    QSignalSpy problems(rig.service.get(), &TelephonyService::deviceProblemChanged);
    QSignalSpy back(rig.service.get(), &TelephonyService::deviceWorksAgain);
    for (int round = 1; round <= 2; ++round) {
        rig.modem.unplug();
        QTRY_COMPARE(rig.device().state(), ModemDevice::State::Absent);
        QTest::qWait(300); // several attempts to open the missing port
        rig.modem.clearCommands();
        rig.modem.plugIn();
        QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
        QTRY_COMPARE(back.size(), round);
        QCOMPARE(problems.size(), 2 * round);
        QCOMPARE(texts(problems).mid(2 * (round - 1)),
                 (QStringList{ModemProblem::lostText(rig.path), QString()}));
        // Known for the same modem before its set-up: asked who it is, then reset.
        QCOMPARE(rig.modem.commands().mid(0, 3), (QList<QByteArray>{"AT", "ATI3", "ATZ"}));
    }
}

// The port's loss is a debug line, shown only when asked for; the problem the user reads is the
// one warning.
void TestModemComeBack::lossIsNoDebugLineUnlessAsked() {
    for (const bool asked : {false, true}) {
        Rig rig;
        QVERIFY(rig.openReady());
        QLoggingCategory::setFilterRules(asked ? u"velmora.modem.debug=true"_qs : QString());
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        rig.modem.unplug();
        QTRY_COMPARE(rig.device().state(), ModemDevice::State::Absent);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        const QString warning = u"warning: "_qs + ModemProblem::lostText(rig.path);
        if (asked)
            QVERIFY2(captured.contains(u"debug: ttyUSB0 lost"_qs), qPrintable(captured.join(u'\n')));
        else
            QCOMPARE(captured, QStringList{warning});
        QVERIFY(captured.contains(warning));
    }
}

QTEST_GUILESS_MAIN(TestModemComeBack)
#include "test_modemcomeback.moc"

/*
 * Runs the telephony service over a serial provider whose ports are emulated modems and checks
 * what a program using them gets to see. Commands travel from the service through the provider's
 * devices to an emulator, which records them. Answers, rings and caller-ID lines come back as
 * listener calls, collected as notices, or as signals with texts for the user. Most tests build a
 * Rig, wait until the modem is ready and then play one scenario; the last two build a Program with
 * a LineManager on top and read saved settings. Everything runs on the event loop, so results are
 * mostly awaited with the QTRY macros.
 */
#include "support/ModemEmulator.h"

#include "TelephonyTestSupport.h"
#include "core/Settings.h"
#include "telephony/LineManager.h"
#include "telephony/ModemDevice.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/TelephonyService.h"
#include "telephony/TelephonySettings.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tapi;

// Lets a Dialect travel through a test table with addColumn() and QFETCH. It has to stand at
// global scope and before the first use as a column type.
Q_DECLARE_METATYPE(ModemEmulator::Dialect)

namespace {

// For a modem that answers: no test waits out a command, and the answer beats its timeout
// however busy the machine is. Only the pause before a lost port is tried again is short.
ModemDevice::Timing answeringTiming() {
    // All times are in milliseconds. Ten seconds is longer than the five for which QTRY macros
    // wait by default, so a modem that wrongly gets no answer makes a test fail instead of passing
    // slowly through a timeout.
    ModemDevice::Timing t;
    t.probeAttempt = 10000;
    t.command = 10000;
    t.reset = 10000;
    t.initAttempt = 10000;
    t.initAttempts = 3;
    t.reopen = 150;
    return t;
}

// For a modem that keeps silent, whose every command is waited out.
ModemDevice::Timing silentTiming() {
    // Three tries of 150 ms end well inside the five seconds of a QTRY macro; with the ten-second
    // values above, a silent modem would outlast the tests that wait for it to be given up.
    ModemDevice::Timing t;
    t.probeAttempt = 150;
    t.command = 400;
    t.reset = 400;
    t.initAttempt = 150;
    t.initAttempts = 3;
    t.reopen = 150;
    return t;
}

// The service's events as records: the call (or line) they are about, what they say, and two
// parameters (a call's state and disconnect mode; a ring's device state).
enum Message : quint32 { kNewCall = 1, kCallState, kRing, kCallerId };

// What device means depends on the message: a line handle for kRing, a call handle for the others.
// Code that looks for a call therefore has to check the message first.
struct Notice {
    quint32 device;
    quint32 message;
    quintptr param1;
    quintptr param2;
};

// The telephony service over a serial provider whose only ports are the emulators'.
struct Rig : LineListener {
    // Members are destroyed from the bottom up, so the order here matters: the service with its
    // provider goes first, then the emulators it talked to, and last the folder that holds their
    // links.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<ModemEmulator>> modems;
    // Borrowed: the service owns the provider, and this pointer is good for as long as the service
    // lives.
    SerialModemProvider* provider = nullptr;
    std::unique_ptr<TelephonyService> service;
    HLine line = 0;
    QList<Notice> notices;
    QHash<HCall, CallerId> callers;
    QHash<HCall, HLine> linesOfCalls;

    explicit Rig(const QList<ModemEmulator::Dialect>& dialects, const QByteArray& init = QByteArray(),
                 ModemDevice::Timing timing = answeringTiming()) {
        SerialModemProvider::Options options;
        // Keeps the real serial ports of the machine out of the test, so device i is the emulator
        // modems[i] and nothing else is ever asked.
        options.systemPorts = false;
        options.initString = init;
        options.timing = timing;
        for (int i = 0; i < dialects.size(); ++i) {
            // The link is named modem0, modem1 and so on. The last part of the path becomes the
            // port's name, which the tests expect in the device captions.
            modems.push_back(
                std::make_unique<ModemEmulator>(dir.filePath(u"modem%1"_qs.arg(i)), dialects[i]));
            options.explicitPorts << modems.back()->linkPath();
        }
        auto p = std::make_unique<SerialModemProvider>(options);
        // Taken before the move, after which p is empty.
        provider = p.get();
        service = std::make_unique<TelephonyService>(std::move(p));
        service->start(this);
    }
    // A call offered is a new call in the offering state.
    void callOffered(HLine l, HCall call) override {
        linesOfCalls.insert(call, l);
        // One offered call makes two notices, and kNewCall comes first. Tests that compare the
        // whole list count on this pair.
        notices.append({call, kNewCall, 0, 0});
        notices.append({call, kCallState, LINECALLSTATE_OFFERING, 0});
    }
    void callStateChanged(HLine, HCall call, quint32 state, quint32 mode) override {
        notices.append({call, kCallState, state, mode});
    }
    void callerIdentified(HLine l, HCall call, const CallerId& caller, const QDateTime&) override {
        linesOfCalls.insert(call, l);
        callers.insert(call, caller);
        notices.append({call, kCallerId, 0, 0});
    }
    void lineRinging(HLine l) override { notices.append({l, kRing, LINEDEVSTATE_RINGING, 0}); }
    ModemEmulator& modem(int i = 0) { return *modems[static_cast<size_t>(i)]; }
    ModemDevice& device(int i = 0) { return *provider->device(i); }
    bool probed(int i = 0) { return device(i).probed(); }
    qint32 open(int i = 0) {
        const qint32 r = service->openLine(i, LINEMEDIAMODE_INTERACTIVEVOICE, &line);
        // Ring messages are asked for on the new line, since the tests count them through
        // lineRinging(). A failed open leaves the line alone and its code goes back to the caller.
        if (r == 0)
            service->setStatusMessages(line, LINEDEVSTATE_RINGING);
        return r;
    }
    // Opens device 0 once its probe is over and waits until the modem is ready.
    bool openReady() {
        // The probe comes first because a modem that was never identified is asked for its name
        // and classes while it is being opened. With the probe over and the record cleared,
        // commands() holds just the sequence that makes the modem ready.
        service->probeDevices();
        if (!QTest::qWaitFor([&] { return probed(); }, 5000))
            return false;
        modem().clearCommands();
        if (open() != 0)
            return false;
        return QTest::qWaitFor([&] { return device().state() == ModemDevice::State::Ready; }, 5000);
    }
    // The states of all calls in the order they were told, not of one call, so a test with two
    // calls sees them mixed.
    QList<quint32> callStates() const {
        QList<quint32> out;
        for (const Notice& n : notices)
            if (n.message == kCallState)
                out << static_cast<quint32>(n.param1);
        return out;
    }
    // The default of 0 fits kNewCall and kCallerId, which are stored with param1 = 0. For
    // kCallState and kRing the wanted state must be given: count(kCallState) alone looks for state
    // 0.
    int count(quint32 message, quintptr param1 = 0) const {
        int n = 0;
        for (const Notice& x : notices)
            n += x.message == message && x.param1 == param1;
        return n;
    }
    // Searches backwards and skips rings, whose device is a line and not a call. Gives 0 when no
    // call has been told of yet.
    HCall lastCall() const {
        for (auto it = notices.crbegin(); it != notices.crend(); ++it)
            if (it->message == kCallState || it->message == kCallerId)
                return it->device;
        return 0;
    }
};

const quint32 kVoice = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE;

QByteArray sdmf(const QByteArray& number) {
    QByteArray msg("\x04", 1);
    // Eight digits of date and time come before the number, so ten digits of number make a length
    // byte of 18.
    const QByteArray payload = "03211405" + number;
    msg.append(static_cast<char>(payload.size()));
    msg.append(payload);
    quint8 sum = 0;
    for (char c : msg)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    msg.append(static_cast<char>(static_cast<quint8>(0x100 - sum)));
    return msg.toHex().toUpper();
}

QByteArray mdmf(const QByteArray& number, const QByteArray& name) {
    QByteArray payload;
    // Three parameters follow one another: 0x01 with the date, 0x02 with the number and 0x07 with
    // the name. For "02161234567" and "LI SI" they take 10, 13 and 7 bytes, so the message's
    // length byte is 30.
    payload += QByteArray("\x01\x08", 2) + "03211405";
    payload += QByteArray("\x02", 1) + QByteArray(1, static_cast<char>(number.size())) + number;
    payload += QByteArray("\x07", 1) + QByteArray(1, static_cast<char>(name.size())) + name;
    QByteArray msg("\x80", 1);
    msg.append(static_cast<char>(payload.size()));
    msg.append(payload);
    quint8 sum = 0;
    for (char c : msg)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    msg.append(static_cast<char>(static_cast<quint8>(0x100 - sum)));
    // Left in lower case, unlike sdmf(), so the rows that use both helpers cover both spellings of
    // the hex digits.
    return msg.toHex();
}

// Runs f as the user "nobody" when the test runs as root: root opens any port, whatever its mode
// or exclusive hold.
template <typename F> auto unprivileged(F f) {
    const passwd* nobody = getpwnam("nobody");
    const bool root = geteuid() == 0 && nobody;
    if (root) {
        // The group has to change first: once the user ID is given up, the process may no longer
        // change its group. The way back runs in the opposite order for the same reason.
        setegid(nobody->pw_gid);
        seteuid(nobody->pw_uid);
    }
    // The result is kept in a variable so that the old identity is restored before returning. Just
    // the effective IDs were changed; the real user ID is still root, which is what allows the way
    // back.
    auto result = f();
    if (root) {
        seteuid(0);
        setegid(0);
    }
    return result;
}

QStringList texts(const QSignalSpy& spy) {
    // Both problem signals carry their text as the second argument, so the same helper reads
    // either spy.
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(1).toString();
    return out;
}

QStringList captured;
// Qt takes a plain function as message handler, which can't carry state of its own, hence the list
// outside it. While it is installed, messages are stored and not printed.
void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    captured << text;
}

} // namespace

class TestModemProvider : public QObject {
    Q_OBJECT
private slots:
    void probe_data();
    void probe();
    void silentPortsNeverHoldUpTheCaps();
    void deviceOrder();
    void onlyModemLookingPortsAreUsed();
    void builtInSerialLineAskedBrieflyAndAskedAgain();
    void initSequence_data();
    void initSequence();
    void openBeforeTheProbeIdentifiesDuringInit();
    void openFailures();
    void portsThatCannotBeOpened_data();
    void portsThatCannotBeOpened();
    void silentModemSaidOnceAndRetried();
    void unplugSaidOnce();
    void noCallerIdCommandSaid();
    void dialFailuresSaid();
    void savedDeviceFoundWhereverItIs();
    void savedDeviceWaitedForUntilPluggedIn();
    void incoming_data();
    void incoming();
    void outgoing_data();
    void outgoing();
    void cancelWhileDialling();
    void unplugAndComeBack();
    void floodsStayBounded();
    void dialStringNeverLogged();
};

// A modem that answers is shown by its own name with the port in brackets. A silent port keeps the
// bare port name and ends up with no media modes, which marks it as unusable.
void TestModemProvider::probe_data() {
    QTest::addColumn<ModemEmulator::Dialect>("dialect");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("modes");
    const quint32 all = kVoice | LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_G3FAX;
    QTest::newRow("usr") << ModemEmulator::usRobotics() << false << u"U.S. Robotics 56K Voice EXT (modem0)"_qs
                         << all;
    QTest::newRow("rockwell: ATI0, AT#CLS")
        << ModemEmulator::rockwell() << false << u"56000 (modem0)"_qs << all;
    QTest::newRow("lucent") << ModemEmulator::lucent() << false << u"LT V.92 Data+Fax Modem (modem0)"_qs
                            << all;
    QTest::newRow("data only") << ModemEmulator::dataOnly() << false << u"Generic 56K Data Modem (modem0)"_qs
                               << (LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_G3FAX);
    QTest::newRow("silent port") << ModemEmulator::usRobotics() << true << u"modem0"_qs << 0u;
}

void TestModemProvider::probe() {
    QFETCH(ModemEmulator::Dialect, dialect);
    QFETCH(bool, silent);
    QFETCH(QString, name);
    QFETCH(quint32, modes);
    Rig rig({dialect}, QByteArray(), silent ? silentTiming() : answeringTiming());
    rig.modem().setSilent(silent);
    // Created before anything is asked, so that a signal sent too early would be counted as well.
    QSignalSpy changed(rig.service.get(), &TelephonyService::devicesChanged);
    QCOMPARE(rig.service->deviceCount(), 1);
    // Before the modem has answered: its port's name, taken for voice.
    DeviceCaps caps = rig.service->deviceCaps(0);
    QVERIFY(caps.ok);
    QCOMPARE(caps.lineName, u"modem0"_qs);
    // Until the probe is over a port counts as a voice modem, so that it can be chosen and opened
    // at once. The probe may take this back.
    QCOMPARE(caps.mediaModes, kVoice);
    // Nobody asked yet: the port is left alone.
    QTest::qWait(100);
    QVERIFY(rig.modem().commands().isEmpty());
    rig.service->probeDevices();
    // The end of the probe is announced once, also when the port stayed silent.
    QTRY_COMPARE(changed.size(), 1);
    caps = rig.service->deviceCaps(0);
    QVERIFY(caps.ok);
    QCOMPARE(caps.lineName, name);
    QCOMPARE(caps.mediaModes, modes);
    QCOMPARE(rig.device().state(), ModemDevice::State::Closed); // the probe gave the port back
}

void TestModemProvider::silentPortsNeverHoldUpTheCaps() {
    const auto usr = ModemEmulator::usRobotics();
    Rig rig({usr, usr, usr, usr}, QByteArray(), ModemDevice::Timing{});
    // The probes run side by side: every port is asked before any probe has given up (one after
    // the other, a port would be asked only once the one before it had been waited out).
    bool askedLate = false;
    for (int i = 0; i < 4; ++i) {
        rig.modem(i).setSilent(true);
        // The check runs at a port's first command and looks whether any probe has already ended
        // by then. Later commands, the repeated tries, say nothing about the order and are
        // skipped.
        connect(&rig.modem(i), &ModemEmulator::commandReceived, this, [&rig, &askedLate, i] {
            if (rig.modem(i).commands().size() == 1)
                askedLate = askedLate || rig.probed(0) || rig.probed(1) || rig.probed(2) || rig.probed(3);
        });
    }
    rig.service->probeDevices();
    for (int i = 0; i < 4; ++i) {
        // Asked right after probeDevices(), with no event loop in between: the answer has to come
        // from what is known so far and must not wait for a modem.
        const DeviceCaps caps = rig.service->deviceCaps(i);
        QVERIFY(caps.ok);
        QCOMPARE(caps.lineName, u"modem%1"_qs.arg(i));
    }
    // Runs with the default timing, not a shortened one, so this also limits how long silent ports
    // may take in real use.
    QTRY_VERIFY_WITH_TIMEOUT(rig.probed(0) && rig.probed(1) && rig.probed(2) && rig.probed(3), 10000);
    QVERIFY(!askedLate);
}

void TestModemProvider::deviceOrder() {
    using Port = SerialModemProvider::PortEntry;
    const QList<Port> system{{u"/dev/ttyS1"_qs, u"ttyS1"_qs},
                             {u"/dev/ttyACM0"_qs, u"ttyACM0"_qs},
                             {u"/dev/ttyS0"_qs, u"ttyS0"_qs}};
    // Ports named by the user come first, in the given order and without repeats; the system's
    // ports follow, ttyACM before ttyS. ttyS1 is in both lists and keeps its place from the first,
    // ahead of ttyACM0.
    const auto ordered =
        SerialModemProvider::orderPorts({u"/tmp/x/modem"_qs, u"/dev/ttyS1"_qs, u"/tmp/x/modem"_qs}, system);
    QStringList paths;
    for (const Port& p : ordered)
        paths << p.path;
    QCOMPARE(paths,
             (QStringList{u"/tmp/x/modem"_qs, u"/dev/ttyS1"_qs, u"/dev/ttyACM0"_qs, u"/dev/ttyS0"_qs}));
    QCOMPARE(ordered[0].name, u"modem"_qs);
    QVERIFY(SerialModemProvider::validInitString(u"AT+GCI=B5"_qs));
    // A carriage return would end the command and send the rest as a second one. The next string
    // is refused because it doesn't begin with AT.
    QVERIFY(!SerialModemProvider::validInitString(u"AT+GCI=B5\rATH1"_qs));
    QVERIFY(!SerialModemProvider::validInitString(u"+GCI=26"_qs));
}

void TestModemProvider::onlyModemLookingPortsAreUsed() {
    QVERIFY(SerialModemProvider::looksLikeModemPort(u"ttyACM0"_qs, false));
    QVERIFY(SerialModemProvider::looksLikeModemPort(u"ttyUSB3"_qs, false));
    QVERIFY(SerialModemProvider::looksLikeModemPort(u"ttyS0"_qs, false));
    QVERIFY(SerialModemProvider::looksLikeModemPort(u"rfcomm0"_qs, true)); // any USB port
    QVERIFY(!SerialModemProvider::looksLikeModemPort(u"ttyAMA0"_qs, false));
    QVERIFY(!SerialModemProvider::looksLikeModemPort(u"rfcomm0"_qs, false));
    QVERIFY(!SerialModemProvider::looksLikeModemPort(u"ttyGS0"_qs, false));
    // The IDs are written as four lower-case hex digits, so 0x572 becomes 0572. A maker equal to
    // the description is named once, and without any text the IDs stand alone.
    QCOMPARE(SerialModemProvider::usbInfo(u"USB Modem"_qs, u"Conexant"_qs, 0x572, 0x1340),
             u"USB Modem, Conexant, USB 0572:1340"_qs);
    QCOMPARE(SerialModemProvider::usbInfo(u"Conexant"_qs, u"Conexant"_qs, 0x572, 0x1340),
             u"Conexant, USB 0572:1340"_qs);
    QCOMPARE(SerialModemProvider::usbInfo(QString(), QString(), 0x67b, 0x2303), u"USB 067b:2303"_qs);
    // The USB description is shown with the port's name, before and after the probe.
    Rig rig({ModemEmulator::usRobotics()});
    // Set by hand, as an emulated terminal has no USB description of its own.
    rig.device().setUsbInfo(u"USB Modem, USB 0572:1340"_qs);
    QCOMPARE(rig.service->deviceCaps(0).lineName, u"modem0, USB Modem, USB 0572:1340"_qs);
    QVERIFY(!rig.provider->deviceCaps(0).probed);
    rig.service->probeDevices();
    QTRY_VERIFY(rig.probed());
    QVERIFY(rig.provider->deviceCaps(0).probed);
    QCOMPARE(rig.provider->deviceCaps(0).lineName,
             u"U.S. Robotics 56K Voice EXT (modem0, USB Modem, USB 0572:1340)"_qs);
}

void TestModemProvider::builtInSerialLineAskedBrieflyAndAskedAgain() {
    // Any other port would be waited for a minute, three times over.
    ModemDevice::Timing timing = answeringTiming();
    // Long enough that the test can pass only if a built-in line uses its own short wait:
    // QTRY_VERIFY gives up after five seconds.
    timing.probeAttempt = 60000;
    Rig rig({ModemEmulator::usRobotics()}, QByteArray(), timing);
    rig.device().setBuiltInSerialLine(true);
    rig.modem().setSilent(true);
    rig.service->probeDevices();
    QTRY_VERIFY(rig.probed()); // one "AT", 300 ms
    // A single try, where other ports get several. A second AT in the record would mean that the
    // usual attempts were made.
    QCOMPARE(rig.modem().commands(), QList<QByteArray>{"AT"});
    QCOMPARE(rig.provider->deviceCaps(0).mediaModes, 0u);
    // Asked again on request, now that it answers.
    rig.modem().setSilent(false);
    rig.service->reprobeDevices();
    // The old result is dropped at once, not when the new answer arrives, so the wait below can't
    // succeed on the first probe's outcome.
    QVERIFY(!rig.provider->deviceCaps(0).probed);
    QTRY_VERIFY(rig.probed());
    QVERIFY(rig.provider->deviceCaps(0).mediaModes & kVoice);
}

void TestModemProvider::initSequence_data() {
    QTest::addColumn<ModemEmulator::Dialect>("dialect");
    QTest::addColumn<QByteArray>("init");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("country"); // empty: no line set-up
    using L = QList<QByteArray>;
    // The order is fixed: AT until the modem answers, ATZ to reset it, ATE0V1Q0 for no echo and
    // results in words, then country set-up, the user's own string and last the caller-ID command.
    // This modem accepts AT+VCID=1, so no other is tried.
    QTest::newRow("usr") << ModemEmulator::usRobotics() << QByteArray("AT+GCI=B5")
                         << L{"AT", "ATZ", "ATE0V1Q0", "AT+GCI=B5", "AT+VCID=1"} << QString();
    QTest::newRow("silicon labs in China: country, detection before the first ring")
        << ModemEmulator::siliconLabs() << QByteArray()
        << L{"AT", "ATZ", "ATE0V1Q0", "AT+GCI=26", "AT+VCDT=1", "AT+VCID=1"} << u"26"_qs;
    // A refused AT+VCDT=1 must not stop the sequence. The user's string comes after the country
    // set-up, so where both set the same thing the user's value is the one that stays.
    QTest::newRow("china, no detection type, user init after the set-up")
        << ModemEmulator::rockwell() << QByteArray("ATS0=0")
        << L{"AT", "ATZ", "ATE0V1Q0", "AT+GCI=26", "AT+VCDT=1", "ATS0=0", "AT+VCID=1", "AT#CID=1"}
        << u"26"_qs;
    QTest::newRow("usa: country only") << ModemEmulator::usRobotics() << QByteArray()
                                       << L{"AT", "ATZ", "ATE0V1Q0", "AT+GCI=B5", "AT+VCID=1"} << u"B5"_qs;
    QTest::newRow("rockwell refuses AT+VCID=1")
        << ModemEmulator::rockwell() << QByteArray() << L{"AT", "ATZ", "ATE0V1Q0", "AT+VCID=1", "AT#CID=1"}
        << QString();
    // Caller-ID commands are tried one after another until the modem accepts one, here the fourth.
    // The list ends there, though a fifth command, AT#CC1, exists.
    QTest::newRow("lucent") << ModemEmulator::lucent() << QByteArray("AT+GCI=26")
                            << L{"AT",        "ATZ",      "ATE0V1Q0",  "AT+GCI=26",
                                 "AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT*ID1"}
                            << QString();
}

void TestModemProvider::initSequence() {
    QFETCH(ModemEmulator::Dialect, dialect);
    QFETCH(QByteArray, init);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, country);
    Rig rig({dialect}, init);
    if (!country.isEmpty())
        rig.device().setLineSetup(SerialModemProvider::lineSetupFor(country));
    QVERIFY(rig.openReady());
    // The whole list is compared, so a command too many, a repeated one or a changed order fails
    // just like a missing one.
    QCOMPARE(rig.modem().commands(), commands);
}

void TestModemProvider::openBeforeTheProbeIdentifiesDuringInit() {
    Rig rig({ModemEmulator::usRobotics()});
    QSignalSpy changed(rig.service.get(), &TelephonyService::devicesChanged);
    QCOMPARE(rig.open(), 0); // before the event loop has started the probe
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
    // The two questions of the probe, ATI3 and AT+FCLASS=?, are asked within the set-up, after the
    // echo is off and before caller ID is turned on.
    QCOMPARE(rig.modem().commands(),
             (QList<QByteArray>{"AT", "ATZ", "ATE0V1Q0", "ATI3", "AT+FCLASS=?", "AT+VCID=1"}));
    // Identified once: the set-up has done the probe's work, so the devices are not announced a
    // second time.
    QCOMPARE(changed.size(), 1);
    QVERIFY(rig.probed());
}

void TestModemProvider::openFailures() {
    Rig rig({ModemEmulator::dataOnly(), ModemEmulator::usRobotics()});
    rig.service->probeDevices();
    // The wait is needed because an unprobed port counts as a voice modem, and opening it would
    // not be refused yet.
    QTRY_VERIFY(rig.probed(0) && rig.probed(1));
    // A modem without voice is not opened for voice.
    QCOMPARE(rig.open(0), LINEERR_INVALMEDIAMODE);
}

void TestModemProvider::portsThatCannotBeOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("unplugged") << u"unplugged"_qs;
    QTest::newRow("mode 000") << u"permission"_qs;
    QTest::newRow("held exclusively") << u"busy"_qs;
}

void TestModemProvider::portsThatCannotBeOpened() {
    QFETCH(QString, kind);
    Rig rig({ModemEmulator::usRobotics()});
    QSignalSpy problems(rig.service.get(), &TelephonyService::deviceProblemChanged);
    ModemEmulator& modem = rig.modem();
    const QString terminal = modem.terminalPath();
    const QByteArray terminalName = QFile::encodeName(terminal);
    const QString path = modem.linkPath();
    // Remembers mode and owner of the terminal, so that they can be put back once the failure has
    // been seen.
    struct stat before {};
    QCOMPARE(::stat(terminalName.constData(), &before), 0);
    // Only the port itself keeps the user out, not the test's own folder.
    QVERIFY(QFile::setPermissions(rig.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    if (kind == u"unplugged") {
        modem.unplug();
        // The link has to go too, so that the path itself is missing and the open fails with "not
        // found".
        QFile::remove(path);
    } else if (kind == u"permission") {
        // As Debian's serial ports are: group dialout (a container's terminals may belong to root).
        if (const group* dialout = getgrnam("dialout"); dialout && geteuid() == 0)
            QCOMPARE(::chown(terminalName.constData(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
        QCOMPARE(::chmod(terminalName.constData(), 0), 0);
    } else {
        // Read and write for everybody leaves the exclusive hold as the one reason why the port
        // can't be opened.
        QCOMPARE(::chmod(terminalName.constData(), 0666), 0);
        modem.holdExclusively(true);
    }
    // The line is open for the program: the modem is tried again, as after an unplug.
    QCOMPARE(unprivileged([&] { return rig.open(); }), 0);
    // Checked without waiting: the first attempt is made inside openLine(), while the process
    // still runs as the unprivileged user, and its failure is known when the call returns.
    QCOMPARE(rig.device().state(), ModemDevice::State::Absent);
    QCOMPARE(problems.size(), 1);
    const QString text = texts(problems).first();
    // The service keeps the current problem, so a window opened later can ask for the same text
    // that the signal carried.
    QCOMPARE(rig.service->deviceProblemText(0), text);
    if (kind == u"unplugged") {
        QCOMPARE(text,
                 u"找不到Modem端口 %1，请检查Modem是否已插好。Modem插好后Velmora会自动连接。"_qs.arg(path));
    } else if (kind == u"permission") {
        // Read from the terminal instead of assumed, since the group differs from system to system
        // and the advice must name the right one. Advising a user to join root's group would be
        // wrong, hence the check below.
        const QString group = QFileInfo(terminal).group();
        QVERIFY(!group.isEmpty() && group != u"root");
        QVERIFY2(text.startsWith(u"无法打开Modem端口 %1：当前用户没有读写这个端口的权限。"_qs.arg(path)),
                 qPrintable(text));
        QVERIFY2(text.contains(u"这个端口属于用户组“%1”"_qs.arg(group)), qPrintable(text));
        QVERIFY2(text.contains(u"sudo usermod -aG %1 "_qs.arg(group)), qPrintable(text));
        QVERIFY2(text.endsWith(u"然后注销并重新登录。"_qs), qPrintable(text));
    } else {
        QCOMPARE(text, u"无法打开Modem端口 %1：端口正被另一个程序占用（例如 ModemManager）。"
                       "请关闭该程序或让它不再使用这个Modem，Velmora会自动重试。"_qs.arg(path));
    }

    // Retried without saying it again, and working once the port can be had.
    if (geteuid() != 0 || kind == u"unplugged") {
        // With a pause of 150 ms between attempts this covers about two more of them. When the
        // test runs as root it is left out for the other two kinds: the retries come from the
        // event loop, after unprivileged() has restored root, and root would get the port.
        QTest::qWait(400);
        QCOMPARE(problems.size(), 1);
    }
    if (kind == u"unplugged") {
        // A new terminal. The old one is gone and its number may be another program's by now
        // (a test running beside this one): it is left alone.
        modem.plugIn();
    } else {
        // The mask keeps the permission bits and drops the file type, which st_mode also holds.
        QCOMPARE(::chmod(terminalName.constData(), before.st_mode & 07777), 0);
        if (geteuid() == 0)
            QCOMPARE(::chown(terminalName.constData(), before.st_uid, before.st_gid), 0);
    }
    modem.holdExclusively(false);
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
    // An empty text is how the end of a problem is announced, and from then on the service has
    // none to report.
    QCOMPARE(texts(problems).last(), QString());
    QCOMPARE(rig.service->deviceProblemText(0), QString());
}

void TestModemProvider::silentModemSaidOnceAndRetried() {
    Rig rig({ModemEmulator::usRobotics()}, QByteArray(), silentTiming());
    QSignalSpy problems(rig.service.get(), &TelephonyService::deviceProblemChanged);
    rig.modem().setSilent(true);
    // Opening succeeds although nobody answers: the line belongs to the program from now on, and
    // the modem is looked for in the background.
    QCOMPARE(rig.open(), 0);
    QTRY_COMPARE(problems.size(), 1);
    QCOMPARE(texts(problems).first(),
             u"端口 %1 上的Modem没有应答，请检查Modem的电源和连线。Velmora会自动重试。"_qs.arg(
                 rig.modem().linkPath()));
    // Several more rounds of asking: still said once.
    QTRY_VERIFY(rig.modem().commands().count("AT") >= 6);
    // initAttempts is 3, so six ATs are more than one round, and the later rounds must not repeat
    // the text.
    QCOMPARE(problems.size(), 1);
    rig.modem().setSilent(false);
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
    QCOMPARE(texts(problems), (QStringList{texts(problems).first(), QString()}));
}

void TestModemProvider::unplugSaidOnce() {
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    // Created once the modem is ready, so the list holds nothing from the time before the
    // unplugging.
    QSignalSpy problems(rig.service.get(), &TelephonyService::deviceProblemChanged);
    rig.modem().unplug();
    QFile::remove(rig.modem().linkPath());
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Absent);
    QTest::qWait(500); // several attempts to open the missing port
    // A modem lost in use gets its own wording. The failed attempts to reopen it would each lead
    // to the "not found" text, but must not replace or repeat what was said.
    QCOMPARE(texts(problems),
             QStringList{u"端口 %1 上的Modem已断开。Modem重新插好后Velmora会自动连接。"_qs.arg(
                 rig.modem().linkPath())});
    rig.modem().plugIn();
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
    QCOMPARE(texts(problems).last(), QString());
}

void TestModemProvider::noCallerIdCommandSaid() {
    Rig rig({ModemEmulator::noCallerId()});
    // Has to exist before openReady(), because the text comes during the set-up.
    QSignalSpy problems(rig.service.get(), &TelephonyService::deviceProblemChanged);
    QVERIFY(rig.openReady()); // dialling still works
    QCOMPARE(
        texts(problems),
        QStringList{
            u"端口 %1 上的Modem不接受任何打开来电显示的命令，这台Modem无法显示来电号码（拨号仍可使用）。"_qs
                .arg(rig.modem().linkPath())});
    // All five known commands must have been tried before the modem is declared unable to show
    // numbers.
    for (const QByteArray command : {"AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT*ID1", "AT#CC1"})
        QVERIFY(rig.modem().commands().contains(command));
}

void TestModemProvider::dialFailuresSaid() {
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    QSignalSpy said(rig.service.get(), &TelephonyService::callProblem);
    const QString path = rig.modem().linkPath();
    // The modem refuses the dial command.
    rig.modem().dialAnswers.enqueue("ERROR");
    HCall call = 0;
    // Returns 0 because the command has been accepted for sending. The modem's refusal comes
    // later, through the signal.
    QVERIFY(rig.service->makeCall(rig.line, &call, "0105551234") == 0);
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(texts(said).last(), u"无法通过端口 %1 上的Modem拨号：Modem拒绝了拨号命令。"_qs.arg(path));
    // A failed call still occupies the line: it has to be dropped, become idle and be released
    // before another one can be made.
    QVERIFY(rig.service->dropCall(call) == 0);
    QTRY_COMPARE(rig.count(kCallState, LINECALLSTATE_IDLE), 1);
    rig.service->deallocateCall(call);
    // Characters no modem dials.
    QCOMPARE(rig.service->makeCall(rig.line, &call, "0105551234;ATH1"), LINEERR_INVALADDRESS);
    QCOMPARE(texts(said).last(), u"无法通过端口 %1 上的Modem拨号：号码中有Modem不能拨的字符。"_qs.arg(path));
    // The modem is gone: each attempt is said.
    rig.modem().unplug();
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Absent);
    for (int attempt = 0; attempt < 2; ++attempt)
        QCOMPARE(rig.service->makeCall(rig.line, &call, "0105551234"), LINEERR_RESOURCEUNAVAIL);
    // One refused command, one bad address and two attempts without a modem make four. Unlike the
    // state of a device, which is said once, each failed call gets its text, as the user is
    // waiting for an answer.
    QCOMPARE(said.size(), 4);
    QCOMPARE(texts(said).last(), u"无法通过端口 %1 上的Modem拨号：Modem未连接。"_qs.arg(path));
}

void TestModemProvider::incoming_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<quint32>>("order"); // messages after the new-call notice
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("number");
    using L = QList<QByteArray>;
    using M = QList<quint32>;
    // The usual order when the caller's number is sent between the first and the second ring: the
    // call is offered, rings, gets its number and rings again.
    const M fsk{kCallState, kRing, kCallerId, kRing};
    QTest::newRow("formatted") << L{"RING",         "DATE = 0321", "TIME = 1405", "NMBR = 13800138000",
                                    "NAME = ZHANG", "RING"}
                               << fsk << LINECALLPARTYID_ADDRESS << u"13800138000"_qs;
    QTest::newRow("formatted, no blanks") << L{"RING", "DATE=0321", "TIME=1405", "NMBR=01062345678", "RING"}
                                          << fsk << LINECALLPARTYID_ADDRESS << u"01062345678"_qs;
    QTest::newRow("raw single message") << L{"RING", "MESG = " + sdmf("6175551234"), "RING"} << fsk
                                        << LINECALLPARTYID_ADDRESS << u"6175551234"_qs;
    QTest::newRow("raw multiple message")
        << L{"RING", "MESG=" + mdmf("02161234567", "LI SI"), "RING"} << fsk
        << (LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME) << u"02161234567"_qs;
    QTest::newRow("dtmf before the first ring")
        << L{"NMBR = 01062345678", "RING", "RING"} << M{kCallState, kCallerId, kRing, kRing}
        << LINECALLPARTYID_ADDRESS << u"01062345678"_qs;
    // A number that arrives ahead of the first ring already creates the call, so the caller is
    // known before any ring is told.
    const M beforeRing{kCallState, kCallerId, kRing, kRing};
    // After the CIDM mark a line of bare digits, with no NMBR in front, is the number.
    QTest::newRow("dtmf digits after the modem's CIDM mark")
        << L{"CIDM", "01062345678", "RING", "RING"} << beforeRing << LINECALLPARTYID_ADDRESS
        << u"01062345678"_qs;
    // The letter in front and the one at the end frame the number and must not show up in it. This
    // row has no CIDM mark, so the frame alone identifies the line.
    QTest::newRow("dtmf with start and end codes")
        << L{"A13912345678C", "RING", "RING"} << beforeRing << LINECALLPARTYID_ADDRESS << u"13912345678"_qs;
    QTest::newRow("dtmf D start code, # end code") << L{"CIDM", "D02161234567#", "RING", "RING"} << beforeRing
                                                   << LINECALLPARTYID_ADDRESS << u"02161234567"_qs;
    // A code in place of a number: B10 gives a blocked caller and an empty number, not the digits
    // 10.
    QTest::newRow("dtmf withheld number")
        << L{"CIDM", "B10", "RING", "RING"} << beforeRing << LINECALLPARTYID_BLOCKED << QString();
    QTest::newRow("CIDM mark, then formatted fields")
        << L{"RING", "CIDM", "DATE=0321", "NMBR=075512345678", "RING"} << fsk << LINECALLPARTYID_ADDRESS
        << u"075512345678"_qs;
    QTest::newRow("private") << L{"RING", "DATE = 0321", "NMBR = P", "RING"} << fsk << LINECALLPARTYID_BLOCKED
                             << QString();
    QTest::newRow("out of area") << L{"RING", "NMBR = O", "RING"} << fsk << LINECALLPARTYID_OUTOFAREA
                                 << QString();
    QByteArray bad = sdmf("6175551234");
    // Changes the last hex digit, which is part of the checksum. The call must still be offered
    // and ring, just without a caller ID; flags of 0 tell the test to expect none.
    bad[bad.size() - 1] = bad.back() == '0' ? '1' : '0';
    QTest::newRow("raw message, checksum wrong")
        << L{"RING", "MESG = " + bad, "RING"} << M{kCallState, kRing, kRing} << 0u << QString();
}

void TestModemProvider::incoming() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<quint32>, order);
    QFETCH(quint32, flags);
    QFETCH(QString, number);
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    int rings = 0;
    for (const QByteArray& line : lines) {
        rig.modem().sendLine(line);
        // The lines are spread over the rings, as a modem sends them: what follows a ring is sent
        // once the program has told of it (a ring still untold stands for any further ones).
        rings += line == "RING";
        QTRY_COMPARE(rig.count(kRing, LINEDEVSTATE_RINGING), rings);
    }
    // One more than listed, for the kNewCall notice that is checked by itself. Comparing the size
    // first also makes the indexing below valid.
    QTRY_COMPARE(rig.notices.size(), order.size() + 1);
    QCOMPARE(rig.notices[0].message, kNewCall);
    QList<quint32> messages;
    for (qsizetype i = 1; i < rig.notices.size(); ++i)
        messages << rig.notices[i].message;
    QCOMPARE(messages, order);
    QCOMPARE(rig.notices[1].param1, quintptr(LINECALLSTATE_OFFERING));
    const HCall call = rig.notices[1].device;
    QVERIFY(rig.service->hasCall(call));
    const CallerId caller = rig.callers.value(call);
    if (flags != 0) {
        QCOMPARE(rig.linesOfCalls.value(call), rig.line);
        // The name flag is left out on both sides, because the "formatted" row sends a name but
        // lists only the address flag.
        QCOMPARE(caller.flags & ~LINECALLPARTYID_NAME, flags & ~LINECALLPARTYID_NAME);
    }
    QCOMPARE(caller.number, number);
}

void TestModemProvider::outgoing_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<quint32>("mode");
    // Tells whether dropping the call has to send ATH0. After BUSY, NO CARRIER or NO DIAL TONE the
    // modem has hung up by itself, and a further command would be pointless.
    QTest::addColumn<bool>("hangsUp");
    QTest::newRow("ok") << QByteArray("OK") << LINECALLSTATE_CONNECTED << 0u << true;
    QTest::newRow("busy") << QByteArray("BUSY") << LINECALLSTATE_DISCONNECTED << LINEDISCONNECTMODE_BUSY
                          << false;
    QTest::newRow("no carrier") << QByteArray("NO CARRIER") << LINECALLSTATE_DISCONNECTED
                                << LINEDISCONNECTMODE_NORMAL << false;
    QTest::newRow("no dial tone") << QByteArray("NO DIAL TONE") << LINECALLSTATE_DISCONNECTED
                                  << LINEDISCONNECTMODE_NODIALTONE << false;
}

void TestModemProvider::outgoing() {
    QFETCH(QByteArray, answer);
    QFETCH(quint32, state);
    QFETCH(quint32, mode);
    QFETCH(bool, hangsUp);
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    rig.modem().clearCommands();
    rig.modem().dialAnswers.enqueue(answer);
    HCall call = 0;
    QVERIFY(rig.service->makeCall(rig.line, &call, "62124,,0105551234") == 0);
    QVERIFY(call != 0);
    QTRY_VERIFY(rig.callStates().contains(state));
    // The trailing semicolon brings the modem back to command mode after dialling, so it answers
    // OK without waiting for a carrier. That is why OK counts as connected here.
    QCOMPARE(rig.modem().commands(), QList<QByteArray>{"ATDT62124,,0105551234;"});
    const Notice last = rig.notices.last();
    QCOMPARE(last.device, call);
    QCOMPARE(quint32(last.param2), mode);
    // A second call while this one is on is refused.
    HCall second = 0;
    // A modem has one line, and a finished call holds it until it is dropped: the refusal is
    // expected in the rows that ended as disconnected too.
    QCOMPARE(rig.service->makeCall(rig.line, &second, "123"), LINEERR_CALLUNAVAIL);
    QVERIFY(rig.service->dropCall(call) == 0);
    QTRY_COMPARE(rig.callStates().value(rig.callStates().size() - 1), LINECALLSTATE_IDLE);
    // Checked without waiting, so the hang-up must have reached the modem by the time the idle
    // state is told.
    QCOMPARE(rig.modem().commands().contains("ATH0"), hangsUp);
    QVERIFY(!rig.modem().offHook());
    QCOMPARE(rig.service->deallocateCall(call), 0);
}

void TestModemProvider::cancelWhileDialling() {
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    // An empty answer makes the emulator stay silent after the dial command, so the call is still
    // being set up when it is dropped.
    rig.modem().dialAnswers.enqueue(QByteArray()); // keeps dialling
    HCall call = 0;
    QVERIFY(rig.service->makeCall(rig.line, &call, "0105551234") == 0);
    QTRY_VERIFY(rig.modem().offHook());
    QVERIFY(rig.service->dropCall(call) == 0);
    // The list is compared as a whole: a cancelled call goes straight to idle, with no connected
    // or disconnected state before it.
    QTRY_COMPARE(rig.callStates(), QList<quint32>{LINECALLSTATE_IDLE});
    QCOMPARE(rig.modem().commands().last(), QByteArray("ATH0"));
}

void TestModemProvider::unplugAndComeBack() {
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    rig.modem().sendLine("RING");
    QTRY_COMPARE(rig.count(kCallState, LINECALLSTATE_OFFERING), 1);
    const HCall call = rig.lastCall();
    rig.modem().unplug();
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Absent);
    // The call can't go on without its modem, but it isn't removed either. The program is told
    // that it ended and still has to drop and release it, as with any other call.
    QTRY_COMPARE(rig.count(kCallState, LINECALLSTATE_DISCONNECTED), 1);
    QVERIFY(rig.service->dropCall(call) == 0);
    QTRY_COMPARE(rig.count(kCallState, LINECALLSTATE_IDLE), 1);
    rig.service->deallocateCall(call);

    // Cleared while the modem is away, so that the positions checked below count from its return.
    rig.modem().clearCommands();
    rig.modem().plugIn();
    QTRY_COMPARE(rig.device().state(), ModemDevice::State::Ready);
    // Asked who it is (the same modem), then reset and set up again.
    QCOMPARE(rig.modem().commands().mid(1, 2), (QList<QByteArray>{"ATI3", "ATZ"}));
    rig.modem().sendLine("RING");
    QTRY_COMPARE(rig.count(kCallState, LINECALLSTATE_OFFERING), 2);
}

void TestModemProvider::floodsStayBounded() {
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    // An endless line is dropped up to its end; what follows still counts.
    rig.modem().sendRaw(QByteArray(200000, 'A'));
    rig.modem().sendLine("RING");
    QTRY_COMPARE(rig.count(kCallState, LINECALLSTATE_OFFERING), 1);
    // Too long to be a line, so it must be dropped as a whole. Had it been cut to length, its
    // sevens would have become the caller's number, and the real one below would come second.
    rig.modem().sendLine("NMBR = " + QByteArray(5000, '7'));
    rig.modem().sendLine("NMBR = 5551234");
    QTRY_COMPARE(rig.count(kCallerId), 1);
    QVERIFY(rig.service->hasCall(rig.lastCall()));
    QCOMPARE(rig.callers.value(rig.lastCall()).number, u"5551234"_qs);
    // Thousands of rings and the caller's ID repeated: one call, one caller ID, few notifications.
    QByteArray burst;
    for (int i = 0; i < 3000; ++i)
        burst += "\r\nRING\r\n\r\nNMBR = 5551234\r\n";
    rig.modem().sendRaw(burst);
    int most = 0;
    while (rig.modem().pendingOutput() > 0) {
        // Samples the queue while the flood is still flowing and keeps the highest value seen. The
        // short wait runs the event loop, without which neither side would make progress.
        most = qMax(most, rig.service->pendingNotifications());
        QTest::qWait(1);
    }
    QVERIFY(most <= 2);
    // The counts are taken after the queue has run empty, so that a late second call or caller ID
    // would still be noticed.
    QTRY_VERIFY(rig.service->pendingNotifications() == 0);
    QCOMPARE(rig.count(kCallState, LINECALLSTATE_OFFERING), 1);
    QCOMPARE(rig.count(kCallerId), 1);
}

void TestModemProvider::dialStringNeverLogged() {
    Rig rig({ModemEmulator::usRobotics()});
    QVERIFY(rig.openReady());
    // The modem's traffic is logged as debug messages of this category, so it has to be turned on
    // for the test to see any.
    QLoggingCategory::setFilterRules(u"velmora.modem.debug=true"_qs);
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    rig.modem().setSilent(false);
    // Echo on, as after a reset: the modem repeats the dial command back.
    rig.modem().sendLine("ATDT17909,555666,0105551234;");
    HCall call = 0;
    QVERIFY(rig.service->makeCall(rig.line, &call, "17909,555666,0105551234") == 0);
    QTRY_VERIFY(rig.callStates().contains(LINECALLSTATE_CONNECTED));
    // Handler and filter are put back before the checks, so that a failure below is printed in the
    // usual way.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(u"velmora.modem.debug=false"_qs);
    // With nothing captured the searches below would pass without having tested anything. The
    // masked form must be there for the same reason: it shows that the dial command was logged at
    // all.
    QVERIFY(!captured.isEmpty());
    QVERIFY(captured.join(u'\n').contains(u"ATD<number hidden>"_qs));
    for (const QString& text : std::as_const(captured)) {
        QVERIFY2(!text.contains(u"555666"_qs), qPrintable(text));
        QVERIFY2(!text.contains(u"17909"_qs), qPrintable(text));
    }
}

namespace {

// The service over the given ports, as the program starts it with these settings.
struct Program {
    // Owned by the service, as in Rig. The line manager refers to both service and host and is
    // therefore declared last, so that it is destroyed first.
    SerialModemProvider* provider = nullptr;
    std::unique_ptr<TelephonyService> service;
    RecordingHost host;
    std::unique_ptr<LineManager> lines;

    Program(const QStringList& ports, const QString& byIdFolder) {
        SerialModemProvider::Options options;
        options.systemPorts = false;
        options.explicitPorts = ports;
        options.timing = answeringTiming();
        options.byIdFolder = byIdFolder;
        // Read once, while the provider is being built. A test has to call saveChoice() before it
        // creates the Program that should find the device.
        options.savedDevice = TelephonySettings::modemDevice(Settings());
        auto p = std::make_unique<SerialModemProvider>(options);
        provider = p.get();
        service = std::make_unique<TelephonyService>(std::move(p));
        lines = std::make_unique<LineManager>(*service, host);
        lines->StartTelephony();
        for (int i = 0; i < LineManager::kSlotCount; ++i)
            lines->slot(i).mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    }
};

void saveChoice(const QString& modem, const QString& device) {
    // Starts from an empty settings file, so nothing from an earlier choice can take part in the
    // next one.
    QFile::remove(Settings().fileName());
    const Settings settings;
    // The choice is stored twice, as a position in the list and as a device path. The tests let
    // the two disagree to see which one counts.
    settings.SaveSetting(Settings::kModem, modem);
    settings.SaveSetting(Settings::kSetModem, u"1"_qs);
    settings.SaveSetting(TelephonySettings::kModemDevice, device, TelephonySettings::kGroup);
}

} // namespace

void TestModemProvider::savedDeviceFoundWhereverItIs() {
    QTemporaryDir dir;
    ModemEmulator a(dir.filePath(u"ttyACM0"_qs), ModemEmulator::usRobotics());
    ModemEmulator b(dir.filePath(u"ttyACM1"_qs), ModemEmulator::rockwell());
    const QString byId = dir.filePath(u"by-id"_qs);
    QVERIFY(QDir().mkpath(byId));
    const QString stable = byId + u"/usb-Velmora_Test_Voice_Modem-if00"_qs;
    // Plays the part of the system's by-id folder, where a link named after the device leads to
    // whatever port it currently has.
    QVERIFY(QFile::link(b.linkPath(), stable));
    // A port with a link in that folder is known by the link, one without keeps its own path.
    QCOMPARE(SerialModemProvider::stablePath(b.linkPath(), byId), stable);
    QCOMPARE(SerialModemProvider::stablePath(a.linkPath(), byId), a.linkPath());

    {
        // Chosen as the second port of the list: saved as its position and its stable path.
        Program before({a.linkPath(), b.linkPath()}, byId);
        // The provider was given the plain port path but reports the stable one, which is what
        // gets saved.
        QCOMPARE(before.provider->devicePath(1), stable);
        saveChoice(u"1"_qs, before.provider->devicePath(1));
    }
    // Next start: another port now sorts first, and the saved position names the wrong one.
    ModemEmulator other(dir.filePath(u"ttyACM00"_qs), ModemEmulator::usRobotics());
    Program after({other.linkPath(), b.linkPath(), a.linkPath()}, byId);
    QCOMPARE(after.lines->chosenDevice(), 1);
    saveChoice(u"0"_qs, stable);
    Program moved({a.linkPath(), other.linkPath(), b.linkPath()}, byId);
    // The saved position 0 now belongs to modem a, while the saved path leads to b in third place.
    // The path wins.
    QCOMPARE(moved.lines->chosenDevice(), 2);
    moved.lines->OpenLine();
    QVERIFY(moved.lines->slot(2).hLine != 0);
    QCOMPARE(moved.lines->slot(0).hLine, 0u);
    QTRY_COMPARE(moved.provider->device(2)->state(), ModemDevice::State::Ready);
    // The other modems were not even asked for their names. The command below is one that b's
    // dialect needs, so the line really reached the modem that was chosen.
    QVERIFY(a.commands().isEmpty());
    QVERIFY(other.commands().isEmpty());
    QVERIFY(b.commands().contains("AT#CID=1"));
    // An index-only setting, as saved before devices were remembered, is still read.
    saveChoice(u"2"_qs, QString());
    QCOMPARE(moved.lines->chosenDevice(), 2);
}

void TestModemProvider::savedDeviceWaitedForUntilPluggedIn() {
    QTemporaryDir dir;
    ModemEmulator a(dir.filePath(u"ttyUSB0"_qs), ModemEmulator::usRobotics());
    ModemEmulator saved(dir.filePath(u"usb-Saved_Modem-if00"_qs), ModemEmulator::usRobotics());
    saved.unplug();
    QFile::remove(saved.linkPath());
    // Position 3 doesn't exist in the new list, so the path alone has to lead to the device.
    saveChoice(u"3"_qs, saved.linkPath());
    Program program({a.linkPath()}, dir.filePath(u"by-id"_qs));
    // One port was passed in; the second device is the saved one, listed after it although its
    // port is missing at the moment.
    QCOMPARE(program.service->provider().deviceCount(), 2);
    QCOMPARE(program.lines->chosenDevice(), 1);
    QSignalSpy problems(program.service.get(), &TelephonyService::deviceProblemChanged);
    program.lines->OpenLine();
    QVERIFY(program.lines->slot(1).hLine != 0);
    QVERIFY(program.host.events.isEmpty()); // no line error: the line waits for its modem
    QCOMPARE(texts(problems),
             QStringList{u"找不到Modem端口 %1，请检查Modem是否已插好。Modem插好后Velmora会自动连接。"_qs.arg(
                 saved.linkPath())});
    QTest::qWait(500);
    // The waiting goes on silently: further attempts during the pause must not repeat the text.
    QCOMPARE(problems.size(), 1);
    saved.plugIn();
    QTRY_COMPARE(program.provider->device(1)->state(), ModemDevice::State::Ready);
    QCOMPARE(texts(problems).last(), QString());
    saved.sendLine("RING");
    saved.sendLine("NMBR = 13912345678");
    // The number has gone the whole way, from the modem's line through the service and the line
    // manager to the host.
    QTRY_VERIFY(program.host.events.contains(u"identify 13912345678"_qs));
    QVERIFY(a.commands().isEmpty());
}

// Provides an application object without a window system. Its event loop drives the timers and
// ports these tests wait for.
QTEST_GUILESS_MAIN(TestModemProvider)
#include "test_modemprovider.moc"

#pragma once

#include "telephony/ModemLineAssembler.h"
#include "telephony/ModemProtocol.h"
#include "telephony/TelephonyProvider.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSerialPort>
#include <QTimer>
#include <functional>
#include <optional>

// One voice modem on a serial port: its probe (identification and media modes), the line's
// initialisation, incoming calls with their caller ID, dialling and hanging up, and the way
// back after the modem has been unplugged. Everything runs on the event loop; nothing waits.
class ModemDevice : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,       // not in use
        Probing,      // asking the modem what it is
        Initializing, // line open, init sequence running
        Ready,        // line open, modem answers
        Absent,       // line open, port gone or silent: tried again from time to time
    };

    struct Timing {
        int probeAttempt = 400; // one "AT" while probing
        int probeAttempts = 3;
        int command = 2000;     // an ordinary command
        int reset = 3000;       // ATZ
        int initAttempt = 1000; // one "AT" while initialising
        int initAttempts = 5;
        int dialBase = 60000; // a dial command, plus dialPause per comma
        int dialPause = 3000;
        int reopen = 2000;              // between attempts to get a lost modem back
        int callerIdBeforeRing = 30000; // caller ID this old is not given to the next call
    };

    ModemDevice(int device, QString path, QString portName, QByteArray initString, TelephonySink* sink,
                const Timing& timing, QObject* parent = nullptr);
    ~ModemDevice() override;

    int device() const { return device_; }
    const QString& path() const { return path_; }
    State state() const { return state_; }
    DeviceCaps caps() const;
    bool probed() const { return probed_; }

    void startProbe();
    // Forgets what the probe found (not while the line is open), so the next probe asks again.
    void forgetProbe();
    // A built-in serial line (ttyS*): a modem there answers the first "AT" at once; anything
    // slower is not talked to any further.
    void setBuiltInSerialLine(bool builtIn) { builtInSerial_ = builtIn; }
    // USB vendor, product and description, shown with the port's name.
    void setUsbInfo(const QString& info) { usbInfo_ = info; }
    // Commands that set the line up for the country (AT+GCI=.., the caller-ID detection type),
    // sent after the reset and before caller ID is switched on; a modem that does not know one
    // goes on without it.
    void setLineSetup(const QList<QByteArray>& commands) { lineSetup_ = commands; }
    // Where the system names USB serial ports after the device (/dev/serial/by-id): a modem that
    // has a name there is known again by it after an unplug.
    void setByIdFolder(const QString& folder) { byIdFolder_ = folder; }
    QString portLabel() const;
    qint32 openLine(quint32 mediaModes);
    void closeLine();
    qint32 makeCall(Tapi::HCall call, const QByteArray& address);
    void dropCall(Tapi::HCall call);

signals:
    void capsChanged();
    void stateChanged(ModemDevice::State state);

private:
    using Result = ModemProtocol::Result;
    using Done = std::function<void(Result result, const QList<QByteArray>& info)>;
    struct Command {
        QByteArray text;
        int timeout = 0;
        Done done;
    };

    bool openPort();
    void closePort();
    void setState(State s);
    // Says what keeps the modem from working, once for as long as it lasts (empty: it works).
    void reportProblem(const QString& text);
    void reportOpenFailure();
    void lineUnavailable(const QString& problem);
    void send(const QByteArray& text, int timeout, Done done);
    void sendNext();
    void finishCommand(Result result);
    void cancelCommands();
    void writeRaw(const QByteArray& bytes);

    void onReadyRead();
    void onLine(const QByteArray& line);
    void onPortError();
    void portLost();

    // Probe and init steps.
    void probeAt(int attempt);
    void identify(int step, std::function<void()> then);
    void queryClasses(std::function<void()> then);
    void finishProbe();
    void initAt(int attempt);
    void initAfterReset();
    void enableCallerId(int index);
    void sendLineSetup(int index, std::function<void()> then);
    void initFailed();
    void tryReopen();
    void resetAndInit();
    // The line works: who the modem is is noted the first time, and a modem back after a loss
    // says so.
    void lineWorks();
    // After a loss, before any set-up command: the device at the path answers the
    // identification command as the modem did.
    void verifyAt(int attempt);
    // Another device is at the path: it is left alone until something else is there.
    void otherDevice();
    // The port's /dev/serial/by-id name now; empty when it has none.
    QString currentById() const;
    // What is at the path now (the link and the device node, with their change times); empty
    // when nothing is there.
    QByteArray pathStamp() const;

    // Calls.
    void onRing();
    void onCallerIdField(const ModemProtocol::CallerIdField& field);
    void reportCallerId();
    // Another caller's report while a call is on: that call has ended and this one begins.
    void replaceCall(const ModemProtocol::CallerIdAssembler& callerId);
    void dialFinished(Result result);
    void hangUp();
    void callIdle();

    const int device_;
    const QString path_;
    const QString portName_;
    const QByteArray initString_;
    TelephonySink* const sink_;
    const Timing timing_;

    QSerialPort* port_ = nullptr;
    QSerialPort::SerialPortError lastOpenError_ = QSerialPort::NoError;
    QString lastOpenErrorText_;
    QString problem_;
    State state_ = State::Closed;
    bool lineOpen_ = false;

    // What the probe found out.
    bool probed_ = false;
    bool builtInSerial_ = false;
    QString usbInfo_;
    QList<QByteArray> lineSetup_;
    bool afterCallerIdMark_ = false; // the modem said "CIDM": caller-ID data follows
    QString lineName_;
    quint32 mediaModes_ = 0;
    QStringList identAnswers_;
    QString byIdFolder_;
    QByteArray identCommand_; // the identification command the modem last answered, and its answer
    QString identAnswer_;

    // The modem the open line found working, which a device that comes back at the path must be.
    struct Identity {
        bool known = false;
        QString byId;       // its /dev/serial/by-id name, when it has one: it decides
        QByteArray command; // else its answer to this identification command (none: not checked)
        QString answer;
    };
    Identity identity_;
    bool lost_ = false;                    // the modem went away and has not worked since
    bool byIdAwaited_ = false;             // a port back without its by-id name was given time
    std::optional<QByteArray> otherStamp_; // another device at the path, as it was found there

    // Command in progress and waiting ones.
    QQueue<Command> queue_;
    std::optional<Command> current_;
    QList<QByteArray> info_;
    QTimer commandTimer_;
    QTimer reopenTimer_;
    ModemLineAssembler lines_{ModemProtocol::kMaxLineLength};

    // The call in progress.
    Tapi::HCall call_ = 0;
    bool outgoing_ = false;
    bool dialling_ = false; // the dial command has not finished yet
    bool dropping_ = false; // hang up as soon as the dial command finishes
    bool offHook_ = false;
    bool callerIdReported_ = false;
    ModemProtocol::CallerIdAssembler callerId_;
    ModemProtocol::CallerIdAssembler nextCallerId_; // a report arriving after the call's own
    QElapsedTimer callerIdAge_; // since the first caller-ID line that came before any ring
};

/*
 * Runs one modem on a serial port: finds out what it can do, keeps a line open on it and turns its
 * text into call events for the sink. Commands wait in a queue with one on the wire at a time;
 * finishCommand hands each result to a callback that often sends the next command, so probe,
 * set-up and dialling are chains of callbacks. Received bytes pass through onLine, which sorts
 * rings and caller ID from command answers. While an open line has no usable port, its state is
 * Absent and a timer retries the port.
 */
#include "telephony/ModemDevice.h"

#include "telephony/ModemProblem.h"
#include "telephony/SerialModemProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPort>
#include <sys/stat.h>
#include <utility>

using namespace Tapi;
using namespace ModemProtocol;

Q_LOGGING_CATEGORY(lcModem, "velmora.modem", QtWarningMsg)

namespace {

// Bounds what is kept of one command's answer. Further lines are dropped, but the result code
// after them is still recognised.
constexpr int kMaxInfoLines = 16;
constexpr qint64 kReadBufferSize = 4096;

const QList<QByteArray>& identificationCommands() {
    // Tried in this order until one gives a usable name (see identify).
    static const QList<QByteArray> commands{"ATI3", "ATI0", "AT+GMM"};
    return commands;
}

// Caller ID on, in the dialects of the common modem chip sets.
const QList<QByteArray>& callerIdCommands() {
    static const QList<QByteArray> commands{"AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT*ID1", "AT#CC1"};
    return commands;
}

QStringList latin1(const QList<QByteArray>& lines) {
    QStringList out;
    for (const QByteArray& l : lines)
        out.append(QString::fromLatin1(l));
    return out;
}

} // namespace

ModemDevice::ModemDevice(int device, QString path, QString portName, QByteArray initString,
                         TelephonySink* sink, const Timing& timing, QObject* parent)
    : QObject(parent), device_(device), path_(std::move(path)), portName_(std::move(portName)),
      initString_(std::move(initString)), sink_(sink), timing_(timing) {
    commandTimer_.setSingleShot(true);
    // A timeout reaches the command's callback as Result::None, so callbacks must take None for
    // "no answer in time".
    connect(&commandTimer_, &QTimer::timeout, this, [this] { finishCommand(Result::None); });
    reopenTimer_.setSingleShot(true);
    connect(&reopenTimer_, &QTimer::timeout, this, &ModemDevice::tryReopen);
}

ModemDevice::~ModemDevice() {
    // The timer and the pending callbacks go first. The hang-up is then written directly, because
    // no queue will run any more.
    reopenTimer_.stop();
    cancelCommands();
    if (port_) {
        if (offHook_)
            port_->write("ATH0\r");
        port_->flush();
        port_->close();
    }
}

QString ModemDevice::portLabel() const {
    return usbInfo_.isEmpty() ? portName_ : portName_ + QStringLiteral(", ") + usbInfo_;
}

DeviceCaps ModemDevice::caps() const {
    // Until the modem has answered, it is taken for the voice modem it is meant to be, marked
    // as not asked yet.
    DeviceCaps caps;
    caps.ok = true;
    if (!probed_) {
        caps.lineName = portLabel();
        caps.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE;
        caps.probed = false;
        return caps;
    }
    caps.lineName = lineName_;
    caps.mediaModes = mediaModes_;
    return caps;
}

// Makes the modem count as not asked yet, so that startProbe works again and caps() returns to the
// assumed voice modes. Refused while a line or a probe uses the port.
void ModemDevice::forgetProbe() {
    if (lineOpen_ || state_ != State::Closed)
        return;
    probed_ = false;
    emit capsChanged();
}

void ModemDevice::reportProblem(const QString& text) {
    // Repeated retries produce the same text each time; it is passed on once. An empty text clears
    // the problem: the sink hears of it, the log does not.
    if (text == problem_)
        return;
    problem_ = text;
    if (!text.isEmpty())
        qCWarning(lcModem).noquote() << text;
    if (sink_)
        sink_->deviceProblem(device_, text);
}

void ModemDevice::reportOpenFailure() {
    reportProblem(ModemProblem::openFailedText(path_, ModemProblem::diagnoseOpen(path_, lastOpenError_),
                                               lastOpenErrorText_));
}

// The line stays open for the program while the modem cannot be used: it is tried again
// from time to time, as after an unplug.
void ModemDevice::lineUnavailable(const QString& problem) {
    cancelCommands();
    closePort();
    setState(State::Absent);
    reportProblem(problem);
    reopenTimer_.start(timing_.reopen);
}

void ModemDevice::setState(State s) {
    if (state_ == s)
        return;
    const bool worked = state_ == State::Ready;
    // Stored before anyone is told, so receivers see the new state. The sink hears only of steps
    // into or out of Ready: Initializing to Absent tells it nothing, Ready to Absent reports
    // false.
    state_ = s;
    if (sink_ && worked != (s == State::Ready))
        sink_->lineWorking(device_, s == State::Ready);
    emit stateChanged(s);
}

// ---------------------------------------------------------------------------------------------
// Port and commands

bool ModemDevice::openPort() {
    closePort();
    auto* port = new QSerialPort(this);
    port->setPortName(path_);
    port->setReadBufferSize(kReadBufferSize); // a flooding modem waits in the kernel, not in memory
    if (!port->open(QIODevice::ReadWrite)) {
        // Copied before the port object goes, since reportOpenFailure needs both values later.
        lastOpenError_ = port->error();
        lastOpenErrorText_ = port->errorString();
        // None of this port's signals is connected yet, so it can be deleted at once, unlike in
        // closePort.
        delete port;
        return false;
    }
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    connect(port, &QSerialPort::readyRead, this, &ModemDevice::onReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, &ModemDevice::onPortError);
    port_ = port;
    return true;
}

void ModemDevice::closePort() {
    // A half-received line must not be joined to the first bytes of the next port.
    lines_.clear();
    if (!port_)
        return;
    QSerialPort* port = port_;
    // Cleared before the port is closed, so that a handler still running further up sees that its
    // port is gone (see onReadyRead).
    port_ = nullptr;
    disconnect(port, nullptr, this, nullptr);
    port->close();
    port->deleteLater(); // this may run inside one of the port's own signals
}

// Writes past the queue. Apart from sendNext it serves the cases that cannot wait for a turn: the
// hang-up while closing and the character that stops dialling.
void ModemDevice::writeRaw(const QByteArray& bytes) {
    if (!port_)
        return;
    qCDebug(lcModem).noquote() << portName_ << ">>" << QString::fromLatin1(maskedCommand(bytes.trimmed()));
    port_->write(bytes);
}

// The callback runs once, with the result or with None after the timeout in milliseconds, which
// counts from the writing and not from the queueing. It does not run when cancelCommands drops the
// command.
void ModemDevice::send(const QByteArray& text, int timeout, Done done) {
    queue_.enqueue(Command{text, timeout, std::move(done)});
    sendNext();
}

void ModemDevice::sendNext() {
    // With a command still unanswered the new one waits, because answers carry no sign of the
    // command they belong to.
    if (current_ || queue_.isEmpty() || !port_)
        return;
    current_ = queue_.dequeue();
    info_.clear();
    writeRaw(current_->text + '\r');
    commandTimer_.start(current_->timeout);
}

void ModemDevice::finishCommand(Result result) {
    commandTimer_.stop();
    if (!current_)
        return;
    // Callback and answer are taken out and current_ is emptied before the callback runs, because
    // it may send a command, cancel the queue or close the port.
    Done done = std::move(current_->done);
    current_.reset();
    const QList<QByteArray> info = info_;
    info_.clear();
    if (done)
        done(result, info);
    // Starts a command that was queued while this one ran. It does nothing when the callback has
    // already started one.
    sendNext();
}

// Drops the commands without running their callbacks, so a chain such as the probe simply stops.
// The caller has to set the state that the chain would have reached.
void ModemDevice::cancelCommands() {
    queue_.clear();
    current_.reset();
    info_.clear();
    commandTimer_.stop();
}

void ModemDevice::onReadyRead() {
    // Remembered for the check after each line: when a line's handling closes the port, the bytes
    // left in data belong to the old port and are dropped.
    QSerialPort* port = port_;
    if (!port)
        return;
    const QByteArray data = port->readAll();
    for (char c : data) {
        if (const auto line = lines_.push(c)) {
            onLine(*line);
            if (port_ != port) // the line closed the port
                return;
        }
    }
}

void ModemDevice::onLine(const QByteArray& raw) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return;
    qCDebug(lcModem).noquote() << portName_ << "<<" << QString::fromLatin1(maskedCommand(line));
    // Until ATE0 has taken effect the modem repeats each command; without this test the echo would
    // be kept as the first line of the answer.
    if (current_ && line.toUpper() == current_->text.toUpper())
        return; // the modem's echo of the command
    // Rings come unasked, also between a command and its answer, so they are picked out before the
    // line can count as part of that answer.
    if (isRing(line)) {
        onRing();
        return;
    }
    if (isCallerIdMark(line)) {
        afterCallerIdMark_ = true;
        return;
    }
    // The mark holds for the next line only. It is cleared here and set again only when that line
    // is a caller-ID field.
    const bool marked = std::exchange(afterCallerIdMark_, false);
    if (const auto field = callerIdField(line)) {
        afterCallerIdMark_ = marked; // more fields of the same report may follow
        onCallerIdField(*field);
        return;
    }
    // Without a mark, a line counts as DTMF caller ID only while no command waits, so that an
    // answer that looks like one still reaches its command.
    if (const auto field = dtmfCallerIdField(line, !marked); field && (marked || !current_)) {
        onCallerIdField(*field);
        return;
    }
    if (!current_)
        return;
    const Result result = resultCode(line);
    if (result != Result::None) {
        finishCommand(result);
        return;
    }
    if (info_.size() < kMaxInfoLines)
        info_.append(line);
}

void ModemDevice::onPortError() {
    if (!port_)
        return;
    switch (port_->error()) {
    case QSerialPort::ResourceError: // unplugged
    case QSerialPort::ReadError:     // a pseudo-terminal whose other side is gone, a failing adapter
    case QSerialPort::WriteError:
        // Deferred: the port is still inside its own read or write.
        QTimer::singleShot(0, this, [this, port = port_] {
            // The port may have been closed or replaced before this runs; the port in use then
            // must not be treated as lost.
            if (port_ == port)
                portLost();
        });
        // Disconnected at once, so that further data or a repeated error cannot start a second
        // loss before the deferred one runs.
        disconnect(port_, &QSerialPort::readyRead, this, &ModemDevice::onReadyRead);
        disconnect(port_, &QSerialPort::errorOccurred, this, &ModemDevice::onPortError);
        break;
    default:
        break;
    }
}

void ModemDevice::portLost() {
    // Said to the user as a problem below; the port's own event is for whoever debugs.
    qCDebug(lcModem).noquote() << portName_ << "lost";
    cancelCommands();
    closePort();
    // A modem lost while being probed counts as asked and without voice. It is not probed again
    // until forgetProbe.
    if (state_ == State::Probing) {
        lineName_ = portLabel();
        mediaModes_ = 0;
        probed_ = true;
        setState(State::Closed);
        emit capsChanged();
        return;
    }
    if (!lineOpen_)
        return;
    offHook_ = false;
    dialling_ = false;
    // Makes tryReopen check which device has come back, and lineWorks report the recovery.
    lost_ = true;
    // call_ stays set: the sink gets the idle event from callIdle, which hangUp reaches at once
    // when offHook_ is false.
    if (call_ != 0)
        sink_->callState(call_, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL);
    lineUnavailable(ModemProblem::lostText(path_));
}

// ---------------------------------------------------------------------------------------------
// Probe

void ModemDevice::startProbe() {
    if (state_ != State::Closed || lineOpen_ || probed_)
        return;
    // A port that cannot be opened counts as asked, with no media modes; openLine then refuses it
    // until forgetProbe.
    if (!openPort()) {
        lineName_ = portLabel();
        mediaModes_ = 0;
        probed_ = true;
        emit capsChanged();
        return;
    }
    setState(State::Probing);
    probeAt(1);
}

void ModemDevice::probeAt(int attempt) {
    // A built-in port gets one attempt of at most 300 ms, so a port with nothing attached holds up
    // little. With probeAttempt at 1000 it waits 300 ms, any other port 1000 ms for each attempt.
    const int wait = builtInSerial_ ? qMin(timing_.probeAttempt, 300) : timing_.probeAttempt;
    const int attempts = builtInSerial_ ? 1 : timing_.probeAttempts;
    send("AT", wait, [this, attempt, attempts](Result r, const QList<QByteArray>&) {
        if (r == Result::Ok) {
            // Echo off, result codes in words and not suppressed, the form onLine reads. The probe
            // goes on whatever the modem answers to this.
            send("ATE0V1Q0", timing_.command, [this](Result, const QList<QByteArray>&) {
                identify(0, [this] { queryClasses([this] { finishProbe(); }); });
            });
        } else if (attempt < attempts) {
            probeAt(attempt + 1);
        } else { // nothing that answers like a modem
            lineName_ = portLabel();
            mediaModes_ = 0;
            finishProbe();
        }
    });
}

// Asks one identification command after another by calling itself with the next step. The first
// usable name ends the search; when none comes, the port label alone is the line name.
void ModemDevice::identify(int step, std::function<void()> then) {
    const QList<QByteArray>& commands = identificationCommands();
    if (step >= commands.size()) {
        lineName_ = portLabel();
        then();
        return;
    }
    // An empty identCommand_ afterwards means that the modem gave no name, and a later check by
    // command is then not possible.
    if (step == 0) {
        identCommand_.clear();
        identAnswer_.clear();
    }
    send(commands[step], timing_.command, [this, step, then](Result r, const QList<QByteArray>& info) {
        const QString name = r == Result::Ok ? identification(latin1(info)) : QString();
        if (name.isEmpty()) {
            identify(step + 1, then);
            return;
        }
        // Command and answer are kept as a pair: lineWorks stores them as the modem's identity,
        // and verifyAt repeats that command and compares the answer.
        identCommand_ = identificationCommands()[step];
        identAnswer_ = name;
        // The answer "Model X" on port ttyUSB0 without USB details gives "Model X (ttyUSB0)".
        lineName_ = name + QStringLiteral(" (") + portLabel() + u')';
        then();
    });
}

void ModemDevice::queryClasses(std::function<void()> then) {
    send("AT+FCLASS=?", timing_.command, [this, then](Result r, const QList<QByteArray>& info) {
        if (r == Result::Ok && !info.isEmpty()) {
            mediaModes_ = mediaModesFromClasses(latin1(info));
            then();
            return;
        }
        send("AT#CLS=?", timing_.command, [this, then](Result r2, const QList<QByteArray>& info2) {
            // When neither class query is answered, the modem counts as data only, and a probed
            // device of that kind is refused in openLine.
            mediaModes_ = r2 == Result::Ok && !info2.isEmpty() ? mediaModesFromClasses(latin1(info2))
                                                               : LINEMEDIAMODE_DATAMODEM;
            then();
        });
    });
}

void ModemDevice::finishProbe() {
    probed_ = true;
    if (state_ == State::Probing) {
        cancelCommands();
        closePort();
        setState(State::Closed);
    }
    // Emitted last, when the port is closed and the state settled, so that a receiver can open the
    // line at once.
    emit capsChanged();
}

// ---------------------------------------------------------------------------------------------
// Line

qint32 ModemDevice::openLine(quint32 mediaModes) {
    if (lineOpen_)
        return LINEERR_ALLOCATED;
    const quint32 voice = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE;
    // A bit must be in the device's modes, in the request and in the voice mask. A device with 20
    // (4 interactive voice, 16 data modem) accepts a request for 4 and refuses one for 8. A device
    // not probed yet is let through and asked during set-up.
    if (probed_ && !(mediaModes_ & mediaModes & voice))
        return LINEERR_INVALMEDIAMODE;
    if (state_ == State::Probing) { // the line's own init asks what the probe was asking
        cancelCommands();
        closePort();
        setState(State::Closed);
    }
    lineOpen_ = true;
    // A port that cannot be opened does not fail the call: the line counts as open, is Absent, and
    // tryReopen goes on trying.
    if (!openPort()) {
        setState(State::Absent);
        reportOpenFailure();
        reopenTimer_.start(timing_.reopen);
        return kSuccess;
    }
    setState(State::Initializing);
    initAt(1);
    return kSuccess;
}

// Sends AT until the modem answers OK. Attempts count from 1, so with initAttempts at 3 the third
// failure leads to initFailed.
void ModemDevice::initAt(int attempt) {
    send("AT", timing_.initAttempt, [this, attempt](Result r, const QList<QByteArray>&) {
        if (r == Result::Ok)
            resetAndInit();
        else if (attempt < timing_.initAttempts)
            initAt(attempt + 1);
        else
            initFailed();
    });
}

void ModemDevice::resetAndInit() {
    // The reset restores the modem's stored profile, which may turn the echo on again;
    // initAfterReset therefore sends its own settings after it.
    send("ATZ", timing_.reset, [this](Result, const QList<QByteArray>&) { initAfterReset(); });
}

// Finds out whether the modem that came back is the one the line had, using nothing but AT and the
// stored identification command. Needs a non-empty identity_.command, which tryReopen checks.
void ModemDevice::verifyAt(int attempt) {
    send("AT", timing_.initAttempt, [this, attempt](Result r, const QList<QByteArray>&) {
        if (r != Result::Ok) {
            if (attempt < timing_.initAttempts)
                verifyAt(attempt + 1);
            else
                initFailed();
            return;
        }
        send(identity_.command, timing_.command, [this](Result r2, const QList<QByteArray>& info) {
            if (r2 == Result::None) { // no answer in time: not known either way, asked again later
                initFailed();
                return;
            }
            // An error reply gives an empty answer, which cannot equal the stored name, so the
            // device is taken for another one.
            const QString answer = r2 == Result::Ok ? identification(latin1(info)) : QString();
            if (answer == identity_.answer)
                resetAndInit();
            else
                otherDevice();
        });
    });
}

void ModemDevice::otherDevice() {
    qCDebug(lcModem).noquote() << portName_ << "another device";
    cancelCommands();
    closePort();
    // While the path keeps this stamp, tryReopen leaves the port closed, so the foreign device
    // gets no further commands.
    otherStamp_ = pathStamp();
    setState(State::Absent);
    reportProblem(ModemProblem::otherDeviceText(path_));
    reopenTimer_.start(timing_.reopen);
}

QString ModemDevice::currentById() const {
    if (byIdFolder_.isEmpty())
        return QString();
    const QString stable = SerialModemProvider::stablePath(path_, byIdFolder_);
    // A result equal to the path itself counts as having no stable name.
    return stable == path_ ? QString() : stable;
}

// Describes what is at the path now: inode and change time of the entry itself, its stable name,
// then inode, device number and change time of the node it leads to. Plugging in a device again
// changes the stamp even when the path stays the same.
QByteArray ModemDevice::pathStamp() const {
    const QByteArray name = QFile::encodeName(path_);
    struct stat link {};
    // A missing path gives an empty stamp, which differs from that of a present device, so
    // unplugging is enough to end the wait in tryReopen.
    if (::lstat(name.constData(), &link) != 0)
        return QByteArray();
    QByteArray stamp = QByteArray::number(quint64(link.st_ino)) + ':' +
                       QByteArray::number(qint64(link.st_ctim.tv_sec)) + '.' +
                       QByteArray::number(qint64(link.st_ctim.tv_nsec));
    stamp += '|' + QFile::encodeName(currentById());
    struct stat node {};
    if (::stat(name.constData(), &node) == 0)
        stamp += '/' + QByteArray::number(quint64(node.st_ino)) + ':' +
                 QByteArray::number(quint64(node.st_rdev)) + ':' +
                 QByteArray::number(qint64(node.st_ctim.tv_sec)) + '.' +
                 QByteArray::number(qint64(node.st_ctim.tv_nsec));
    return stamp;
}

void ModemDevice::lineWorks() {
    // Taken the first time the line works and kept through later losses until closeLine, so that a
    // device returning is compared with the original modem.
    if (!identity_.known)
        identity_ = Identity{true, currentById(), identCommand_, identAnswer_};
    // The exchange makes it one recovery report for each loss.
    if (std::exchange(lost_, false))
        sink_->deviceRecovered(device_, ModemProblem::backText(path_));
}

void ModemDevice::initAfterReset() {
    send("ATE0V1Q0", timing_.command, [this](Result, const QList<QByteArray>&) {
        auto userInit = [this] {
            // The order matters: the line set-up comes first, then initString_, which can override
            // it, and caller ID last. A refused command does not stop the chain.
            sendLineSetup(0, [this] {
                if (initString_.isEmpty()) {
                    enableCallerId(0);
                    return;
                }
                send(initString_, timing_.command,
                     [this](Result, const QList<QByteArray>&) { enableCallerId(0); });
            });
        };
        // A modem that was probed before is not asked again; otherwise the open line gathers name
        // and media modes itself.
        if (probed_) {
            userInit();
            return;
        }
        identify(0, [this, userInit] {
            queryClasses([this, userInit] {
                probed_ = true;
                emit capsChanged();
                userInit();
            });
        });
    });
}

void ModemDevice::sendLineSetup(int index, std::function<void()> then) {
    if (index >= lineSetup_.size()) {
        then();
        return;
    }
    send(lineSetup_[index], timing_.command,
         [this, index, then](Result, const QList<QByteArray>&) { sendLineSetup(index + 1, then); });
}

void ModemDevice::enableCallerId(int index) {
    const QList<QByteArray>& commands = callerIdCommands();
    if (index >= commands.size()) { // rings still come; the calls only lack their number
        setState(State::Ready);
        reportProblem(ModemProblem::noCallerIdText(path_));
        lineWorks();
        return;
    }
    // A refusal or a timeout moves on to the next dialect. After five failures the branch above
    // makes the line Ready all the same, with a problem text.
    send(commands[index], timing_.command, [this, index](Result r, const QList<QByteArray>&) {
        if (r == Result::Ok) {
            setState(State::Ready);
            reportProblem(QString());
            lineWorks();
        } else {
            enableCallerId(index + 1);
        }
    });
}

void ModemDevice::initFailed() {
    lineUnavailable(ModemProblem::notAnsweringText(path_));
}

void ModemDevice::tryReopen() {
    if (!lineOpen_ || state_ != State::Absent)
        return;
    if (otherStamp_) {
        // Nothing has changed at the path since the other device was found, so the port is not
        // even opened.
        if (pathStamp() == *otherStamp_) {
            reopenTimer_.start(timing_.reopen);
            return;
        }
        otherStamp_.reset();
    }
    // A device back at the path after a loss gets no set-up command before it is known for the
    // modem the line had.
    const bool check = lost_ && identity_.known;
    if (check && !identity_.byId.isEmpty() && QFileInfo::exists(path_)) {
        const QString byId = currentById();
        // The system names a new port a moment after it appears: one more wait for its name.
        if (byId.isEmpty() && !std::exchange(byIdAwaited_, true)) {
            reopenTimer_.start(timing_.reopen);
            return;
        }
        // With no name yet, the first try finds the flag false, sets it and waits. The second
        // finds it true and comes here, where the empty name differs from the stored one and the
        // device counts as another.
        byIdAwaited_ = false;
        if (byId != identity_.byId) {
            otherDevice();
            return;
        }
    }
    if (!openPort()) {
        // An unplugged modem has been reported already; its port is simply still missing.
        if (problem_.isEmpty() ||
            ModemProblem::diagnoseOpen(path_, lastOpenError_) != ModemProblem::OpenFailure::Absent)
            reportOpenFailure();
        reopenTimer_.start(timing_.reopen);
        return;
    }
    setState(State::Initializing);
    // A matching stable name has settled the question already. Without such a name the modem is
    // asked for its identification; when that is not known either, it is set up unchecked.
    if (check && identity_.byId.isEmpty() && !identity_.command.isEmpty())
        verifyAt(1);
    else
        initAt(1);
}

void ModemDevice::closeLine() {
    reopenTimer_.stop();
    cancelCommands();
    if (port_ && offHook_) {
        // Written directly, because the queue has just been emptied and the port closes next.
        writeRaw("ATH0\r");
        port_->flush();
    }
    closePort();
    lineOpen_ = false;
    call_ = 0;
    outgoing_ = dialling_ = dropping_ = offHook_ = callerIdReported_ = false;
    // With the identity forgotten, the next openLine accepts whatever modem is at the path.
    identity_ = Identity{};
    lost_ = false;
    byIdAwaited_ = false;
    otherStamp_.reset();
    callerId_.clear();
    nextCallerId_.clear();
    setState(State::Closed);
    reportProblem(QString());
}

// ---------------------------------------------------------------------------------------------
// Calls

void ModemDevice::onRing() {
    // Rings are ignored while a call of the program's own is under way.
    if (!lineOpen_ || outgoing_)
        return;
    if (call_ == 0) {
        // The sink hands out the call's handle. With 0 there is no call, and the next ring asks
        // again.
        call_ = sink_->incomingCall(device_);
        if (call_ == 0)
            return;
        // Caller ID sent before the first ring (DTMF caller ID) belongs to this call, unless it
        // is too old to be about it.
        if (callerIdAge_.isValid() && callerIdAge_.elapsed() > timing_.callerIdBeforeRing)
            callerId_.clear();
        if (!callerId_.isEmpty())
            reportCallerId();
    } else if (!callerIdReported_ && !callerId_.isEmpty()) {
        reportCallerId(); // a name without a number: the next ring closes the caller-ID block
    }
    // A report never spans a ring: what came of another one without its number is dropped.
    nextCallerId_.clear();
    // Every ring of a call is passed on, the first included: LineManager restarts its ring timer
    // with each one and ends the call when they stop.
    sink_->ringing(device_);
}

void ModemDevice::onCallerIdField(const CallerIdField& field) {
    if (!lineOpen_ || outgoing_)
        return;
    if (call_ == 0) {
        // The age runs from the first field of a report. Fields within callerIdBeforeRing join it;
        // a later one starts a new report, so that two callers are not mixed.
        if (callerId_.isEmpty() || !callerIdAge_.isValid() ||
            callerIdAge_.elapsed() > timing_.callerIdBeforeRing) {
            callerId_.clear();
            callerIdAge_.start();
        }
        callerId_.add(field);
        return;
    }
    if (!callerIdReported_) {
        callerId_.add(field);
        // The number triggers the report. A name sent before it goes along; one sent after it
        // lands in nextCallerId_ and is dropped at the next ring.
        if (callerId_.numberKnown())
            reportCallerId();
        return;
    }
    // A report after the call's own: the modem repeating it, or the next caller, whose line rang
    // before this call's ring timer ran out (the modem cannot tell that a caller hung up).
    nextCallerId_.add(field);
    if (!nextCallerId_.numberKnown())
        return;
    // Moved into a local, because replaceCall runs callIdle, which clears nextCallerId_, and still
    // needs the report after that.
    const ModemProtocol::CallerIdAssembler next = std::exchange(nextCallerId_, {});
    if (!next.result().sameCaller(callerId_.result()))
        replaceCall(next);
}

void ModemDevice::replaceCall(const ModemProtocol::CallerIdAssembler& callerId) {
    // The earlier caller has gone: the program never took that call off hook.
    callIdle();
    call_ = sink_->incomingCall(device_);
    if (call_ == 0)
        return;
    // Set only now: callIdle above has cleared callerId_.
    callerId_ = callerId;
    // The line rang for it (the report comes with a ring): its own ring timer runs from here,
    // whether or not another RING comes.
    sink_->ringing(device_);
    reportCallerId();
}

void ModemDevice::reportCallerId() {
    callerIdReported_ = true;
    sink_->callerId(call_, callerId_.result());
}

qint32 ModemDevice::makeCall(HCall call, const QByteArray& address) {
    using ModemProblem::DialFailure;
    // These failures are also told to the sink as text; the other refusals below return just their
    // code.
    auto failed = [this](DialFailure failure, qint32 result) {
        const QString text = ModemProblem::dialFailedText(path_, failure);
        qCWarning(lcModem).noquote() << text;
        sink_->callFailed(device_, text);
        return result;
    };
    if (!lineOpen_)
        return LINEERR_INVALLINEHANDLE;
    if (state_ != State::Ready)
        return failed(state_ == State::Initializing ? DialFailure::NotReady : DialFailure::NotConnected,
                      LINEERR_RESOURCEUNAVAIL);
    if (call_ != 0)
        return LINEERR_CALLUNAVAIL;
    const auto dial = dialableAddress(address);
    if (!dial)
        return failed(DialFailure::BadNumber, LINEERR_INVALADDRESS);
    call_ = call;
    outgoing_ = true;
    dialling_ = true;
    dropping_ = false;
    // Set before the modem has answered, so that closing the line during dialling hangs up too.
    offHook_ = true;
    sink_->callState(call, LINECALLSTATE_DIALING);
    // Each comma in the dial string is a pause and lengthens the wait: with two commas the timeout
    // is dialBase plus twice dialPause.
    const int timeout = timing_.dialBase + timing_.dialPause * static_cast<int>(dial->count(','));
    // The closing ";" keeps the modem in command mode off hook: the user talks on the handset.
    send("ATDT" + *dial + ';', timeout, [this](Result r, const QList<QByteArray>&) { dialFinished(r); });
    return kSuccess;
}

void ModemDevice::dialFinished(Result result) {
    dialling_ = false;
    if (call_ == 0)
        return;
    // A drop asked for during dialling has waited for this answer; whatever it says, the call is
    // now hung up.
    if (dropping_) {
        hangUp();
        return;
    }
    quint32 mode = LINEDISCONNECTMODE_UNKNOWN;
    switch (result) {
    // Because of the closing ";", OK means that the number has been dialled, not that the other
    // side has answered.
    case Result::Ok:
    case Result::Connect:
        sink_->callState(call_, LINECALLSTATE_CONNECTED);
        return;
    case Result::Busy:
        mode = LINEDISCONNECTMODE_BUSY;
        // The modem has gone on hook by itself, so the later hang-up needs no ATH0. The same holds
        // for the cases below that clear the flag.
        offHook_ = false;
        break;
    case Result::NoCarrier:
        mode = LINEDISCONNECTMODE_NORMAL;
        offHook_ = false;
        break;
    case Result::NoDialtone:
        mode = LINEDISCONNECTMODE_NODIALTONE;
        offHook_ = false;
        break;
    case Result::NoAnswer:
        mode = LINEDISCONNECTMODE_NOANSWER;
        offHook_ = false;
        break;
    case Result::Error:
        mode = LINEDISCONNECTMODE_UNAVAIL;
        offHook_ = false;
        sink_->callFailed(device_, ModemProblem::dialFailedText(path_, ModemProblem::DialFailure::Refused));
        break;
    // offHook_ stays true here, so that the drop that follows sends ATH0.
    case Result::None: // no answer in time: the modem may still be off hook
        sink_->callFailed(device_,
                          ModemProblem::dialFailedText(path_, ModemProblem::DialFailure::NoResponse));
        break;
    }
    sink_->callState(call_, LINECALLSTATE_DISCONNECTED, mode);
}

void ModemDevice::dropCall(HCall call) {
    // An old handle or a second drop of the same call is ignored, so one call gets one hang-up.
    if (call == 0 || call != call_ || dropping_)
        return;
    dropping_ = true;
    if (dialling_) {
        // Any character stops a modem dialling; it then answers the dial command, and the
        // hang-up follows.
        writeRaw("\r");
        return;
    }
    hangUp();
}

void ModemDevice::hangUp() {
    if (offHook_ && port_) {
        // The call becomes idle after the modem's answer or the timeout, whatever the result, so a
        // silent modem cannot keep it alive.
        send("ATH0", timing_.command, [this](Result, const QList<QByteArray>&) {
            offHook_ = false;
            callIdle();
        });
        return;
    }
    offHook_ = false;
    callIdle();
}

void ModemDevice::callIdle() {
    // The handle is kept aside and all call fields are cleared before the sink hears of the end,
    // so that a new call can start from within that event.
    const HCall call = call_;
    call_ = 0;
    outgoing_ = dialling_ = dropping_ = callerIdReported_ = false;
    callerId_.clear();
    nextCallerId_.clear();
    // The next caller ID then starts a report of its own instead of continuing this call's.
    callerIdAge_.invalidate();
    if (call != 0)
        sink_->callState(call, LINECALLSTATE_IDLE);
}

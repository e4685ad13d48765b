/*
 * Watches one telephone line, device 0, through a TCP connection to a caller-ID server and reports
 * its calls to the sink. openLine starts retryTimer_, which runs connectToServer; received bytes
 * go through reader_ and parseLine to handle, which drives the single call in call_. A timeout, a
 * socket error and a disconnect all end in connectionLost, which schedules the next attempt. open_
 * tells whether the line is wanted, greeted_ whether the server has introduced itself, failing_
 * whether a problem has been reported. start must come before openLine, since messages are dropped
 * without a sink.
 */
#include "telephony/NcidProvider.h"

#include <QTcpSocket>
#include <utility>

using namespace Tapi;

QString NcidProvider::lineName() {
    return QStringLiteral("Velmora 网络来电显示");
}

QString NcidProvider::unreachableText(const QString& server) {
    return QStringLiteral("无法连接网络来电显示服务器 %1，来电号码暂时不会显示。Velmora会自动重试。")
        .arg(server);
}

QString NcidProvider::droppedText(const QString& server) {
    return QStringLiteral(
               "与网络来电显示服务器 %1 的连接已断开，来电号码暂时不会显示。Velmora会自动重新连接。")
        .arg(server);
}

QString NcidProvider::backText(const QString& server) {
    return QStringLiteral("已重新连接网络来电显示服务器 %1，来电号码会照常显示。").arg(server);
}

NcidProvider::NcidProvider(NcidProtocol::ServerAddress server, QObject* parent)
    : NcidProvider(std::move(server), Timing(), parent) {}

NcidProvider::NcidProvider(NcidProtocol::ServerAddress server, const Timing& timing, QObject* parent)
    : QObject(parent), server_(std::move(server)), timing_(timing), socket_(new QTcpSocket(this)) {
    // Single shot matters beyond the timing: an active retryTimer_ is also the sign that a retry
    // is already arranged.
    connectTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &NcidProvider::connectionLost);
    connect(&retryTimer_, &QTimer::timeout, this, &NcidProvider::connectToServer);
    connect(socket_, &QTcpSocket::connected, this, &NcidProvider::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &NcidProvider::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &NcidProvider::connectionLost);
    connect(socket_, &QTcpSocket::errorOccurred, this, &NcidProvider::connectionLost);
}

NcidProvider::~NcidProvider() {
    stop();
}

bool NcidProvider::isConnected() const {
    return connected_;
}

qint32 NcidProvider::start(TelephonySink* sink) {
    sink_ = sink;
    return kSuccess;
}

void NcidProvider::stop() {
    // Closed while the sink is still set, so that it hears about the end of the line's work.
    closeLine(0);
    sink_ = nullptr;
}

DeviceCaps NcidProvider::deviceCaps(int device) const {
    if (device != 0)
        return {};
    DeviceCaps caps;
    caps.ok = true;
    caps.lineName = lineName();
    // The calls are voice calls; the line only watches them and places none.
    caps.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
    caps.lineFeatures = 0;
    return caps;
}

qint32 NcidProvider::openLine(int device, quint32 mediaModes) {
    if (device != 0)
        return LINEERR_BADDEVICEID;
    if (!(mediaModes & (LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE)))
        return LINEERR_INVALMEDIAMODE;
    open_ = true;
    // A freshly opened line begins with the shortest wait again, whatever earlier failures had
    // built up.
    retryDelay_ = 0;
    // From the event loop: opening the line never waits for the network.
    retryTimer_.start(0);
    return kSuccess;
}

void NcidProvider::closeLine(int device) {
    if (device != 0)
        return;
    // Cleared before abort(), whose disconnected signal runs connectionLost at once; that returns
    // early on a closed line and so arranges no retry.
    open_ = false;
    retryTimer_.stop();
    connectTimer_.stop();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    reader_.clear();
    const bool wasConnected = connected_;
    connected_ = false;
    // The flag is reset before the sink is called, so a sink that calls back in does not get the
    // same report twice.
    if (std::exchange(failing_, false) && sink_)
        sink_->deviceProblem(0, QString());
    if (std::exchange(greeted_, false) && sink_)
        sink_->lineWorking(0, false);
    // The service forgets the line's calls when it closes the line.
    call_ = 0;
    callerIdReported_ = false;
    callerGone_ = false;
    callLine_.clear();
    // Emitted last, when all state is reset, so a slot that opens the line again is not undone by
    // the rest of this method.
    if (wasConnected)
        emit connectionChanged(false);
}

qint32 NcidProvider::makeCall(int device, HCall call, const QByteArray& address) {
    Q_UNUSED(call);
    Q_UNUSED(address);
    return device == 0 ? LINEERR_OPERATIONUNAVAIL : LINEERR_BADDEVICEID;
}

// A handle that is no longer the current call is ignored, so a late drop cannot end the call that
// replaced it.
void NcidProvider::dropCall(int device, HCall call) {
    if (device == 0 && call != 0 && call == call_)
        endCall();
}

void NcidProvider::connectToServer() {
    if (!open_)
        return;
    connectTimer_.stop();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    // Half a line from the previous connection must not be joined to the first one of the new
    // connection.
    reader_.clear();
    socket_->connectToHost(server_.host, server_.port);
    // connectToHost may report its outcome before it returns. The timeout is started only if the
    // line is still open, not yet connected, and connectionLost has not already arranged a retry.
    if (open_ && socket_->state() != QAbstractSocket::ConnectedState && !retryTimer_.isActive())
        connectTimer_.start(timing_.connectTimeout);
}

QString NcidProvider::serverText() const {
    return server_.host + u':' + QString::number(server_.port);
}

void NcidProvider::onConnected() {
    connectTimer_.stop();
    // The retry wait is not reset here but at the greeting, so a server that accepts connections
    // and ends them is tried at growing intervals.
    connected_ = true;
    emit connectionChanged(true);
}

// Reports once per outage: failing_ stays set through the retries until the server greets or the
// line is closed. Only the first failure decides between the two texts.
void NcidProvider::connectionFailed(bool wasConnected) {
    if (failing_ || !sink_)
        return;
    failing_ = true;
    const QString server = serverText();
    sink_->deviceProblem(0, wasConnected ? droppedText(server) : unreachableText(server));
}

void NcidProvider::connectionLost() {
    connectTimer_.stop();
    // A failure reports itself more than once (an error, then the disconnect): one retry.
    if (!open_ || retryTimer_.isActive())
        return;
    retryDelay_ = NcidProtocol::nextRetryDelay(retryDelay_, timing_.firstRetry, timing_.longestRetry);
    // Started before abort() below, because the disconnected signal from abort() enters this
    // method again and has to find the timer active.
    retryTimer_.start(retryDelay_);
    // Nobody watches the call any more; it must not stay on the line until the program ends.
    callerGone();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    const bool wasConnected = std::exchange(connected_, false);
    if (std::exchange(greeted_, false) && sink_)
        sink_->lineWorking(0, false);
    connectionFailed(wasConnected);
    if (wasConnected)
        emit connectionChanged(false);
}

void NcidProvider::onReadyRead() {
    const QByteArray bytes = socket_->readAll();
    for (const QByteArray& line : reader_.feed(bytes)) {
        // Handling a line calls the sink, which may close the line; the remaining lines are then
        // dropped.
        if (!open_)
            return;
        handle(NcidProtocol::parseLine(line));
    }
}

// A missing label on either side matches any line, since the server does not always name one.
bool NcidProvider::sameLine(const QString& line) const {
    return line.isEmpty() || callLine_.isEmpty() || line == callLine_;
}

void NcidProvider::handle(const NcidProtocol::Message& message) {
    using Kind = NcidProtocol::Message::Kind;
    if (!sink_)
        return;
    switch (message.kind) {
    case Kind::Greeting:
        retryDelay_ = 0;
        if (!std::exchange(greeted_, true))
            sink_->lineWorking(0, true);
        // Only a server that greets works: one that takes the connection and ends it is still
        // failing.
        if (std::exchange(failing_, false)) {
            sink_->deviceProblem(0, QString());
            sink_->deviceRecovered(0, backText(serverText()));
        }
        return;
    case Kind::Ring:
        // A ring may come before the caller ID, so it can begin the call. Ring, caller ID and a
        // second caller ID on the same line give one call that receives its number, then its end
        // and a new call.
        if (call_ == 0)
            beginCall(message.line);
        else if (callerGone_ || !sameLine(message.line))
            return; // a ring of another line, or of a call that is being dropped
        if (call_ != 0)
            sink_->ringing(0);
        return;
    case Kind::Call:
        // A call whose caller ID has been shown already, or one on another line, has been
        // replaced by this one.
        if (call_ != 0 && (callerIdReported_ || callerGone_ || !sameLine(message.line)))
            endCall();
        if (call_ == 0) {
            beginCall(message.line);
            // The sink may refuse the call by returning 0; there is then nothing to report on.
            if (call_ == 0)
                return;
            sink_->ringing(0);
        }
        // A call begun by a ring without a label takes the label from its caller ID, so later
        // messages can be told apart by line.
        if (callLine_.isEmpty())
            callLine_ = message.line;
        callerIdReported_ = true;
        sink_->callerId(call_, message.callerId);
        return;
    case Kind::CallEnded:
        if (call_ != 0 && sameLine(message.line))
            callerGone();
        return;
    case Kind::Ignored:
        return;
    }
}

void NcidProvider::beginCall(const QString& line) {
    call_ = sink_ ? sink_->incomingCall(0) : 0;
    callLine_ = line;
    callerIdReported_ = false;
    callerGone_ = false;
}

// Reports the disconnect once per call. The flag is set before the sink is told, because the sink
// may drop the call from inside callState, and endCall then resets the flag.
void NcidProvider::callerGone() {
    if (call_ == 0 || callerGone_ || !sink_)
        return;
    callerGone_ = true;
    sink_->callState(call_, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
}

void NcidProvider::endCall() {
    // The handle is copied and the state cleared before the report, so a dropCall from inside
    // callState finds no current call and does not report idle again.
    const HCall call = call_;
    call_ = 0;
    callLine_.clear();
    callerIdReported_ = false;
    callerGone_ = false;
    if (sink_ && call != 0)
        sink_->callState(call, LINECALLSTATE_IDLE);
}

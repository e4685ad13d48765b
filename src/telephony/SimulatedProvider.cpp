/*
 * Plays a telephone line in memory: requests such as ring and hangup become sink notifications,
 * and numbers to dial are checked and kept in a list. A line must be opened before it takes calls,
 * and it holds one call at a time, call being 0 when it is free. Incoming calls go through
 * incoming, which raises the call and hands the ringing to ringOnce and the line's timer. endCall
 * resets a line silently, so whoever calls it decides whether the sink hears of the end.
 */
#include "telephony/SimulatedProvider.h"

#include "telephony/ModemProtocol.h"

using namespace Tapi;

// The first line has the bare name and later ones a number counted from 1, so index 1 ends in "
// 2".
QString SimulatedProvider::lineName(int line) {
    const QString name = QStringLiteral("Velmora 模拟线路");
    return line == 0 ? name : name + u' ' + QString::number(line + 1);
}

SimulatedProvider::SimulatedProvider(int lines, QObject* parent) : QObject(parent) {
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<Line>();
        line->ringTimer.setSingleShot(true);
        line->ringTimer.setInterval(ringInterval_);
        // The timer finds its line by index, which stays right because lines are added here and
        // not removed afterwards.
        connect(&line->ringTimer, &QTimer::timeout, this, [this, i] { ringOnce(i); });
        lines_.push_back(std::move(line));
    }
}

bool SimulatedProvider::isOpen(int line) const {
    return line >= 0 && line < deviceCount() && lines_[static_cast<size_t>(line)]->open;
}

qint32 SimulatedProvider::start(TelephonySink* sink) {
    sink_ = sink;
    return kSuccess;
}

// Calls end here without a callState notice. Clearing sink_ last also keeps ringOnce from
// reporting anything until the next start.
void SimulatedProvider::stop() {
    for (auto& l : lines_) {
        endCall(*l);
        l->open = false;
    }
    sink_ = nullptr;
}

DeviceCaps SimulatedProvider::deviceCaps(int device) const {
    if (device < 0 || device >= deviceCount())
        return {};
    return {true, lineName(device), LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE};
}

qint32 SimulatedProvider::openLine(int device, quint32 mediaModes) {
    if (device < 0 || device >= deviceCount())
        return LINEERR_BADDEVICEID;
    // One shared voice bit is enough: 0x14 (interactive voice and data modem) is accepted, 0x10
    // (data modem alone) is refused.
    if (!(mediaModes & (LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE)))
        return LINEERR_INVALMEDIAMODE;
    lines_[static_cast<size_t>(device)]->open = true;
    if (sink_)
        sink_->lineWorking(device, true);
    return kSuccess;
}

void SimulatedProvider::closeLine(int device) {
    if (device < 0 || device >= deviceCount())
        return;
    Line& l = *lines_[static_cast<size_t>(device)];
    endCall(l);
    if (l.open && sink_)
        sink_->lineWorking(device, false);
    l.open = false;
}

qint32 SimulatedProvider::makeCall(int device, HCall call, const QByteArray& address) {
    if (!isOpen(device))
        return LINEERR_INVALLINEHANDLE;
    Line& l = *lines_[static_cast<size_t>(device)];
    if (l.call != 0)
        return LINEERR_CALLUNAVAIL;
    // The address is checked before the line changes, so a refused one leaves the line free and
    // the list of dialled numbers as it was.
    const auto dial = ModemProtocol::dialableAddress(address);
    if (!dial)
        return LINEERR_INVALADDRESS;
    l.call = call;
    l.outgoing = true;
    l.dialled.append(QString::fromLatin1(*dial));
    while (l.dialled.size() > kMaxDialled)
        l.dialled.removeFirst();
    sink_->callState(call, LINECALLSTATE_DIALING);
    sink_->callState(call, LINECALLSTATE_PROCEEDING);
    return kSuccess;
}

void SimulatedProvider::dropCall(int device, HCall call) {
    if (!isOpen(device))
        return;
    Line& l = *lines_[static_cast<size_t>(device)];
    // A handle that is not the line's current call is ignored, so a late drop cannot end a newer
    // call.
    if (l.call != call)
        return;
    // The line is freed before the sink is told, so it can already take a new call from inside the
    // IDLE notice.
    endCall(l);
    sink_->callState(call, LINECALLSTATE_IDLE);
}

void SimulatedProvider::endCall(Line& l) {
    l.ringTimer.stop();
    l.ringsLeft = 0;
    l.call = 0;
    l.outgoing = false;
    l.hungUp = false;
}

QString SimulatedProvider::incoming(int line, const CallerId& id, int rings) {
    if (line < 0 || line >= deviceCount())
        return QStringLiteral("没有这条模拟线路");
    Line& l = *lines_[static_cast<size_t>(line)];
    if (!l.open || !sink_)
        return QStringLiteral("模拟线路没有打开（请在“Modem设置”中选择“%1”并重新启动）").arg(lineName(line));
    if (l.outgoing)
        return QStringLiteral("模拟线路正在拨号");
    if (l.hungUp)
        return QStringLiteral("模拟线路正在挂断，请稍候再试");
    // A request for 0 rings gives 1 and one for 250 gives 100. The limit is per request: repeated
    // requests can add up to more.
    rings = qBound(1, rings, 100);
    if (l.call != 0 && id.sameCaller(l.callerId)) { // the call is ringing already: more rings of it
        l.ringsLeft += rings;
        // A running timer keeps its cadence and just has more rings to give; after the last ring
        // it is idle, so the next ring has to be started here.
        if (!l.ringTimer.isActive())
            ringOnce(line);
        return QString();
    }
    if (l.call != 0) { // another caller: the one still ringing has hung up
        // The handle is copied because endCall sets it to 0 before the sink is told.
        const HCall ended = l.call;
        endCall(l);
        sink_->callState(ended, LINECALLSTATE_IDLE);
    }
    l.call = sink_->incomingCall(line);
    if (l.call == 0)
        return QStringLiteral("模拟线路没有打开");
    l.callerId = id;
    l.ringsLeft = rings;
    // The sink may drop the call while it handles this ring, which is why call is tested again
    // before the caller ID is sent.
    ringOnce(line);
    // Caller ID comes with the first ring, as a modem reports it between the first two.
    if (l.call != 0)
        sink_->callerId(l.call, id);
    return QString();
}

// Three rings at 5000 ms come at 0, 5000 and 10000 ms: the first directly from incoming, the
// others from the single-shot timer, started again while rings are left. After the last one the
// call stays on the line.
void SimulatedProvider::ringOnce(int line) {
    Line& l = *lines_[static_cast<size_t>(line)];
    if (l.call == 0 || l.ringsLeft <= 0 || !sink_)
        return;
    --l.ringsLeft;
    sink_->ringing(line);
    if (l.ringsLeft > 0)
        l.ringTimer.start(ringInterval_);
}

QString SimulatedProvider::ring(const QString& number, int rings, int line) {
    CallerId id;
    id.flags = LINECALLPARTYID_ADDRESS;
    id.number = number;
    return incoming(line, id, rings);
}

QString SimulatedProvider::ringWithheld(int rings, int line) {
    CallerId id;
    id.flags = LINECALLPARTYID_BLOCKED;
    return incoming(line, id, rings);
}

QString SimulatedProvider::hangup(int line) {
    if (!isOpen(line))
        return QStringLiteral("模拟线路没有打开");
    Line& l = *lines_[static_cast<size_t>(line)];
    if (l.call == 0 || l.hungUp)
        return QStringLiteral("模拟线路上没有通话");
    l.ringTimer.stop();
    l.ringsLeft = 0;
    // The call keeps its handle until dropCall or closeLine clears it; until then incoming refuses
    // new callers and a second hangup is turned away.
    l.hungUp = true;
    sink_->callState(l.call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    return QString();
}

QStringList SimulatedProvider::dialled(int line) const {
    if (line < 0 || line >= deviceCount())
        return {};
    return lines_[static_cast<size_t>(line)]->dialled;
}

// A wait already running keeps its old length; the new one applies from the next timer start.
void SimulatedProvider::setRingInterval(int ms) {
    ringInterval_ = qMax(1, ms);
}

/*
 * Turns requests from the program into provider operations, and the provider's reports into
 * listener callbacks and Qt signals. Requests check their handles against the tables of open lines
 * and known calls before the provider is asked. Reports update those tables at once, but events
 * about lines and calls wait in a queue that the event loop empties one per pass, so the listener
 * can lag behind the recorded state. Reports about a device's health or capabilities skip the
 * queue and emit signals directly. A line must be opened after start, and closing it forgets its
 * calls.
 */
#include "telephony/TelephonyService.h"

#include <QMetaObject>

using namespace Tapi;

namespace {

// openLine refuses a request with any bit outside this mask, even when its other bits are known.
constexpr quint32 kKnownMediaModes = LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_INTERACTIVEVOICE |
                                     LINEMEDIAMODE_AUTOMATEDVOICE | LINEMEDIAMODE_DATAMODEM |
                                     LINEMEDIAMODE_G3FAX;

} // namespace

TelephonyService::TelephonyService(std::unique_ptr<TelephonyProvider> provider, QObject* parent)
    : QObject(parent), provider_(std::move(provider)) {}

TelephonyService::~TelephonyService() {
    // The provider holds this object as its sink, so it is stopped while the tables and queue
    // still exist.
    shutdown();
}

quint32 TelephonyService::nextHandle() {
    // Handles are never 0 and never reused while the service lives.
    ++handleCounter_;
    if (handleCounter_ == 0)
        ++handleCounter_;
    // Lines and calls share the counter: if the first line opened gets 0x10001, a call made next
    // gets 0x10002.
    return 0x10000u + handleCounter_;
}

qint32 TelephonyService::start(LineListener* listener) {
    if (!listener)
        return LINEERR_INVALPOINTER;
    if (started_)
        return LINEERR_REINIT;
    // started_ is still false here, so post drops events reported from inside this call. A failure
    // leaves the service unstarted, and start may be tried again.
    const qint32 started = provider_->start(this);
    if (started != kSuccess)
        return started;
    started_ = true;
    listener_ = listener;
    deviceCount_ = provider_->deviceCount();
    return kSuccess;
}

DeviceCaps TelephonyService::deviceCaps(int device) const {
    // The default result has ok false, which tells the caller that the device is not there.
    if (!started_ || device < 0 || device >= deviceCount_)
        return {};
    return provider_->deviceCaps(device);
}

qint32 TelephonyService::openLine(int device, quint32 mediaModes, HLine* line) {
    if (!started_)
        return LINEERR_UNINITIALIZED;
    if (device < 0 || device >= deviceCount_)
        return LINEERR_BADDEVICEID;
    if (!line)
        return LINEERR_INVALPOINTER;
    // Taking calls means taking them for some media mode.
    if (mediaModes == 0 || (mediaModes & ~kKnownMediaModes) != 0)
        return LINEERR_INVALMEDIAMODE;
    // One open line per device: lineOfDevice relies on this to match a report to its line.
    if (lineOfDevice(device) != 0)
        return LINEERR_ALLOCATED;
    const qint32 opened = provider_->openLine(device, mediaModes);
    if (opened != kSuccess)
        return opened;
    const HLine handle = nextHandle();
    // The status mask begins at 0, so rings are not passed on until setStatusMessages asks for
    // them.
    lines_.insert(handle, Line{device, 0, false});
    *line = handle;
    return kSuccess;
}

qint32 TelephonyService::setStatusMessages(HLine line, quint32 lineStates) {
    auto it = lines_.find(line);
    if (it == lines_.end())
        return LINEERR_INVALLINEHANDLE;
    // One unsupported bit rejects the whole mask, and the earlier one stays in force.
    if (lineStates & ~provider_->deviceCaps(it->device).lineStates)
        return LINEERR_INVALLINESTATE;
    it->statusMessages = lineStates;
    return kSuccess;
}

qint32 TelephonyService::makeCall(HLine line, HCall* call, const QByteArray& destAddress) {
    const auto it = lines_.constFind(line);
    if (it == lines_.constEnd())
        return LINEERR_INVALLINEHANDLE;
    if (!call)
        return LINEERR_INVALPOINTER;
    // An idle call not yet deallocated does not block a new one; a call in any other state does.
    for (const Call& c : std::as_const(calls_))
        if (c.line == line && c.state != LINECALLSTATE_IDLE)
            return LINEERR_CALLUNAVAIL;
    const HCall handle = nextHandle();
    // Recorded before the provider is asked, so that a state it reports from inside makeCall finds
    // the call. A report of dialing changes nothing, as the call starts in that state.
    calls_.insert(handle, Call{line, it->device, LINECALLSTATE_DIALING});
    const qint32 placed = provider_->makeCall(it->device, handle, destAddress);
    if (placed != kSuccess) {
        calls_.remove(handle);
        return placed;
    }
    *call = handle;
    return kSuccess;
}

qint32 TelephonyService::dropCall(HCall call) {
    const auto it = calls_.constFind(call);
    if (it == calls_.constEnd())
        return LINEERR_INVALCALLHANDLE;
    if (it->state == LINECALLSTATE_IDLE)
        return LINEERR_INVALCALLSTATE;
    // The recorded state stays as it is until the provider reports idle through callState; only
    // then can deallocateCall succeed.
    provider_->dropCall(it->device, call);
    return kSuccess;
}

qint32 TelephonyService::deallocateCall(HCall call) {
    const auto it = calls_.find(call);
    if (it == calls_.end())
        return LINEERR_INVALCALLHANDLE;
    if (it->state != LINECALLSTATE_IDLE)
        return LINEERR_INVALCALLSTATE;
    calls_.erase(it);
    return kSuccess;
}

qint32 TelephonyService::closeLine(HLine line) {
    const auto it = lines_.find(line);
    if (it == lines_.end())
        return LINEERR_INVALLINEHANDLE;
    const int device = it->device;
    // The line and its calls go before the provider closes the device, so late reports about them
    // find nothing. Events already queued stay there until deliverNext discards them.
    lines_.erase(it);
    for (auto c = calls_.begin(); c != calls_.end();) {
        if (c->line == line)
            c = calls_.erase(c);
        else
            ++c;
    }
    provider_->closeLine(device);
    return kSuccess;
}

void TelephonyService::shutdown() {
    if (!started_)
        return;
    // A copy of the keys, because closeLine erases from lines_ during the loop.
    const QList<HLine> open = lines_.keys();
    for (HLine line : open)
        closeLine(line);
    provider_->stop();
    started_ = false;
    listener_ = nullptr;
    deviceCount_ = 0;
    problems_.clear();
    lineStates_.clear();
    // A deliverNext already posted still runs; it returns on an empty queue, or delivers the first
    // event of a service started again meanwhile.
    queue_.clear();
}

HLine TelephonyService::lineOfDevice(int device) const {
    for (auto it = lines_.constBegin(); it != lines_.constEnd(); ++it)
        if (it->device == device)
            return it.key();
    return 0;
}

HCall TelephonyService::incomingCall(int device) {
    const HLine line = lineOfDevice(device);
    if (line == 0)
        return 0;
    const HCall handle = nextHandle();
    // The call is known before its event is delivered, so the provider can report on the returned
    // handle at once.
    calls_.insert(handle, Call{line, device, LINECALLSTATE_OFFERING});
    post({Event::Kind::Offered, line, handle, LINECALLSTATE_OFFERING, 0, {}, {}});
    return handle;
}

void TelephonyService::callerId(HCall call, const CallerId& id) {
    const auto it = calls_.constFind(call);
    if (it == calls_.constEnd())
        return;
    // The time is taken at the report, since delivery may come later.
    post({Event::Kind::Caller, it->line, call, 0, 0, id, QDateTime::currentDateTime()});
}

void TelephonyService::ringing(int device) {
    const HLine line = lineOfDevice(device);
    if (line == 0)
        return;
    Line& l = lines_[line];
    if (!(l.statusMessages & LINEDEVSTATE_RINGING))
        return;
    // A ring that is still waiting stands for any further ones: a modem repeating RING faster
    // than the program takes events cannot fill the queue.
    if (l.ringPending)
        return;
    l.ringPending = true;
    post({Event::Kind::Ring, line, 0, 0, 0, {}, {}});
}

void TelephonyService::callState(HCall call, quint32 state, quint32 mode) {
    const auto it = calls_.find(call);
    if (it == calls_.end() || it->state == state)
        return;
    // Changed ahead of the listener's event: dropCall may already refuse a call as idle before the
    // listener has heard of it.
    it->state = state;
    post({Event::Kind::State, it->line, call, state, mode, {}, {}});
    // A ring still waiting belonged to this call: the next ring, of the line's next call, must
    // come after the end of this one, or that call would be left without its ring timer.
    if (state == LINECALLSTATE_IDLE)
        if (const auto line = lines_.find(it->line); line != lines_.end())
            line->ringPending = false;
}

void TelephonyService::capabilitiesChanged() {
    emit devicesChanged();
}

void TelephonyService::deviceProblem(int device, const QString& text) {
    // A device without an entry compares equal to empty text, so clearing a problem that was never
    // reported emits nothing.
    if (problems_.value(device) == text)
        return;
    if (text.isEmpty())
        problems_.remove(device);
    else
        problems_.insert(device, text);
    emit deviceProblemChanged(device, text);
}

void TelephonyService::lineWorking(int device, bool working) {
    const LineState was = lineStates_.value(device);
    // The first report always passes, even "not working", which matches the default value; an
    // invalid time marks that nothing was said before.
    if (was.since.isValid() && was.working == working)
        return;
    lineStates_.insert(device, {working, QDateTime::currentDateTime()});
    emit lineStateChanged(device);
}

void TelephonyService::deviceRecovered(int device, const QString& text) {
    emit deviceWorksAgain(device, text);
}

void TelephonyService::probeDevices() {
    if (started_)
        provider_->probe();
}

void TelephonyService::reprobeDevices() {
    if (started_)
        provider_->reprobe();
}

void TelephonyService::post(Event e) {
    if (!started_)
        return;
    queue_.enqueue(std::move(e));
    scheduleDelivery();
}

void TelephonyService::scheduleDelivery() {
    // At most one delivery is posted at a time; three waiting events take three passes of the
    // event loop.
    if (deliveryScheduled_ || queue_.isEmpty())
        return;
    deliveryScheduled_ = true;
    QMetaObject::invokeMethod(this, &TelephonyService::deliverNext, Qt::QueuedConnection);
}

void TelephonyService::deliverNext() {
    deliveryScheduled_ = false;
    if (queue_.isEmpty())
        return;
    const Event e = queue_.dequeue();
    // The next one goes through the event loop again, after whatever else is waiting there.
    scheduleDelivery();
    // Looked up at delivery, as the line may have closed since the event was queued. The next
    // delivery is already scheduled, so discarding this event does not stall the queue.
    const auto line = lines_.find(e.line);
    if (line == lines_.end() || !listener_)
        return;
    // The listener may close the line or shut the service down.
    switch (e.kind) {
    case Event::Kind::Offered:
        listener_->callOffered(e.line, e.call);
        return;
    case Event::Kind::State:
        listener_->callStateChanged(e.line, e.call, e.state, e.mode);
        return;
    case Event::Kind::Caller:
        listener_->callerIdentified(e.line, e.call, e.caller, e.time);
        return;
    case Event::Kind::Ring:
        // Cleared before the callback, which may close the line and invalidate the iterator; a
        // ring reported during the callback can then be queued anew.
        line->ringPending = false;
        listener_->lineRinging(e.line);
        return;
    }
}

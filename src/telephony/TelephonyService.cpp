#include "telephony/TelephonyService.h"

#include "core/Cp936.h"

#include <QMetaObject>

using namespace Tapi;

namespace {

constexpr quint32 kKnownMediaModes = LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_INTERACTIVEVOICE |
                                     LINEMEDIAMODE_AUTOMATEDVOICE | LINEMEDIAMODE_DATAMODEM |
                                     LINEMEDIAMODE_G3FAX;
constexpr quint32 kKnownPrivileges =
    LINECALLPRIVILEGE_NONE | LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;

} // namespace

TelephonyService::TelephonyService(std::unique_ptr<TelephonyProvider> provider, QObject* parent)
    : QObject(parent), provider_(std::move(provider)) {}

TelephonyService::~TelephonyService() {
    if (app_ != 0)
        lineShutdown(app_);
}

quint32 TelephonyService::nextHandle() {
    // Handles are never 0 and never reused while the service lives.
    ++handleCounter_;
    if (handleCounter_ == 0)
        ++handleCounter_;
    return 0x10000u + handleCounter_;
}

qint32 TelephonyService::lineInitialize(HLineApp* lphLineApp, void* hInstance, LineCallback callback,
                                        const QByteArray& appName, quint32* lpdwNumDevs) {
    Q_UNUSED(hInstance);
    Q_UNUSED(appName);
    if (!lphLineApp || !lpdwNumDevs || !callback)
        return LINEERR_INVALPOINTER;
    if (app_ != 0)
        return LINEERR_REINIT;
    const qint32 started = provider_->start(this);
    if (started != kSuccess)
        return started;
    app_ = nextHandle();
    callback_ = std::move(callback);
    deviceCount_ = provider_->deviceCount();
    *lphLineApp = app_;
    *lpdwNumDevs = static_cast<quint32>(deviceCount_);
    return kSuccess;
}

qint32 TelephonyService::lineNegotiateAPIVersion(HLineApp hLineApp, quint32 deviceId, quint32 apiLowVersion,
                                                 quint32 apiHighVersion, quint32* lpdwApiVersion,
                                                 LineExtensionId* lpExtensionId) {
    if (!validApp(hLineApp))
        return LINEERR_INVALAPPHANDLE;
    if (deviceId >= static_cast<quint32>(deviceCount_))
        return LINEERR_BADDEVICEID;
    if (!lpdwApiVersion || !lpExtensionId)
        return LINEERR_INVALPOINTER;
    if (apiLowVersion > apiHighVersion || apiHighVersion < kLowestApiVersion ||
        apiLowVersion > kHighestApiVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    *lpdwApiVersion = qMin(apiHighVersion, kHighestApiVersion);
    *lpExtensionId = LineExtensionId{};
    return kSuccess;
}

qint32 TelephonyService::lineGetDevCaps(HLineApp hLineApp, quint32 deviceId, quint32 apiVersion,
                                        quint32 extVersion, LineDevCaps* lpLineDevCaps) {
    if (!validApp(hLineApp))
        return LINEERR_INVALAPPHANDLE;
    if (deviceId >= static_cast<quint32>(deviceCount_))
        return LINEERR_BADDEVICEID;
    if (apiVersion < kLowestApiVersion || apiVersion > kHighestApiVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    if (extVersion != 0)
        return LINEERR_INCOMPATIBLEEXTVERSION;
    if (!lpLineDevCaps)
        return LINEERR_INVALPOINTER;
    if (lpLineDevCaps->dwTotalSize() < LineDevCaps::kFixedSize)
        return LINEERR_STRUCTURETOOSMALL;
    const DeviceCaps caps = provider_->deviceCaps(static_cast<int>(deviceId));
    if (!caps.ok)
        return LINEERR_NODEVICE;
    lpLineDevCaps->reset(LineDevCaps::kFixedSize);
    lpLineDevCaps->setField(LineDevCaps::kMediaModes, caps.mediaModes);
    lpLineDevCaps->setField(LineDevCaps::kLineFeatures, caps.lineFeatures);
    if (!caps.lineName.isEmpty())
        lpLineDevCaps->putText(Cp936::encode(caps.lineName), LineDevCaps::kLineNameSize,
                               LineDevCaps::kLineNameOffset);
    return kSuccess;
}

qint32 TelephonyService::lineOpen(HLineApp hLineApp, quint32 deviceId, HLine* lphLine, quint32 apiVersion,
                                  quint32 extVersion, quintptr callbackInstance, quint32 privileges,
                                  quint32 mediaModes, const void* lpCallParams) {
    Q_UNUSED(lpCallParams);
    if (!validApp(hLineApp))
        return LINEERR_INVALAPPHANDLE;
    if (deviceId >= static_cast<quint32>(deviceCount_))
        return LINEERR_BADDEVICEID;
    if (!lphLine)
        return LINEERR_INVALPOINTER;
    if (apiVersion < kLowestApiVersion || apiVersion > kHighestApiVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    if (extVersion != 0)
        return LINEERR_INCOMPATIBLEEXTVERSION;
    if (privileges == 0 || (privileges & ~kKnownPrivileges) != 0 ||
        ((privileges & LINECALLPRIVILEGE_NONE) && privileges != LINECALLPRIVILEGE_NONE))
        return LINEERR_INVALPRIVSELECT;
    // Owning calls means taking them for some media mode.
    if ((privileges & LINECALLPRIVILEGE_OWNER) && (mediaModes == 0 || (mediaModes & ~kKnownMediaModes) != 0))
        return LINEERR_INVALMEDIAMODE;
    const int device = static_cast<int>(deviceId);
    if (lineOfDevice(device) != 0)
        return LINEERR_ALLOCATED;
    const qint32 opened = provider_->openLine(device, mediaModes);
    if (opened != kSuccess)
        return opened;
    const HLine line = nextHandle();
    lines_.insert(line, Line{device, callbackInstance, 0, false});
    *lphLine = line;
    return kSuccess;
}

qint32 TelephonyService::lineSetStatusMessages(HLine hLine, quint32 lineStates, quint32 addressStates) {
    Q_UNUSED(addressStates);
    auto it = lines_.find(hLine);
    if (it == lines_.end())
        return LINEERR_INVALLINEHANDLE;
    if (lineStates & ~provider_->deviceCaps(it->device).lineStates)
        return LINEERR_INVALLINESTATE;
    it->statusMessages = lineStates;
    return kSuccess;
}

qint32 TelephonyService::lineGetCallInfo(HCall hCall, LineCallInfo* lpCallInfo) {
    const auto it = calls_.constFind(hCall);
    if (it == calls_.constEnd())
        return LINEERR_INVALCALLHANDLE;
    if (!lpCallInfo)
        return LINEERR_INVALPOINTER;
    if (lpCallInfo->dwTotalSize() < LineCallInfo::kFixedSize)
        return LINEERR_STRUCTURETOOSMALL;
    lpCallInfo->reset(LineCallInfo::kFixedSize);
    lpCallInfo->setField(LineCallInfo::kLine, it->line);
    lpCallInfo->setField(LineCallInfo::kCallState, it->state);
    lpCallInfo->setField(LineCallInfo::kCallerIdFlags, it->callerId.flags);
    if (it->callerId.flags & LINECALLPARTYID_ADDRESS)
        lpCallInfo->putText(Cp936::encode(it->callerId.number), LineCallInfo::kCallerIdSize,
                            LineCallInfo::kCallerIdOffset);
    if (it->callerId.flags & LINECALLPARTYID_NAME)
        lpCallInfo->putText(Cp936::encode(it->callerId.name), LineCallInfo::kCallerIdNameSize,
                            LineCallInfo::kCallerIdNameOffset);
    return kSuccess;
}

qint32 TelephonyService::lineMakeCall(HLine hLine, HCall* lphCall, const QByteArray& destAddress,
                                      quint32 countryCode, const void* lpCallParams) {
    Q_UNUSED(countryCode);
    Q_UNUSED(lpCallParams);
    const auto it = lines_.constFind(hLine);
    if (it == lines_.constEnd())
        return LINEERR_INVALLINEHANDLE;
    if (!lphCall)
        return LINEERR_INVALPOINTER;
    for (const Call& call : std::as_const(calls_))
        if (call.line == hLine && call.state != LINECALLSTATE_IDLE)
            return LINEERR_CALLUNAVAIL;
    const HCall handle = nextHandle();
    calls_.insert(handle, Call{hLine, it->device, LINECALLSTATE_DIALING, {}});
    const qint32 placed = provider_->makeCall(it->device, handle, destAddress);
    if (placed != kSuccess) {
        calls_.remove(handle);
        return placed;
    }
    *lphCall = handle;
    const qint32 request = ++requestCounter_;
    post({hLine, 0, LINE_REPLY, static_cast<quintptr>(request), 0, 0});
    return request;
}

qint32 TelephonyService::lineDrop(HCall hCall, const char* userUserInfo, quint32 size) {
    Q_UNUSED(userUserInfo);
    Q_UNUSED(size);
    const auto it = calls_.constFind(hCall);
    if (it == calls_.constEnd())
        return LINEERR_INVALCALLHANDLE;
    if (it->state == LINECALLSTATE_IDLE)
        return LINEERR_INVALCALLSTATE;
    provider_->dropCall(it->device, hCall);
    const qint32 request = ++requestCounter_;
    post({it->line, 0, LINE_REPLY, static_cast<quintptr>(request), 0, 0});
    return request;
}

qint32 TelephonyService::lineDeallocateCall(HCall hCall) {
    const auto it = calls_.find(hCall);
    if (it == calls_.end())
        return LINEERR_INVALCALLHANDLE;
    if (it->state != LINECALLSTATE_IDLE)
        return LINEERR_INVALCALLSTATE;
    calls_.erase(it);
    return kSuccess;
}

qint32 TelephonyService::lineClose(HLine hLine) {
    const auto it = lines_.find(hLine);
    if (it == lines_.end())
        return LINEERR_INVALLINEHANDLE;
    const int device = it->device;
    lines_.erase(it);
    for (auto c = calls_.begin(); c != calls_.end();) {
        if (c->line == hLine)
            c = calls_.erase(c);
        else
            ++c;
    }
    provider_->closeLine(device);
    return kSuccess;
}

qint32 TelephonyService::lineShutdown(HLineApp hLineApp) {
    if (!validApp(hLineApp))
        return LINEERR_INVALAPPHANDLE;
    const QList<HLine> open = lines_.keys();
    for (HLine line : open)
        lineClose(line);
    provider_->stop();
    app_ = 0;
    callback_ = nullptr;
    deviceCount_ = 0;
    problems_.clear();
    queue_.clear();
    return kSuccess;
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
    calls_.insert(handle, Call{line, device, LINECALLSTATE_OFFERING, {}});
    const quintptr owner = LINECALLPRIVILEGE_OWNER;
    post({line, handle, LINE_APPNEWCALL, 0, handle, owner});
    post({line, handle, LINE_CALLSTATE, LINECALLSTATE_OFFERING, 0, owner});
    return handle;
}

void TelephonyService::callerId(HCall call, const CallerId& id) {
    const auto it = calls_.find(call);
    if (it == calls_.end())
        return;
    it->callerId = id;
    post({it->line, call, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0});
}

void TelephonyService::ringing(int device) {
    const HLine line = lineOfDevice(device);
    if (line == 0)
        return;
    Line& l = lines_[line];
    if (!(l.statusMessages & LINEDEVSTATE_RINGING))
        return;
    // A ring that is still waiting stands for any further ones: a modem repeating RING faster
    // than the program takes notifications cannot fill the queue.
    if (l.ringPending)
        return;
    l.ringPending = true;
    post({line, line, LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, 0, 0});
}

void TelephonyService::callState(HCall call, quint32 state, quint32 mode) {
    const auto it = calls_.find(call);
    if (it == calls_.end() || it->state == state)
        return;
    it->state = state;
    post({it->line, call, LINE_CALLSTATE, state, mode, 0});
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
    if (problems_.value(device) == text)
        return;
    if (text.isEmpty())
        problems_.remove(device);
    else
        problems_.insert(device, text);
    emit deviceProblemChanged(device, text);
}

void TelephonyService::probeDevices() {
    if (app_ != 0)
        provider_->probe();
}

void TelephonyService::reprobeDevices() {
    if (app_ != 0)
        provider_->reprobe();
}

void TelephonyService::post(const Notification& n) {
    if (app_ == 0)
        return;
    queue_.enqueue(n);
    scheduleDelivery();
}

void TelephonyService::scheduleDelivery() {
    if (deliveryScheduled_ || queue_.isEmpty())
        return;
    deliveryScheduled_ = true;
    QMetaObject::invokeMethod(this, &TelephonyService::deliverNext, Qt::QueuedConnection);
}

void TelephonyService::deliverNext() {
    deliveryScheduled_ = false;
    if (queue_.isEmpty())
        return;
    const Notification n = queue_.dequeue();
    // The next one goes through the event loop again, after whatever else is waiting there.
    scheduleDelivery();
    const auto line = lines_.find(n.line);
    if (line == lines_.end() || !callback_)
        return;
    if (n.message == LINE_LINEDEVSTATE && n.param1 == LINEDEVSTATE_RINGING)
        line->ringPending = false;
    const quintptr instance = line->instance;
    const LineCallback callback = callback_; // the callback may shut the service down
    callback(n.device, n.message, instance, n.param1, n.param2, n.param3);
}

#include "telephony/LineManager.h"

#include "gui/Dialogs.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "telephony/ModemProtocol.h"
#include "telephony/TelephonyService.h"
#include "telephony/TelephonySettings.h"

#include <QTimer>

using namespace Tapi;

LineManager::LineManager(TelephonyService& service, LineManagerHost& host, QObject* parent)
    : QObject(parent), service_(service), host_(host) {
    for (int i = 0; i < kSlotCount; ++i) {
        LineSlot& s = slot(i);
        s.timRing = new QTimer(this);
        s.timRing->setObjectName(QStringLiteral("timRing%1").arg(i));
        s.timRing->setInterval(kRingInterval);
        s.timRing->setSingleShot(true);
        // A coarse timer may fire up to 5 % early, and rings 6 s apart must keep the call.
        s.timRing->setTimerType(Qt::PreciseTimer);
        connect(s.timRing, &QTimer::timeout, this, [this, i] { timRing_Timer(i); });
        s.timDropCall = new QTimer(this);
        s.timDropCall->setObjectName(QStringLiteral("timDropCall%1").arg(i));
        s.timDropCall->setInterval(kDropInterval);
        s.timDropCall->setSingleShot(true);
        s.timDropCall->setTimerType(Qt::PreciseTimer);
        connect(s.timDropCall, &QTimer::timeout, this, [this, i] { timDropCall_Timer(i); });
    }
}

LineManager::~LineManager() {
    // The service must not call back into a line manager that is gone.
    if (appHandle_ != 0)
        service_.lineShutdown(appHandle_);
}

QString LineManager::initializeFailedText() {
    return QStringLiteral(
        "Compatibility problem with your modem and TAPI (Windows),please contact your modem provider");
}

QString LineManager::openErrorText(int slot, qint32 result) {
    return QStringLiteral("Line%1 Error:  %2").arg(slot).arg(resultHex(result));
}

QString LineManager::statusMessagesErrorText(int slot) {
    if (slot == 0)
        return QStringLiteral(
            "Line0 is opened by another application or modem setting incorrect,please reboot your computer");
    return QStringLiteral("Can not initialize callback message of line%1").arg(slot);
}

void LineManager::showError(const QString& text) {
    Dialogs::instance().message(host_.dialogParent(), text, Dialogs::Icon::Stop);
}

void LineManager::ResetLines() {
    for (LineSlot& s : slots_) {
        s.hLine = 0;
        s.hCall = 0;
    }
    appHandle_ = 0;
}

bool LineManager::StartTelephony() {
    quint32 count = 0;
    HLineApp app = 0;
    const qint32 result = service_.lineInitialize(
        &app, nullptr,
        [this](quint32 hDevice, quint32 message, quintptr instance, quintptr p1, quintptr p2, quintptr p3) {
            lineCallback(hDevice, message, instance, p1, p2, p3);
        },
        Dialogs::applicationTitle().toLatin1(), &count);
    if (result != kSuccess) {
        showError(initializeFailedText());
        host_.EndProgramNow();
        return false;
    }
    appHandle_ = app;
    deviceCount_ = static_cast<int>(qMin<quint32>(count, static_cast<quint32>(kSlotCount)));
    for (int i = 0; i < deviceCount_; ++i) {
        quint32 version = 0;
        LineExtensionId extension;
        if (service_.lineNegotiateAPIVersion(appHandle_, static_cast<quint32>(i), kLowVersion, kHighVersion,
                                             &version, &extension) == kSuccess &&
            version > agreedVersion_)
            agreedVersion_ = version;
    }
    return true;
}

int LineManager::chosenDevice() const {
    const Settings settings;
    const int byPath = service_.provider().deviceWithPath(TelephonySettings::modemDevice(settings));
    return byPath >= 0 ? byPath : TextUtil::NumericValue(settings.GetSetting(Settings::kModem));
}

void LineManager::OpenLine() {
    OpenLine(chosenDevice());
}

void LineManager::OpenLine(int n) {
    if (n < 0 || n >= kSlotCount)
        return;
    LineSlot& s = slot(n);
    const qint32 result =
        service_.lineOpen(appHandle_, static_cast<quint32>(n), &s.hLine, agreedVersion_, 0, 0,
                          LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR, s.mediaMode, nullptr);
    if (result < 0) {
        showError(openErrorText(n, result));
        return;
    }
    if (service_.lineSetStatusMessages(s.hLine, LINEDEVSTATE_RINGING, 0) != kSuccess)
        showError(statusMessagesErrorText(n));
}

bool LineManager::placesCalls(int i) const {
    LineDevCaps caps;
    // A device whose capabilities cannot be read is not refused here: dialling tries it.
    if (service_.lineGetDevCaps(appHandle_, static_cast<quint32>(i), agreedVersion_, 0, &caps) != kSuccess)
        return true;
    return (caps.dwLineFeatures() & LINEFEATURE_MAKECALL) != 0;
}

bool LineManager::DropCall(int i) {
    if (i < 0 || i >= kSlotCount)
        return false;
    const HCall call = slot(i).hCall;
    service_.lineDrop(call, nullptr, 0);
    // A call the service knows ends in an idle notification, even when it was idle already and
    // the drop was refused: that notification is still on its way.
    LineCallInfo info;
    return call != 0 && service_.lineGetCallInfo(call, &info) == kSuccess;
}

void LineManager::CloseLines() {
    for (LineSlot& s : slots_)
        if (s.hLine != 0)
            service_.lineClose(s.hLine);
    service_.lineShutdown(appHandle_);
    appHandle_ = 0;
}

void LineManager::lineCallback(quint32 hDevice, quint32 message, quintptr instance, quintptr param1,
                               quintptr param2, quintptr param3) {
    Q_UNUSED(instance);
    Q_UNUSED(param2);
    Q_UNUSED(param3);
    switch (message) {
    case LINE_CALLINFO:
        if (param1 == LINECALLINFOSTATE_CALLERID)
            captureCallerId(hDevice);
        break;
    case LINE_CALLSTATE:
        callStateChanged(hDevice, static_cast<quint32>(param1));
        break;
    case LINE_LINEDEVSTATE:
        if (param1 == LINEDEVSTATE_RINGING) {
            for (LineSlot& s : slots_) {
                if (s.hLine == hDevice) {
                    s.timRing->start(); // restarts a running timer
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
}

void LineManager::callStateChanged(HCall call, quint32 state) {
    switch (state) {
    case LINECALLSTATE_OFFERING: {
        LineCallInfo info;
        if (service_.lineGetCallInfo(call, &info) != kSuccess)
            return;
        for (LineSlot& s : slots_) {
            if (s.hLine == info.hLine()) {
                s.hCall = call;
                return;
            }
        }
        return;
    }
    case LINECALLSTATE_DISCONNECTED:
        for (LineSlot& s : slots_) {
            if (s.hCall == call) {
                s.timDropCall->start();
                return;
            }
        }
        return;
    case LINECALLSTATE_IDLE:
        host_.ResetDialButtons();
        for (int i = 0; i < kSlotCount; ++i) {
            LineSlot& s = slot(i);
            if (s.hCall == call) {
                service_.lineDeallocateCall(call);
                s.hCall = 0;
                // The timers belonged to the call that ended; left running they would drop the
                // next call placed on this line.
                s.timRing->stop();
                s.timDropCall->stop();
                emit lineIdle(i);
                return;
            }
        }
        return;
    default:
        return;
    }
}

void LineManager::captureCallerId(HCall call) {
    LineCallInfo info;
    if (service_.lineGetCallInfo(call, &info) != kSuccess)
        return;
    if (info.dwCallerIDFlags() & LINECALLPARTYID_ADDRESS) {
        // Outside input: no control character may split or forge a line of the call list or
        // the log, and its length is bounded.
        callerNumber_ =
            TextUtil::TrimBlanks(ModemProtocol::cleanCallerText(TextUtil::TrimBlanks(info.callerId())));
    } else {
        callerNumber_ = QStringLiteral("UNKNOWN");
    }
    // Caller identification gets the number first, then the call list.
    host_.IdentifyCaller(callerNumber_);
    host_.AppendCallEntry(QStringLiteral("L-") + callerNumber_);
}

void LineManager::timRing_Timer(int i) {
    slot(i).timRing->stop();
    slot(i).timDropCall->start();
}

void LineManager::timDropCall_Timer(int i) {
    slot(i).timDropCall->stop();
    DropCall(i);
}

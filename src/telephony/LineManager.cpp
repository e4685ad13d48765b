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
    // The service must not report to a line manager that is gone.
    service_.shutdown();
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
}

bool LineManager::StartTelephony() {
    if (service_.start(this) != kSuccess) {
        showError(initializeFailedText());
        host_.EndProgramNow();
        return false;
    }
    deviceCount_ = qMin(service_.deviceCount(), kSlotCount);
    chooseMediaModes();
    // A modem that tells later what it is gets the media mode it then has.
    connect(&service_, &TelephonyService::devicesChanged, this, &LineManager::chooseMediaModes,
            Qt::UniqueConnection);
    return true;
}

std::optional<quint32> LineManager::mediaModeFor(const QString& lineName, quint32 mediaModes) {
    if (lineName.isEmpty())
        return std::nullopt;
    // Interactive voice beside the data modem alone is what a data-only modem claims.
    if (mediaModes == (LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM))
        return std::nullopt;
    if (mediaModes & LINEMEDIAMODE_INTERACTIVEVOICE)
        return LINEMEDIAMODE_INTERACTIVEVOICE;
    if (mediaModes & LINEMEDIAMODE_AUTOMATEDVOICE)
        return LINEMEDIAMODE_AUTOMATEDVOICE;
    return std::nullopt;
}

void LineManager::chooseMediaModes() {
    for (int i = 0; i < deviceCount_; ++i) {
        const DeviceCaps caps = service_.deviceCaps(i);
        if (!caps.ok)
            continue;
        const auto mode = caps.probed || caps.lineName.isEmpty()
                              ? mediaModeFor(caps.lineName, caps.mediaModes)
                              : std::optional<quint32>(LINEMEDIAMODE_INTERACTIVEVOICE);
        if (mode)
            slot(i).mediaMode = *mode;
    }
}

int LineManager::chosenDevice() const {
    const Settings settings;
    const int byPath = service_.provider().deviceWithPath(TelephonySettings::modemDevice(settings));
    return byPath >= 0 ? byPath : TextUtil::NumericValue(settings.GetSetting(Settings::kModem));
}

std::optional<int> LineManager::chosenLine() const {
    const int chosen = chosenDevice();
    if (chosen < 0 || chosen >= deviceCount_)
        return std::nullopt;
    return chosen;
}

bool LineManager::saveChosenLine(int device) const {
    const Settings settings;
    const QString path = device < 0 ? QString() : service_.provider().devicePath(device);
    return settings.SaveSetting(Settings::kModem, QString::number(device)) &&
           settings.SaveSetting(TelephonySettings::kModemDevice, path, TelephonySettings::kGroup);
}

void LineManager::OpenLine() {
    OpenLine(chosenDevice());
}

void LineManager::OpenLine(int n) {
    if (n < 0 || n >= kSlotCount)
        return;
    LineSlot& s = slot(n);
    const qint32 result = service_.openLine(n, s.mediaMode, &s.hLine);
    if (result < 0) {
        showError(openErrorText(n, result));
        return;
    }
    if (service_.setStatusMessages(s.hLine, LINEDEVSTATE_RINGING) != kSuccess)
        showError(statusMessagesErrorText(n));
}

bool LineManager::placesCalls(int i) const {
    const DeviceCaps caps = service_.deviceCaps(i);
    // A device whose capabilities cannot be read is not refused here: dialling tries it.
    if (!caps.ok)
        return true;
    return (caps.lineFeatures & LINEFEATURE_MAKECALL) != 0;
}

bool LineManager::DropCall(int i) {
    if (i < 0 || i >= kSlotCount)
        return false;
    const HCall call = slot(i).hCall;
    service_.dropCall(call);
    // A call the service knows ends in an idle event, even when it was idle already and the drop
    // was refused: that event is still on its way.
    return call != 0 && service_.hasCall(call);
}

void LineManager::CloseLines() {
    for (LineSlot& s : slots_)
        if (s.hLine != 0)
            service_.closeLine(s.hLine);
    service_.shutdown();
}

int LineManager::slotOfLine(HLine line) const {
    for (int i = 0; i < kSlotCount; ++i)
        if (slot(i).hLine == line)
            return i;
    return -1;
}

void LineManager::callOffered(HLine line, HCall call) {
    if (const int i = slotOfLine(line); i >= 0)
        slot(i).hCall = call;
}

void LineManager::lineRinging(HLine line) {
    if (const int i = slotOfLine(line); i >= 0)
        slot(i).timRing->start(); // restarts a running timer
}

void LineManager::callStateChanged(HLine line, HCall call, quint32 state, quint32 mode) {
    Q_UNUSED(line);
    Q_UNUSED(mode);
    switch (state) {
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
                service_.deallocateCall(call);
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

namespace {

// Outside input: no control character may split or forge a line of the call list or the log,
// and its length is bounded.
QString cleanCallerText(const QString& text) {
    return TextUtil::TrimBlanks(ModemProtocol::cleanCallerText(TextUtil::TrimBlanks(text)));
}

// What a line sends in the name's place when it has none: these words name nobody.
QString callerName(const CallerId& caller) {
    if (!(caller.flags & LINECALLPARTYID_NAME))
        return QString();
    const QString name = cleanCallerText(caller.name);
    static const QStringList kNoName{
        QStringLiteral("NO NAME"),     QStringLiteral("NONAME"),      QStringLiteral("NONE"),
        QStringLiteral("PRIVATE"),     QStringLiteral("P"),           QStringLiteral("O"),
        QStringLiteral("OUT-OF-AREA"), QStringLiteral("OUT OF AREA"), QStringLiteral("ANONYMOUS"),
        QStringLiteral("UNKNOWN"),     QStringLiteral("UNAVAILABLE"), QStringLiteral("-"),
    };
    return kNoName.contains(name, Qt::CaseInsensitive) ? QString() : name;
}

} // namespace

void LineManager::callerIdentified(HLine line, HCall call, const CallerId& caller, const QDateTime& time) {
    if (!service_.hasCall(call))
        return;
    caller_.line = slotOfLine(line);
    caller_.number =
        (caller.flags & LINECALLPARTYID_ADDRESS) ? cleanCallerText(caller.number) : QStringLiteral("UNKNOWN");
    caller_.name = callerName(caller);
    caller_.time = time;
    // Caller identification gets the number first, then the call list.
    host_.IdentifyCaller(caller_);
    host_.AppendCallEntry(QStringLiteral("L-") + caller_.number);
}

void LineManager::timRing_Timer(int i) {
    slot(i).timRing->stop();
    slot(i).timDropCall->start();
}

void LineManager::timDropCall_Timer(int i) {
    slot(i).timDropCall->stop();
    DropCall(i);
}

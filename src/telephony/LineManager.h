#pragma once

#include "telephony/IncomingCaller.h"
#include "telephony/Tapi.h"
#include "telephony/TelephonyService.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>

class QTimer;
class QWidget;

// What the line manager needs from the main window.
class LineManagerHost {
public:
    virtual ~LineManagerHost() = default;
    // Shows the caller in the record panel (a match) or prepares the panel for a new contact.
    virtual void IdentifyCaller(const IncomingCaller& caller) = 0;
    // Adds "L-..." or "B-..." with the time to the call list and the day's log.
    virtual void AppendCallEntry(const QString& text) = 0;
    // All four dial buttons enabled and captioned "拨 号".
    virtual void ResetDialButtons() = 0;
    // Telephony cannot start: the program ends at once, without its shutdown steps.
    virtual void EndProgramNow() = 0;
    // Owner of the line manager's message boxes.
    virtual QWidget* dialogParent() { return nullptr; }
};

// The program's side of the telephone lines: four slots (slot i is device i) with the media
// mode each line is opened for, the start of the telephony service, the one line the user chose,
// the events of incoming calls, the ring and drop timers that end a call once it stops ringing,
// and the close at shutdown.
class LineManager : public QObject, private LineListener {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 4;
    static constexpr int kRingInterval = 6300;
    static constexpr int kDropInterval = 300;

    struct LineSlot {
        Tapi::HLine hLine = 0;
        Tapi::HCall hCall = 0;
        quint32 mediaMode = 0; // 4, 8, or 0 when the device cannot carry voice (see mediaModeFor)
        QTimer* timRing = nullptr;
        QTimer* timDropCall = nullptr;
    };

    LineManager(TelephonyService& service, LineManagerHost& host, QObject* parent = nullptr);
    ~LineManager() override;

    TelephonyService& service() { return service_; }

    void ResetLines();
    // Starts the telephony service and gives each slot its media mode; on failure says so and
    // asks the host to end the program.
    bool StartTelephony();
    // Opens the line of the chosen device (0 to 3) when there is one.
    void OpenLine();
    // Opens slot n's line (0 to 3), as OpenLine does for the stored choice.
    void OpenLine(int n);
    // False for a line whose device says it only watches calls and places none.
    bool placesCalls(int slot) const;
    // The device chosen in the modem window: the saved device path where the provider still
    // knows it (its position may have moved), else the setting Modem.
    int chosenDevice() const;
    // The line the dial buttons use: the chosen device where the device list has it.
    std::optional<int> chosenLine() const;
    // Stores the choice (the position and, beside it, the device's own path, which finds it at
    // the next start wherever the list then puts it); -1 chooses none. False when the settings
    // cannot be written.
    bool saveChosenLine(int device) const;

    // The media mode a line with this name and these media modes is opened for: voice where
    // the device has it; nullopt leaves the slot's mode as it is (no device, or no voice).
    static std::optional<quint32> mediaModeFor(const QString& lineName, quint32 mediaModes);
    // Each slot's media mode from what its device is now known to be (a device not asked yet is
    // taken for the voice modem it is meant to be).
    void chooseMediaModes();
    // Drops the slot's call (also when there is none: the service then refuses quietly). True
    // when the slot held a call the service still knows: lineIdle(slot) follows once it has ended.
    bool DropCall(int slot);
    // Closes every open line and shuts the telephony service down.
    void CloseLines();

    LineSlot& slot(int i) { return slots_.at(static_cast<size_t>(i)); }
    const LineSlot& slot(int i) const { return slots_.at(static_cast<size_t>(i)); }
    bool started() const { return service_.started(); }
    int deviceCount() const { return deviceCount_; }
    // The caller of the last call whose caller ID arrived.
    const QString& callerNumber() const { return caller_.number; }
    const IncomingCaller& lastCaller() const { return caller_; }

    // The messages this class shows, for the places that name them.
    static QString initializeFailedText();
    static QString openErrorText(int slot, qint32 result);
    static QString statusMessagesErrorText(int slot);

signals:
    // The slot's call has ended and the slot holds none; after the host's ResetDialButtons.
    void lineIdle(int slot);

private:
    // LineListener
    void callOffered(Tapi::HLine line, Tapi::HCall call) override;
    void callStateChanged(Tapi::HLine line, Tapi::HCall call, quint32 state, quint32 mode) override;
    void callerIdentified(Tapi::HLine line, Tapi::HCall call, const CallerId& caller,
                          const QDateTime& time) override;
    void lineRinging(Tapi::HLine line) override;

    int slotOfLine(Tapi::HLine line) const;
    void timRing_Timer(int i);
    void timDropCall_Timer(int i);
    void showError(const QString& text);

    TelephonyService& service_;
    LineManagerHost& host_;
    std::array<LineSlot, kSlotCount> slots_;
    int deviceCount_ = 0;
    IncomingCaller caller_;
};

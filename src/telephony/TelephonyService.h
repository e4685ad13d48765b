#pragma once

#include "telephony/Tapi.h"
#include "telephony/TelephonyProvider.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <memory>

// What the telephony service tells the program about its open lines, one event at a time.
class LineListener {
public:
    virtual ~LineListener() = default;
    // A call came in on the line; its state is offering.
    virtual void callOffered(Tapi::HLine line, Tapi::HCall call) = 0;
    // The call's state changed (Tapi::LINECALLSTATE_*; mode is the disconnect mode when
    // disconnected).
    virtual void callStateChanged(Tapi::HLine line, Tapi::HCall call, quint32 state, quint32 mode) = 0;
    // The caller of the call became known, at time (the provider's report).
    virtual void callerIdentified(Tapi::HLine line, Tapi::HCall call, const CallerId& caller,
                                  const QDateTime& time) = 0;
    // The line rings (further rings while this one waits for delivery are folded into it).
    virtual void lineRinging(Tapi::HLine line) = 0;
};

// Velmora's telephony service: line devices, lines and calls over one provider. Lines and
// calls are named by handles that are never 0 and never reused while the service lives; results
// are 0 or one of the negative Tapi::LINEERR_* codes.
//
// Events are queued and delivered one at a time on this object's thread through its event loop,
// never from inside one of the operations below. Events of a line that has been closed, or of a
// service that has shut down, are discarded.
class TelephonyService : public QObject, private TelephonySink {
    Q_OBJECT
public:
    explicit TelephonyService(std::unique_ptr<TelephonyProvider> provider, QObject* parent = nullptr);
    ~TelephonyService() override;

    TelephonyProvider& provider() { return *provider_; }

    // Starts the provider; events go to listener from then on.
    qint32 start(LineListener* listener);
    bool started() const { return started_; }
    // The devices of the provider, fixed from start() on (0 before).
    int deviceCount() const { return deviceCount_; }
    // What is known now of the device; ok is false for a device that is not there.
    DeviceCaps deviceCaps(int device) const;
    // Opens the device's line to take calls of the media modes (one at least).
    qint32 openLine(int device, quint32 mediaModes, Tapi::HLine* line);
    // The line-device states (Tapi::LINEDEVSTATE_*) the line reports; only those its device has.
    qint32 setStatusMessages(Tapi::HLine line, quint32 lineStates);
    // Places a call; the handle is written before this returns.
    qint32 makeCall(Tapi::HLine line, Tapi::HCall* call, const QByteArray& destAddress);
    qint32 dropCall(Tapi::HCall call);
    // True while the service knows the call (until it is deallocated or its line closed).
    bool hasCall(Tapi::HCall call) const { return calls_.contains(call); }
    // An idle call is forgotten.
    qint32 deallocateCall(Tapi::HCall call);
    qint32 closeLine(Tapi::HLine line);
    // Every line closed, the provider stopped, events waiting discarded.
    void shutdown();

    // Asks the devices what they are, in the background (devicesChanged follows). Serial ports
    // are only spoken to when someone wants to know, not at every start.
    void probeDevices();
    // Asks them all again, whatever they answered before.
    void reprobeDevices();

    // Whether the device's open line works, and since when (the last change the provider told).
    struct LineState {
        bool working = false;
        QDateTime since; // invalid: the provider has said nothing yet
    };
    LineState lineState(int device) const { return lineStates_.value(device); }

    // The last problem the device's provider reported and has not seen solved; empty if none.
    QString deviceProblemText(int device) const { return problems_.value(device); }

    // Events waiting for delivery (for tests and diagnostics).
    int pendingNotifications() const { return static_cast<int>(queue_.size()); }

signals:
    // Something about the devices' capabilities became known (a modem answered its probe).
    void devicesChanged();
    // A device's provider reported a problem for the user (empty text: it works again).
    void deviceProblemChanged(int device, const QString& text);
    // The device works again after a problem its provider reported; the text says so.
    void deviceWorksAgain(int device, const QString& text);
    // A call could not be placed on the device; the text says why.
    void callProblem(int device, const QString& text);
    // The device's line began or stopped working (lineState).
    void lineStateChanged(int device);

private:
    struct Line {
        int device = 0;
        quint32 statusMessages = 0;
        bool ringPending = false; // a ring event is queued and not yet delivered
    };
    struct Call {
        Tapi::HLine line = 0;
        int device = 0;
        quint32 state = 0;
    };
    struct Event {
        enum class Kind { Offered, State, Caller, Ring };
        Kind kind = Kind::Offered;
        Tapi::HLine line = 0;
        Tapi::HCall call = 0;
        quint32 state = 0;
        quint32 mode = 0;
        CallerId caller;
        QDateTime time;
    };

    // TelephonySink
    Tapi::HCall incomingCall(int device) override;
    void callerId(Tapi::HCall call, const CallerId& id) override;
    void ringing(int device) override;
    void callState(Tapi::HCall call, quint32 state, quint32 mode) override;
    void capabilitiesChanged() override;
    void deviceProblem(int device, const QString& text) override;
    void deviceRecovered(int device, const QString& text) override;
    void callFailed(int device, const QString& text) override { emit callProblem(device, text); }
    void lineWorking(int device, bool working) override;

    Tapi::HLine lineOfDevice(int device) const;
    quint32 nextHandle();
    void post(Event e);
    void scheduleDelivery();
    void deliverNext();

    std::unique_ptr<TelephonyProvider> provider_;
    LineListener* listener_ = nullptr;
    bool started_ = false;
    int deviceCount_ = 0;
    QHash<Tapi::HLine, Line> lines_;
    QHash<Tapi::HCall, Call> calls_;
    QHash<int, LineState> lineStates_;
    QHash<int, QString> problems_;
    QQueue<Event> queue_;
    bool deliveryScheduled_ = false;
    quint32 handleCounter_ = 0;
};

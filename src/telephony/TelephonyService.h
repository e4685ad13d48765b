#pragma once

#include "telephony/Tapi.h"
#include "telephony/TelephonyProvider.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <memory>

// Velmora's telephony service: line devices, lines and calls with the operations, arguments
// and results of the classic line-device interface, over one provider.
//
// Notifications are queued and delivered one at a time on this object's thread through its
// event loop, never from inside one of the operations below. Notifications of a line that has
// been closed, or of an application that has shut down, are discarded.
class TelephonyService : public QObject, private TelephonySink {
    Q_OBJECT
public:
    explicit TelephonyService(std::unique_ptr<TelephonyProvider> provider, QObject* parent = nullptr);
    ~TelephonyService() override;

    TelephonyProvider& provider() { return *provider_; }

    qint32 lineInitialize(Tapi::HLineApp* lphLineApp, void* hInstance, Tapi::LineCallback callback,
                          const QByteArray& appName, quint32* lpdwNumDevs);
    qint32 lineNegotiateAPIVersion(Tapi::HLineApp hLineApp, quint32 deviceId, quint32 apiLowVersion,
                                   quint32 apiHighVersion, quint32* lpdwApiVersion,
                                   Tapi::LineExtensionId* lpExtensionId);
    qint32 lineGetDevCaps(Tapi::HLineApp hLineApp, quint32 deviceId, quint32 apiVersion, quint32 extVersion,
                          Tapi::LineDevCaps* lpLineDevCaps);
    qint32 lineOpen(Tapi::HLineApp hLineApp, quint32 deviceId, Tapi::HLine* lphLine, quint32 apiVersion,
                    quint32 extVersion, quintptr callbackInstance, quint32 privileges, quint32 mediaModes,
                    const void* lpCallParams);
    qint32 lineSetStatusMessages(Tapi::HLine hLine, quint32 lineStates, quint32 addressStates);
    qint32 lineGetCallInfo(Tapi::HCall hCall, Tapi::LineCallInfo* lpCallInfo);
    // The call handle is written before this returns; a positive result is the request's id.
    qint32 lineMakeCall(Tapi::HLine hLine, Tapi::HCall* lphCall, const QByteArray& destAddress,
                        quint32 countryCode, const void* lpCallParams);
    qint32 lineDrop(Tapi::HCall hCall, const char* userUserInfo, quint32 size);
    qint32 lineDeallocateCall(Tapi::HCall hCall);
    qint32 lineClose(Tapi::HLine hLine);
    qint32 lineShutdown(Tapi::HLineApp hLineApp);

    // Asks the devices what they are, in the background (devicesChanged follows). Serial ports
    // are only spoken to when someone wants to know, not at every start.
    void probeDevices();
    // Asks them all again, whatever they answered before.
    void reprobeDevices();

    // The last problem the device's provider reported and has not seen solved; empty if none.
    QString deviceProblemText(int device) const { return problems_.value(device); }

    // Notifications waiting for delivery (for tests and diagnostics).
    int pendingNotifications() const { return static_cast<int>(queue_.size()); }

signals:
    // Something about the devices' capabilities became known (a modem answered its probe).
    void devicesChanged();
    // A device's provider reported a problem for the user (empty text: it works again).
    void deviceProblemChanged(int device, const QString& text);
    // A call could not be placed on the device; the text says why.
    void callProblem(int device, const QString& text);

private:
    struct Line {
        int device = 0;
        quintptr instance = 0;
        quint32 statusMessages = 0;
        bool ringPending = false; // a ring notification is queued and not yet delivered
    };
    struct Call {
        Tapi::HLine line = 0;
        int device = 0;
        quint32 state = 0;
        CallerId callerId;
    };
    struct Notification {
        Tapi::HLine line = 0;
        quint32 device = 0;
        quint32 message = 0;
        quintptr param1 = 0, param2 = 0, param3 = 0;
    };

    // TelephonySink
    Tapi::HCall incomingCall(int device) override;
    void callerId(Tapi::HCall call, const CallerId& id) override;
    void ringing(int device) override;
    void callState(Tapi::HCall call, quint32 state, quint32 mode) override;
    void capabilitiesChanged() override;
    void deviceProblem(int device, const QString& text) override;
    void callFailed(int device, const QString& text) override { emit callProblem(device, text); }

    bool validApp(Tapi::HLineApp app) const { return app != 0 && app == app_; }
    Tapi::HLine lineOfDevice(int device) const;
    quint32 nextHandle();
    void post(const Notification& n);
    void scheduleDelivery();
    void deliverNext();

    std::unique_ptr<TelephonyProvider> provider_;
    Tapi::HLineApp app_ = 0;
    Tapi::LineCallback callback_;
    int deviceCount_ = 0;
    QHash<Tapi::HLine, Line> lines_;
    QHash<Tapi::HCall, Call> calls_;
    QHash<int, QString> problems_;
    QQueue<Notification> queue_;
    bool deliveryScheduled_ = false;
    quint32 handleCounter_ = 0;
    qint32 requestCounter_ = 0;
};

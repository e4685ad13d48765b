#pragma once

#include "telephony/NcidProtocol.h"
#include "telephony/TelephonyProvider.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;

// The office's caller ID from a Network Caller ID server, as one line device that reports
// incoming calls with their caller ID and cannot place calls. While the line is open the
// provider stays connected to the server: a connection that fails or ends is tried again after
// 1 s, then after twice the previous wait up to a minute, and the first line the server sends
// on a good connection (its greeting) brings the wait back to 1 s. Everything runs on the
// event loop; nothing waits for the network.
//
// A server's call becomes the notifications a modem's call gives: offering, rings and caller
// ID; the end of ringing, or the end of the call, reports the caller gone, so the line manager
// drops the call and it goes idle. Calls of the server's replayed call log are not reported.
//
// A server that cannot be reached, or a connection that ends, is reported once as the line's
// problem, however often the attempts after it fail; the greeting of a connection after it
// is reported as the line working again.
class NcidProvider : public QObject, public TelephonyProvider {
    Q_OBJECT
public:
    struct Timing {
        int connectTimeout = 10000; // a connection attempt that has not succeeded by then fails
        int firstRetry = 1000;
        int longestRetry = 60000;
    };

    static QString lineName();
    // What the user reads when the server cannot be reached, when the connection to it ends, and
    // when it works again; server is HOST:PORT.
    static QString unreachableText(const QString& server);
    static QString droppedText(const QString& server);
    static QString backText(const QString& server);

    explicit NcidProvider(NcidProtocol::ServerAddress server, QObject* parent = nullptr);
    NcidProvider(NcidProtocol::ServerAddress server, const Timing& timing, QObject* parent = nullptr);
    ~NcidProvider() override;

    const NcidProtocol::ServerAddress& server() const { return server_; }
    bool isConnected() const;
    // The wait before the next connection attempt (0 while connected or not yet failed).
    int retryDelay() const { return retryDelay_; }

    qint32 start(TelephonySink* sink) override;
    void stop() override;
    int deviceCount() const override { return 1; }
    DeviceCaps deviceCaps(int device) const override;
    qint32 openLine(int device, quint32 mediaModes) override;
    void closeLine(int device) override;
    qint32 makeCall(int device, Tapi::HCall call, const QByteArray& address) override;
    void dropCall(int device, Tapi::HCall call) override;

signals:
    // The connection to the server came up (true) or went away (false).
    void connectionChanged(bool connected);

private:
    void connectToServer();
    void onConnected();
    void onReadyRead();
    void connectionLost();
    void handle(const NcidProtocol::Message& message);
    bool sameLine(const QString& line) const;
    void beginCall(const QString& line);
    // The caller is gone: the line manager drops the call, and the drop makes it idle.
    void callerGone();
    void endCall();
    QString serverText() const;
    // The connection failed (an attempt, or one that was up): said once until it works again.
    void connectionFailed(bool wasConnected);

    const NcidProtocol::ServerAddress server_;
    const Timing timing_;
    TelephonySink* sink_ = nullptr;
    bool open_ = false;
    bool connected_ = false;
    bool greeted_ = false; // the server greeted on this connection: the line works
    bool failing_ = false; // a failure has been reported and no connection has worked since
    QTcpSocket* socket_ = nullptr;
    QTimer connectTimer_;
    QTimer retryTimer_;
    int retryDelay_ = 0;
    NcidProtocol::LineReader reader_;

    // The call being shown.
    Tapi::HCall call_ = 0;
    QString callLine_;
    bool callerIdReported_ = false;
    bool callerGone_ = false;
};

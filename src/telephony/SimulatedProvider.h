#pragma once

#include "telephony/TelephonyProvider.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

// A telephone line without hardware, for demonstrations and tests: incoming calls are made up
// on request (velmora-cli phone ring ...) and go through the same notification sequences a
// voice modem produces; dialled numbers are remembered instead of dialled.
class SimulatedProvider : public QObject, public TelephonyProvider {
    Q_OBJECT
public:
    static QString lineName(int line = 0);
    // Rings of a call arrive this far apart unless changed (a Chinese line's cadence).
    static constexpr int kDefaultRingInterval = 5000;
    static constexpr int kMaxDialled = 20;

    explicit SimulatedProvider(int lines = 1, QObject* parent = nullptr);

    qint32 start(TelephonySink* sink) override;
    void stop() override;
    int deviceCount() const override { return static_cast<int>(lines_.size()); }
    DeviceCaps deviceCaps(int device) const override;
    qint32 openLine(int device, quint32 mediaModes) override;
    void closeLine(int device) override;
    qint32 makeCall(int device, Tapi::HCall call, const QByteArray& address) override;
    void dropCall(int device, Tapi::HCall call) override;

    // Driving the line. Each returns the empty text, or why nothing happened.
    // An incoming call showing number, ringing rings times (further rings of a call that is
    // already ringing when one is ringing).
    QString ring(const QString& number, int rings, int line = 0);
    // An incoming call whose caller withholds the number.
    QString ringWithheld(int rings, int line = 0);
    // The other party hangs up.
    QString hangup(int line = 0);
    // What was dialled on the line, oldest first (the last kMaxDialled).
    QStringList dialled(int line = 0) const;

    void setRingInterval(int ms);
    bool isOpen(int line) const;

private:
    struct Line {
        bool open = false;
        Tapi::HCall call = 0;
        bool outgoing = false;
        bool hungUp = false; // the other party hung up; the call waits for its drop
        int ringsLeft = 0;
        CallerId callerId; // of the incoming call
        QTimer ringTimer;
        QStringList dialled;
    };
    QString incoming(int line, const CallerId& id, int rings);
    void ringOnce(int line);
    void endCall(Line& l);

    std::vector<std::unique_ptr<Line>> lines_;
    TelephonySink* sink_ = nullptr;
    int ringInterval_ = kDefaultRingInterval;
};

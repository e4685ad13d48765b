#pragma once

#include "telephony/Tapi.h"

#include <QString>

// What a provider learnt about the caller of an incoming call.
struct CallerId {
    quint32 flags = 0; // Tapi::LINECALLPARTYID_*
    QString number;    // set when flags has LINECALLPARTYID_ADDRESS
    QString name;      // set when flags has LINECALLPARTYID_NAME

    // The same number, or the same reason for its absence; the name does not count.
    bool sameCaller(const CallerId& other) const {
        const quint32 numberFlags = Tapi::LINECALLPARTYID_ADDRESS | Tapi::LINECALLPARTYID_BLOCKED |
                                    Tapi::LINECALLPARTYID_OUTOFAREA | Tapi::LINECALLPARTYID_UNAVAIL;
        return (flags & numberFlags) == (other.flags & numberFlags) && number == other.number;
    }
};

// Capabilities of one device as its provider knows them.
struct DeviceCaps {
    bool ok = false; // false: the capabilities cannot be read
    QString lineName;
    quint32 mediaModes = 0;
    quint32 lineStates = Tapi::LINEDEVSTATE_RINGING; // line-device states it can report
    // 0: the device watches calls and places none.
    quint32 lineFeatures = Tapi::LINEFEATURE_MAKECALL;
    bool probed = true; // false: not asked yet, the name and media modes are only expected ones
};

// How a provider reports events to the telephony service. Every call is made on the thread the
// service lives on; the service turns them into queued notifications.
class TelephonySink {
public:
    virtual ~TelephonySink() = default;
    // An incoming call appeared on the device: the handle the provider refers to it with, or 0
    // when the device's line is not open.
    virtual Tapi::HCall incomingCall(int device) = 0;
    virtual void callerId(Tapi::HCall call, const CallerId& id) = 0;
    virtual void ringing(int device) = 0;
    // A call's state changed (Tapi::LINECALLSTATE_*; mode is the disconnect mode when
    // disconnected).
    virtual void callState(Tapi::HCall call, quint32 state, quint32 mode = 0) = 0;
    // Something about the devices' capabilities became known.
    virtual void capabilitiesChanged() = 0;
    // What keeps the device from working, for the user to read (a port that cannot be opened,
    // a modem that does not answer, a dial that could not be sent); empty once it works again.
    virtual void deviceProblem(int device, const QString& text) {
        Q_UNUSED(device);
        Q_UNUSED(text);
    }
    // The device works again after a problem it reported (a modem back after an unplug, a
    // network server reached again), for the user to read once.
    virtual void deviceRecovered(int device, const QString& text) {
        Q_UNUSED(device);
        Q_UNUSED(text);
    }
    // Whether the device's open line works: the modem answers, the network server is connected
    // and greets. Said when that changes; a line closed does not work.
    virtual void lineWorking(int device, bool working) {
        Q_UNUSED(device);
        Q_UNUSED(working);
    }
    // A call could not be placed, for the user to read; said each time it happens.
    virtual void callFailed(int device, const QString& text) {
        Q_UNUSED(device);
        Q_UNUSED(text);
    }
};

// A source of line devices behind the telephony service: a voice modem on a serial port, or the
// simulated line. Device ids are 0 .. deviceCount() - 1 and stay fixed from start() on.
class TelephonyProvider {
public:
    virtual ~TelephonyProvider() = default;

    // Starts the provider; a negative result means it cannot run at all.
    virtual qint32 start(TelephonySink* sink) = 0;
    virtual void stop() = 0;
    virtual int deviceCount() const = 0;
    // Never blocks: what is known now.
    virtual DeviceCaps deviceCaps(int device) const = 0;
    // Finds out in the background what the devices are, where that takes asking them; reported
    // through TelephonySink::capabilitiesChanged.
    virtual void probe() {}
    // Asks every device again, also those that have answered before (the user's re-ask).
    virtual void reprobe() { probe(); }

    // A path that names the device from one start to the next (for a serial port its
    // /dev/serial/by-id link where there is one); empty for devices without one.
    virtual QString devicePath(int device) const {
        Q_UNUSED(device);
        return QString();
    }
    // The device a path saved earlier names now, or -1.
    virtual int deviceWithPath(const QString& path) const {
        Q_UNUSED(path);
        return -1;
    }

    // Opens the device for watching and placing calls: 0 or a negative result.
    virtual qint32 openLine(int device, quint32 mediaModes) = 0;
    virtual void closeLine(int device) = 0;
    // Places a call with the handle the service chose: 0 or a negative result.
    virtual qint32 makeCall(int device, Tapi::HCall call, const QByteArray& address) = 0;
    // Ends the call; the provider reports it idle once the line is on hook again.
    virtual void dropCall(int device, Tapi::HCall call) = 0;
};

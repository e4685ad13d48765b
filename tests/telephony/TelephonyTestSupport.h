/*
 * Takes the places on both sides of a LineManager: FakeProvider is the telephony service it
 * drives, RecordingHost the main window it reports to. A test sets the result fields beforehand
 * and reads the recorded lists afterwards. Line and call events reach the manager through the sink
 * that start() keeps.
 */
#pragma once

#include "telephony/LineManager.h"
#include "telephony/TelephonyProvider.h"

#include <QHash>
#include <QList>
#include <QStringList>

// A provider whose devices and results a test chooses.
class FakeProvider : public TelephonyProvider {
public:
    qint32 startResult = 0;
    // The position in this list is the device number; a number outside it gets default
    // capabilities.
    QList<DeviceCaps> devices;
    QHash<int, qint32> openResults; // device -> result of openLine (default success)
    QList<int> opened;
    QList<int> closed;
    QList<QByteArray> calls;
    TelephonySink* sink = nullptr;
    bool stopped = false;
    int probes = 0;

    qint32 start(TelephonySink* s) override {
        // Kept even when startResult reports a failure, and not owned.
        sink = s;
        return startResult;
    }
    void stop() override { stopped = true; }
    int deviceCount() const override { return static_cast<int>(devices.size()); }
    DeviceCaps deviceCaps(int device) const override { return devices.value(device); }
    void probe() override { ++probes; }
    qint32 openLine(int device, quint32) override {
        // A refused device leaves no entry in opened.
        const qint32 result = openResults.value(device, 0);
        if (result == 0)
            opened.append(device);
        return result;
    }
    void closeLine(int device) override { closed.append(device); }
    qint32 makeCall(int, Tapi::HCall, const QByteArray& address) override {
        // Succeeds without reporting any call state; a test that wants progress calls the sink
        // itself.
        calls.append(address);
        return 0;
    }
    // The idle state arrives inside this call, before dropCall() returns, and needs the sink from
    // an earlier start().
    void dropCall(int, Tapi::HCall call) override { sink->callState(call, Tapi::LINECALLSTATE_IDLE); }
};

// Records what the line manager asks of the main window, in order.
class RecordingHost : public LineManagerHost {
public:
    QStringList events;
    QList<IncomingCaller> callers; // as IdentifyCaller got them
    int ended = 0;

    void IdentifyCaller(const IncomingCaller& caller) override {
        callers << caller;
        events << u"identify "_qs + caller.number;
    }
    void AppendCallEntry(const QString& text) override { events << u"entry "_qs + text; }
    void ResetDialButtons() override { events << u"reset"_qs; }
    void EndProgramNow() override {
        ++ended;
        events << u"end"_qs;
    }
    QStringList entries() const {
        QStringList out;
        // "entry " is six characters long, so "entry L-123" comes out as "L-123".
        for (const QString& e : events)
            if (e.startsWith(u"entry "))
                out << e.mid(6);
        return out;
    }
};

#pragma once

#include "telephony/TelephonyProvider.h"

#include <memory>
#include <vector>

// Several providers behind one telephony service: their devices one after the other, in the
// order the providers are given, so the network line and the modems can sit in one device list.
class CombinedProvider : public TelephonyProvider {
public:
    explicit CombinedProvider(std::vector<std::unique_ptr<TelephonyProvider>> parts);
    ~CombinedProvider() override;

    TelephonyProvider* part(int i) const;

    qint32 start(TelephonySink* sink) override;
    void stop() override;
    int deviceCount() const override;
    DeviceCaps deviceCaps(int device) const override;
    void probe() override;
    void reprobe() override;
    QString devicePath(int device) const override;
    int deviceWithPath(const QString& path) const override;
    qint32 openLine(int device, quint32 mediaModes) override;
    void closeLine(int device) override;
    qint32 makeCall(int device, Tapi::HCall call, const QByteArray& address) override;
    void dropCall(int device, Tapi::HCall call) override;

private:
    // Passes a part's reports on with the part's device ids turned into the combined ones.
    class PartSink : public TelephonySink {
    public:
        TelephonySink* sink = nullptr;
        int first = 0; // the combined id of the part's device 0

        Tapi::HCall incomingCall(int device) override { return sink->incomingCall(first + device); }
        void callerId(Tapi::HCall call, const CallerId& id) override { sink->callerId(call, id); }
        void ringing(int device) override { sink->ringing(first + device); }
        void callState(Tapi::HCall call, quint32 state, quint32 mode) override {
            sink->callState(call, state, mode);
        }
        void capabilitiesChanged() override { sink->capabilitiesChanged(); }
        void deviceProblem(int device, const QString& text) override {
            sink->deviceProblem(first + device, text);
        }
        void deviceRecovered(int device, const QString& text) override {
            sink->deviceRecovered(first + device, text);
        }
        void callFailed(int device, const QString& text) override { sink->callFailed(first + device, text); }
        void lineWorking(int device, bool working) override { sink->lineWorking(first + device, working); }
    };
    struct Part {
        std::unique_ptr<TelephonyProvider> provider;
        std::unique_ptr<PartSink> sink;
    };
    // The part holding a combined device id and the id within it; nullptr when none does.
    TelephonyProvider* locate(int device, int* local) const;

    std::vector<Part> parts_;
    bool started_ = false;
};

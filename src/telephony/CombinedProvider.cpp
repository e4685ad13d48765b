/*
 * Presents several providers as one by laying their device ids end to end: a combined id is the id
 * inside its own part plus the device counts of the parts before it. Calls that name a device go
 * through locate(), which turns the combined id into a provider and a local id. Reports come back
 * through each part's PartSink, which adds the offset again. start() sets those offsets, so both
 * directions agree as long as the device counts stay put afterwards.
 */
#include "telephony/CombinedProvider.h"

using namespace Tapi;

CombinedProvider::CombinedProvider(std::vector<std::unique_ptr<TelephonyProvider>> parts) {
    // Null entries are dropped here because the other methods call through provider without a
    // check. part(i) therefore counts the parts that were kept, not the positions in the given
    // vector.
    for (auto& provider : parts)
        if (provider)
            parts_.push_back({std::move(provider), std::make_unique<PartSink>()});
}

CombinedProvider::~CombinedProvider() {
    stop();
}

TelephonyProvider* CombinedProvider::part(int i) const {
    if (i < 0 || i >= static_cast<int>(parts_.size()))
        return nullptr;
    return parts_[static_cast<size_t>(i)].provider.get();
}

qint32 CombinedProvider::start(TelephonySink* sink) {
    int first = 0;
    for (size_t i = 0; i < parts_.size(); ++i) {
        Part& p = parts_[i];
        // Both fields are set before the part starts, so a report made from inside its start()
        // already reaches the real sink with the right id. With parts of 1 and 4 devices the
        // second gets first = 1, and its device 2 is reported as 3.
        p.sink->sink = sink;
        p.sink->first = first;
        const qint32 result = p.provider->start(p.sink.get());
        if (result != kSuccess) {
            // Only the parts before the failing one are stopped; the failing part gets no stop().
            for (size_t j = 0; j < i; ++j)
                parts_[j].provider->stop();
            return result;
        }
        // A part's device count is fixed once it has started.
        first += p.provider->deviceCount();
    }
    started_ = true;
    return kSuccess;
}

void CombinedProvider::stop() {
    if (!started_)
        return;
    // Cleared first, so a second stop(), such as the destructor's after an explicit one, returns
    // at once.
    started_ = false;
    for (Part& p : parts_)
        p.provider->stop();
}

int CombinedProvider::deviceCount() const {
    int count = 0;
    for (const Part& p : parts_)
        count += p.provider->deviceCount();
    return count;
}

TelephonyProvider* CombinedProvider::locate(int device, int* local) const {
    if (device < 0)
        return nullptr;
    for (const Part& p : parts_) {
        const int count = p.provider->deviceCount();
        // With parts of 1 and 4 devices, id 3 fails 3 < 1, becomes 2, and is device 2 of the
        // second part. A part without devices is passed over.
        if (device < count) {
            *local = device;
            return p.provider.get();
        }
        device -= count;
    }
    return nullptr;
}

DeviceCaps CombinedProvider::deviceCaps(int device) const {
    int local = 0;
    const TelephonyProvider* p = locate(device, &local);
    return p ? p->deviceCaps(local) : DeviceCaps{};
}

void CombinedProvider::probe() {
    for (Part& p : parts_)
        p.provider->probe();
}

void CombinedProvider::reprobe() {
    for (Part& p : parts_)
        p.provider->reprobe();
}

QString CombinedProvider::devicePath(int device) const {
    int local = 0;
    const TelephonyProvider* p = locate(device, &local);
    return p ? p->devicePath(local) : QString();
}

int CombinedProvider::deviceWithPath(const QString& path) const {
    int first = 0;
    for (const Part& p : parts_) {
        if (const int local = p.provider->deviceWithPath(path); local >= 0)
            return first + local;
        first += p.provider->deviceCount();
    }
    return -1;
}

qint32 CombinedProvider::openLine(int device, quint32 mediaModes) {
    int local = 0;
    TelephonyProvider* p = locate(device, &local);
    return p ? p->openLine(local, mediaModes) : LINEERR_BADDEVICEID;
}

void CombinedProvider::closeLine(int device) {
    int local = 0;
    if (TelephonyProvider* p = locate(device, &local))
        p->closeLine(local);
}

qint32 CombinedProvider::makeCall(int device, HCall call, const QByteArray& address) {
    int local = 0;
    TelephonyProvider* p = locate(device, &local);
    return p ? p->makeCall(local, call, address) : LINEERR_BADDEVICEID;
}

void CombinedProvider::dropCall(int device, HCall call) {
    int local = 0;
    if (TelephonyProvider* p = locate(device, &local))
        p->dropCall(local, call);
}

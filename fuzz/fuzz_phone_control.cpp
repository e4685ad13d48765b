// The simulated line's control requests: any request line is refused or understood; what is
// understood encodes back to a line that decodes to the same request; carried out on a simulated
// line, it answers "OK" or "ERROR <reason>", and a ring shows the number exactly as sent.
#include "FuzzSupport.h"

#include "telephony/PhoneControl.h"
#include "telephony/SimulatedProvider.h"
#include "telephony/Tapi.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Stands in for the receiver of line events and keeps just the last caller ID, which the ring
// check below compares with the request.
class RecordingSink : public TelephonySink {
public:
    // Handles count up from 1, so 0 is not handed out as a call.
    Tapi::HCall incomingCall(int) override { return ++lastCall; }
    void callerId(Tapi::HCall, const CallerId& id) override { lastId = id; }
    void ringing(int) override {}
    void callState(Tapi::HCall, quint32, quint32) override {}
    void capabilitiesChanged() override {}

    Tapi::HCall lastCall = 0;
    std::optional<CallerId> lastId;
};

bool same(const PhoneControl::Request& a, const PhoneControl::Request& b) {
    return a.kind == b.kind && a.number == b.number && a.rings == b.rings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::ensureApplication();
    FuzzedDataProvider provider(data, size);
    // Declared before the line, so it is destroyed after it and the pointer given to start() stays
    // valid throughout.
    RecordingSink sink;
    SimulatedProvider line;
    FUZZ_CHECK(line.start(&sink) >= 0);
    // Opened for some inputs only, so requests are carried out on both an open and an unopened
    // line.
    if (provider.ConsumeBool())
        FUZZ_CHECK(line.openLine(0, Tapi::LINEMEDIAMODE_INTERACTIVEVOICE) == 0);

    while (provider.remaining_bytes() > 0) {
        // Up to 8 bytes over the limit, so that the refusal of overlong requests is reached as
        // well.
        const std::string text = provider.ConsumeRandomLengthString(PhoneControl::kMaxRequestLength + 8);
        const QByteArray request(text.data(), static_cast<qsizetype>(text.size()));
        const std::optional<PhoneControl::Request> decoded = PhoneControl::decode(request);
        if (request.size() > PhoneControl::kMaxRequestLength || request.trimmed().isEmpty())
            FUZZ_CHECK(!decoded);
        if (!decoded)
            continue;
        // The range holds for every kind of request, not just for a ring.
        FUZZ_CHECK(decoded->rings >= 1 && decoded->rings <= 100);
        const QByteArray encoded = PhoneControl::encode(*decoded);
        FUZZ_CHECK(encoded.endsWith('\n') && encoded.count('\n') == 1);
        const std::optional<PhoneControl::Request> again = PhoneControl::decode(encoded);
        // An encoded form over the limit has to be refused, even though the request it came from
        // was accepted.
        if (encoded.size() <= PhoneControl::kMaxRequestLength) {
            FUZZ_CHECK(again && same(*again, *decoded));
        } else {
            FUZZ_CHECK(!again);
        }

        // Cleared for each request; otherwise the caller ID of an earlier ring would be compared
        // with this request's number.
        sink.lastId.reset();
        const QByteArray answer = PhoneControl::answer(line, *decoded);
        FUZZ_CHECK(answer.endsWith('\n'));
        // Further lines may follow "OK", but an error is exactly one line.
        FUZZ_CHECK(answer.startsWith("OK\n") || (answer.startsWith("ERROR ") && answer.count('\n') == 1));
        // A ring can be answered "OK" without a caller ID having reached the sink; there is then
        // nothing to compare.
        if (decoded->kind == PhoneControl::Request::Kind::Ring && answer.startsWith("OK\n") && sink.lastId) {
            FUZZ_CHECK(sink.lastId->flags == Tapi::LINECALLPARTYID_ADDRESS);
            FUZZ_CHECK(sink.lastId->number == decoded->number);
        }
        // Has to succeed whether or not the line was opened above.
        if (decoded->kind == PhoneControl::Request::Kind::Dialled)
            FUZZ_CHECK(answer == "OK\n");
    }
    line.stop();
    return 0;
}

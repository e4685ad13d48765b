// The single-instance hand-over: the running copy comes back only for the exact request line;
// anything else on its socket is refused as soon as it cannot become the request, and a client
// that sends little is waited for only while its bytes are short of a request.
#include "FuzzSupport.h"

#include "desktop/HandOverMessage.h"

using HandOverMessage::Verdict;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray received = FuzzSupport::bytes(data, size);
    const QByteArray request = HandOverMessage::request();
    const Verdict verdict = HandOverMessage::classify(received);
    FUZZ_CHECK((verdict == Verdict::Request) == received.startsWith(request));
    if (verdict == Verdict::Incomplete)
        FUZZ_CHECK(received.size() <= request.size() && !received.contains('\n'));
    // More bytes never turn a decision around.
    if (verdict != Verdict::Incomplete)
        FUZZ_CHECK(HandOverMessage::classify(received + received) == verdict);
    // A request split anywhere is waited for, then taken.
    const qsizetype cut = static_cast<qsizetype>(size % static_cast<size_t>(request.size()));
    FUZZ_CHECK(HandOverMessage::classify(request.left(cut)) == Verdict::Incomplete);
    FUZZ_CHECK(HandOverMessage::classify(request + received) == Verdict::Request);
    return 0;
}

// A raw caller-ID message (single or multiple data message format) as a modem reports it in hex:
// only a message whose bytes add up to zero with its checksum, and whose length byte is right,
// is taken; upper- and lower-case hex and blanks between digits read alike; what it yields is
// clean caller text.
#include "FuzzSupport.h"

#include "telephony/ModemProtocol.h"
#include "telephony/Tapi.h"

using namespace ModemProtocol;

namespace {

void checkCallerText(const QString& text) {
    FUZZ_CHECK(text.size() <= kMaxCallerText);
    FUZZ_CHECK(cleanCallerText(text) == text);
}

bool same(const std::optional<CallerId>& a, const std::optional<CallerId>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->flags == b->flags && a->number == b->number && a->name == b->name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray message = FuzzSupport::bytes(data, size);
    // The bytes themselves as a line's text: anything that is not hex is refused, never a crash.
    if (const auto id = decodeCallerIdMessage(message))
        checkCallerText(id->number);

    const QByteArray hex = message.toHex();
    const std::optional<CallerId> id = decodeCallerIdMessage(hex);
    FUZZ_CHECK(same(id, decodeCallerIdMessage(hex.toUpper())));
    FUZZ_CHECK(same(id, decodeCallerIdMessage(message.toHex(' '))));
    if (!id)
        return 0;
    quint8 sum = 0;
    for (char c : message)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    FUZZ_CHECK(sum == 0);
    FUZZ_CHECK(message.size() == static_cast<quint8>(message.at(1)) + 3);
    checkCallerText(id->number);
    checkCallerText(id->name);
    if (!(id->flags & Tapi::LINECALLPARTYID_ADDRESS))
        FUZZ_CHECK(id->number.isEmpty());
    if (!(id->flags & Tapi::LINECALLPARTYID_NAME))
        FUZZ_CHECK(id->name.isEmpty());

    // A changed checksum is refused; so is the message cut short.
    QByteArray damaged = message;
    damaged[damaged.size() - 1] = static_cast<char>(damaged.at(damaged.size() - 1) + 1);
    FUZZ_CHECK(!decodeCallerIdMessage(damaged.toHex()));
    FUZZ_CHECK(!decodeCallerIdMessage(message.chopped(1).toHex()));
    return 0;
}

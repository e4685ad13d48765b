// What a modem sends, byte by byte: cut into lines as the serial modem does and each line read
// as the modem reads it (ring, caller-ID field, result code). Lines stay within the limit
// however long the flood, and what reaches the call's caller ID is clean and short.
#include "FuzzSupport.h"

#include "telephony/ModemLineAssembler.h"
#include "telephony/ModemProtocol.h"
#include "telephony/Tapi.h"

using namespace ModemProtocol;

namespace {

void checkCallerText(const QString& text) {
    FUZZ_CHECK(text.size() <= kMaxCallerText);
    FUZZ_CHECK(cleanCallerText(text) == text);
}

void checkCallerId(const CallerId& id) {
    checkCallerText(id.number);
    checkCallerText(id.name);
    if (!(id.flags & Tapi::LINECALLPARTYID_ADDRESS))
        FUZZ_CHECK(id.number.isEmpty());
    if (!(id.flags & Tapi::LINECALLPARTYID_NAME))
        FUZZ_CHECK(id.name.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    ModemLineAssembler lines(kMaxLineLength);
    CallerIdAssembler callerId;
    qsizetype lineBytes = 0;
    for (char c : input) {
        const std::optional<QByteArray> line = lines.push(c);
        if (!line)
            continue;
        FUZZ_CHECK(!line->isEmpty());
        FUZZ_CHECK(line->size() <= kMaxLineLength);
        FUZZ_CHECK(!line->contains('\r') && !line->contains('\n'));
        FUZZ_CHECK(input.contains(*line));
        lineBytes += line->size() + 1;
        FUZZ_CHECK(lineBytes <= input.size());

        const QByteArray trimmed = line->trimmed();
        const Result result = resultCode(trimmed);
        if (isRing(trimmed)) {
            FUZZ_CHECK(result == Result::None);
            FUZZ_CHECK(!callerIdField(trimmed));
            continue;
        }
        if (const auto field = callerIdField(trimmed)) {
            FUZZ_CHECK(field->value == field->value.trimmed());
            FUZZ_CHECK(result == Result::None);
            if (field->key == CallerIdField::Key::Message) {
                if (const auto id = decodeCallerIdMessage(field->value))
                    checkCallerId(*id);
            }
            callerId.add(*field);
            checkCallerId(callerId.result());
        }
    }
    return 0;
}

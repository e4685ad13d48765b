// What an NCID server sends, as one stream: cut into lines as the network line does and each line
// read as a call, a ring, an end or nothing. No line over the limit survives, whatever the flood,
// and a call's caller ID is clean and short, as on a modem.
#include "FuzzSupport.h"

#include "telephony/ModemProtocol.h"
#include "telephony/NcidProtocol.h"
#include "telephony/Tapi.h"

using namespace NcidProtocol;

namespace {

void checkCallerText(const QString& text) {
    FUZZ_CHECK(text.size() <= ModemProtocol::kMaxCallerText);
    FUZZ_CHECK(ModemProtocol::cleanCallerText(text) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    // Fed in two pieces, so that a line split between reads is put together again.
    LineReader reader;
    const qsizetype half = input.size() / 2;
    QList<QByteArray> lines = reader.feed(input.left(half));
    lines += reader.feed(input.mid(half));
    qsizetype lineBytes = 0;
    for (const QByteArray& line : lines) {
        FUZZ_CHECK(line.size() <= kMaxLineLength);
        FUZZ_CHECK(!line.contains('\n'));
        lineBytes += line.size() + 1;
        FUZZ_CHECK(lineBytes <= input.size());
        const Message message = parseLine(line);
        if (message.kind == Message::Kind::Call) {
            checkCallerText(message.callerId.number);
            checkCallerText(message.callerId.name);
            if (!(message.callerId.flags & Tapi::LINECALLPARTYID_ADDRESS))
                FUZZ_CHECK(message.callerId.number.isEmpty());
        }
        if (message.kind == Message::Kind::Ring)
            FUZZ_CHECK(message.ring >= 1);
    }
    if (const auto address = parseServerAddress(QString::fromUtf8(input))) {
        FUZZ_CHECK(!address->host.isEmpty());
        FUZZ_CHECK(address->port >= 1);
    }
    return 0;
}

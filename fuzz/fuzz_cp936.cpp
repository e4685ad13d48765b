// Code page 936: any bytes decode, and encode back to the same bytes (bytes that are not valid
// code page 936 included); cutting never splits a character; any text encodes to bytes that
// decode and encode again to themselves.
#include "FuzzSupport.h"

#include "core/Cp936.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const QString text = Cp936::decode(bytes);
    FUZZ_CHECK(Cp936::encode(text) == bytes);
    FUZZ_CHECK(Cp936::decode(bytes.constData(), bytes.size()) == text);
    FUZZ_CHECK(text.size() <= bytes.size());

    for (qsizetype width : {qsizetype(0), qsizetype(1), qsizetype(7), bytes.size() / 2, bytes.size()}) {
        const QByteArray cut = Cp936::cutBytes(bytes, width);
        FUZZ_CHECK(cut.size() <= width && bytes.startsWith(cut));
        FUZZ_CHECK(text.startsWith(Cp936::decode(cut)));
        FUZZ_CHECK(Cp936::cutText(text, width) == Cp936::decode(cut));
        const QByteArray field = Cp936::fixedField(text, width);
        FUZZ_CHECK(field.size() == width);
        FUZZ_CHECK(field.startsWith(cut));
    }
    for (qsizetype pos = 0; pos < bytes.size();) {
        const qsizetype length = Cp936::charLength(bytes, pos);
        FUZZ_CHECK(length == 1 || length == 2);
        pos += length;
    }

    const QString any = QString::fromUtf8(bytes);
    const QByteArray encoded = Cp936::encode(any);
    FUZZ_CHECK(Cp936::encode(Cp936::decode(encoded)) == encoded);
    return 0;
}

#include "exchange/CsvEncoding.h"

#include <QString>
#include <QStringDecoder>
#include <memory>
#include <uchardet/uchardet.h>

namespace CsvEncoding {

namespace {

bool hasNonAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

QByteArray detectedCharset(const QByteArray& bytes) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                            uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

// Chinese text in UTF-8 always has characters of three bytes (U+0800 and above).
bool validUtf8WithWideCharacters(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (const QChar c : text)
        if (c.unicode() >= 0x800)
            return true;
    return false;
}

} // namespace

Guess guess(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {Kind::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {Kind::Utf16LE, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {Kind::Utf16BE, 2};
    // ASCII reads the same either way.
    if (!hasNonAscii(bytes))
        return {};
    // uchardet (0.0.7 here) gives no confidence, and a short GBK text whose characters all
    // happen to form two-byte UTF-8 sequences (卢毛 is C2 AC C3 AB, 谢石 is D0 BB CA AF) behind
    // an ASCII header comes back as UTF-8. Such text decodes to Latin, Greek, Cyrillic or IPA
    // letters and symbols, never to Chinese, so without a character of three bytes the guess
    // is not trusted and the file is read in the code page of the program's own files.
    if (detectedCharset(bytes) == "UTF-8" && validUtf8WithWideCharacters(bytes))
        return {Kind::Utf8, 0};
    return {};
}

} // namespace CsvEncoding

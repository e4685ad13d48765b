#include "exchange/CsvEncoding.h"

#include "core/Cp936.h"
#include "exchange/TextCharset.h"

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

enum class Script { Ascii, Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Implausible };

Script scriptOf(char16_t c) {
    if (c < 0x80)
        return Script::Ascii;
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)
        return Script::Latin;
    if (c >= 0x370 && c <= 0x3FF)
        return Script::Greek;
    if (c >= 0x400 && c <= 0x52F)
        return Script::Cyrillic;
    if (c >= 0x531 && c <= 0x58F)
        return Script::Armenian;
    if (c >= 0x5D0 && c <= 0x5FF)
        return Script::Hebrew;
    if (c >= 0x600 && c <= 0x6FF)
        return Script::Arabic;
    return Script::Implausible;
}

bool plausibleWord(QStringView word) {
    bool ascii = false;
    bool latin = false;
    Script other = Script::Ascii;
    for (const QChar c : word) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // a combining accent belongs to the letter before it
        const Script script = scriptOf(c.unicode());
        if (script == Script::Implausible)
            return false;
        if (script == Script::Ascii)
            ascii = true;
        else if (script == Script::Latin)
            latin = true;
        else if (other == Script::Ascii)
            other = script;
        else if (other != script)
            return false;
    }
    if (other != Script::Ascii)
        return !ascii && !latin;
    return !latin || ascii;
}

// The bytes in slices of about 64 KiB that end after a byte below 0x30 (a blank, a comma, a
// quote, a line end): such a byte is never part of a multi-byte character in UTF-8, code page
// 936 or GB18030, and a large file is never held as text all at once. A slice without such a
// byte ends after 1 MiB all the same (UTF-8 is decoded across slices).
template <typename Visit>
bool everySlice(const QByteArray& bytes, Visit visit) {
    constexpr qsizetype kSlice = 1 << 16;
    constexpr qsizetype kLongest = 1 << 20;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = qMin(start + kSlice, bytes.size());
        const qsizetype last = qMin(start + kLongest, bytes.size());
        while (end < last && static_cast<unsigned char>(bytes.at(end - 1)) >= 0x30)
            ++end;
        if (!visit(QByteArrayView(bytes).sliced(start, end - start)))
            return false;
        start = end;
    }
    return true;
}

// Valid UTF-8 holding a character of three bytes, or whose words are all plausible.
bool readsAsUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    bool wide = false;
    bool plausible = true;
    const bool valid = everySlice(bytes, [&](QByteArrayView slice) {
        const QString text = decoder.decode(slice);
        if (decoder.hasError())
            return false;
        for (const QChar c : text)
            wide = wide || c.unicode() >= 0x800;
        plausible = plausible && PlausibleUtf8Words(text);
        return true;
    });
    return valid && (wide || plausible);
}

bool validCp936(const QByteArray& bytes) {
    // Sliced at character boundaries: a byte from 0x81 up leads a character of two bytes.
    constexpr qsizetype kSlice = 1 << 16;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && end - start < kSlice)
            end += static_cast<unsigned char>(bytes.at(end)) >= 0x81 && end + 1 < bytes.size() ? 2 : 1;
        // Bytes that are no code page 936 character come back as escaped bytes (U+DC80..U+DCFF).
        for (const QChar c : Cp936::decode(bytes.constData() + start, end - start))
            if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
                return false;
        start = end;
    }
    return true;
}

} // namespace

bool PlausibleUtf8Words(const QString& text) {
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && (text.at(i).isLetter() || text.at(i).isMark());
        if (letter) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start >= 0 && !plausibleWord(QStringView(text).sliced(start, i - start)))
            return false;
        start = -1;
        if (i < text.size() && text.at(i).unicode() >= 0x80 && text.at(i).unicode() <= 0x9F)
            return false; // C1 controls: the second byte of a GBK character read as UTF-8
    }
    return true;
}

Guess guess(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {Kind::Utf8, 3, {}};
    if (bytes.startsWith("\xFF\xFE"))
        return {Kind::Utf16LE, 2, {}};
    if (bytes.startsWith("\xFE\xFF"))
        return {Kind::Utf16BE, 2, {}};
    // ASCII reads the same either way.
    if (!hasNonAscii(bytes))
        return {};
    // uchardet alone cannot settle it: a short GBK text whose characters all happen to form
    // two-byte UTF-8 sequences (卢毛 is C2 AC C3 AB) comes back as UTF-8, and UTF-8 with
    // accented Latin names (José Müller, whose é and ü GBK also holds) needed a Chinese
    // character beside them. What the words read as UTF-8 look like tells the two apart.
    if (readsAsUtf8(bytes))
        return {Kind::Utf8, 0, {}};
    if (validCp936(bytes))
        return {};
    if (TextCharset::valid("GB18030", bytes))
        return {Kind::Gb18030, 0, {}};
    const QByteArray named = detectedCharset(bytes);
    if (!named.isEmpty() && named != "ASCII" && TextCharset::valid(named, bytes))
        return {Kind::Other, 0, named};
    return {};
}

} // namespace CsvEncoding

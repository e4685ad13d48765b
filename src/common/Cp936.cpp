#include "common/Cp936.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// One converter per direction and thread; opening iconv for every field would dominate loading.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t handle() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t decoder() {
    thread_local Converter c("UTF-16LE", "CP936");
    return c.handle();
}

iconv_t encoder() {
    thread_local Converter c("CP936", "UTF-32LE");
    return c.handle();
}

bool isAscii(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

void encodeRun(const QString& text, qsizetype from, qsizetype to, QByteArray& out) {
    if (from >= to)
        return;
    QList<uint> ucs4 = QStringView(text).mid(from, to - from).toUcs4();
    iconv_t cd = encoder();
    char* in = reinterpret_cast<char*>(ucs4.data());
    size_t inLeft = static_cast<size_t>(ucs4.size()) * 4;
    // A code page 936 character takes at most two bytes: one pass converts the whole run.
    const qsizetype start = out.size();
    out.resize(start + ucs4.size() * 2);
    char* outPtr = out.data() + start;
    size_t outLeft = static_cast<size_t>(ucs4.size()) * 2;
    while (inLeft > 0) {
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Unmappable or malformed character: the code page shows it as "?".
            *outPtr++ = '?';
            --outLeft;
            in += 4;
            inLeft -= 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (rc == static_cast<size_t>(-1)) {
            break; // cannot happen with two bytes per character; never loop forever
        }
    }
    out.resize(outPtr - out.constData());
}

// Decoding through iconv costs some hundred instructions a character, which dominated the
// loading of a large book. The code page's two-byte characters are therefore converted once, in
// one iconv call per lead byte, into a table; decoding is then a lookup.
struct DecodeTable {
    std::array<char16_t, 128> single{}; // bytes 0x80..0xFF that are characters of their own; 0 = none
    std::vector<char16_t> pairs;        // lead 0x81..0xFE x trail 0x40..0xFE; 0 = not a character

    static constexpr int kTrails = 0xFE - 0x40 + 1;

    char16_t pair(unsigned char lead, unsigned char trail) const {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
            return 0;
        return pairs[static_cast<size_t>((lead - 0x81) * kTrails + (trail - 0x40))];
    }
};

// Converts `count` units of `unitBytes` bytes each; unit k's character (0 when it is none, or
// when it does not give exactly one UTF-16 unit) goes to out[k].
void convertUnits(const QByteArray& units, int unitBytes, char16_t* out) {
    const int count = static_cast<int>(units.size() / unitBytes);
    int k = 0;
    while (k < count) {
        iconv_t cd = decoder();
        char* in = const_cast<char*>(units.constData()) + static_cast<qsizetype>(k) * unitBytes;
        size_t inLeft = static_cast<size_t>(count - k) * unitBytes;
        std::vector<char16_t> buffer(static_cast<size_t>(count - k) * 2 + 2);
        char* o = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(char16_t);
        const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        const size_t produced = (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
        const int done = static_cast<int>((static_cast<size_t>(count - k) * unitBytes - inLeft) / unitBytes);
        if (produced == static_cast<size_t>(done)) {
            std::copy_n(buffer.begin(), done, out + k);
        } else {
            // A unit gave more than one UTF-16 unit somewhere: convert these one at a time.
            for (int u = k; u < k + done; ++u)
                convertUnits(units.mid(static_cast<qsizetype>(u) * unitBytes, unitBytes), unitBytes, out + u);
        }
        k += done;
        if (rc == static_cast<size_t>(-1) && k < count)
            out[k++] = 0; // not a character: skip the whole unit
    }
}

const DecodeTable& decodeTable() {
    static const DecodeTable table = [] {
        DecodeTable t;
        QByteArray singles;
        for (int b = 0x80; b <= 0xFF; ++b)
            singles.append(static_cast<char>(b));
        // Lead bytes alone are incomplete, never characters: convert each single byte alone.
        for (int b = 0x80; b <= 0xFF; ++b)
            convertUnits(singles.mid(b - 0x80, 1), 1, &t.single[static_cast<size_t>(b - 0x80)]);
        t.pairs.assign(static_cast<size_t>(0xFE - 0x81 + 1) * DecodeTable::kTrails, 0);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            QByteArray units;
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                units.append(static_cast<char>(lead)).append(static_cast<char>(trail));
            convertUnits(units, 2, &t.pairs[static_cast<size_t>((lead - 0x81) * DecodeTable::kTrails)]);
        }
        // Escaped bytes stand for invalid input; a table entry must never produce one.
        for (char16_t& c : t.pairs)
            if (isEscapedByte(c))
                c = 0;
        return t;
    }();
    return table;
}

} // namespace

namespace Cp936 {

QByteArray encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isEscapedByte(c)) {
            encodeRun(text, runStart, i, out);
            out.append(static_cast<char>(c - kEscapeBase));
            runStart = i + 1;
        }
    }
    encodeRun(text, runStart, text.size(), out);
    return out;
}

QString decode(const char* data, qsizetype size) {
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    const DecodeTable& table = decodeTable();
    QString out(size, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        if (i + 1 < size) {
            if (const char16_t pair = table.pair(b, in[i + 1])) {
                *o++ = pair;
                i += 2;
                continue;
            }
        }
        // A byte of its own, or one that is not valid here (kept so it can be written back).
        const char16_t single = table.single[b - 0x80];
        *o++ = single ? single : static_cast<char16_t>(kEscapeBase + b);
        ++i;
    }
    out.truncate(o - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString decode(const QByteArray& bytes) {
    return decode(bytes.constData(), bytes.size());
}

qsizetype charLength(const QByteArray& bytes, qsizetype pos) {
    // Two bytes only when decode() reads them as one character: a lead byte before a byte that
    // cannot complete it stands alone, so cutting keeps the bytes that decoding keeps.
    const auto lead = static_cast<unsigned char>(bytes.at(pos));
    if (pos + 1 < bytes.size() && decodeTable().pair(lead, static_cast<unsigned char>(bytes.at(pos + 1))))
        return 2;
    return 1;
}

QByteArray cutBytes(const QByteArray& bytes, qsizetype maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype len = charLength(bytes, pos);
        if (pos + len > maxBytes)
            break;
        pos += len;
    }
    return bytes.left(pos);
}

QString cutText(const QString& text, qsizetype maxBytes) {
    const QByteArray bytes = encode(text);
    if (bytes.size() <= maxBytes)
        return text;
    // Cut character by character so that the text keeps what it had (not "?" for unmappable ones).
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype len = encode(text.mid(i, step)).size();
        if (used + len > maxBytes)
            break;
        used += len;
        i += step;
    }
    return text.left(i);
}

QByteArray fixedField(const QString& text, qsizetype width) {
    QByteArray field = cutBytes(encode(text), width);
    field.append(width - field.size(), ' ');
    return field;
}

QStringList unencodable(const QString& text) {
    QStringList found;
    // "?" never occurs inside a double-byte character, so equal counts mean nothing was lost.
    if (encode(text).count('?') == text.count(u'?'))
        return found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, step);
        if (c != u"?" && encode(c) == "?" && !found.contains(c))
            found.append(c);
        i += step;
    }
    return found;
}

QString unencodableSentence(const QStringList& characters) {
    return QStringLiteral("以下字符无法存入资料文件（资料文件使用 GBK 简体中文编码）：%1")
        .arg(characters.join(u'、'));
}

} // namespace Cp936

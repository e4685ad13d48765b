#include "common/Cp936.h"

#include <QList>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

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
    // Every byte gives at most one UTF-16 unit: one pass converts the whole text.
    QString out(size, Qt::Uninitialized);
    auto* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = static_cast<size_t>(size) * sizeof(char16_t);
    iconv_t cd = decoder();
    char* in = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    while (inLeft > 0) {
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Invalid or truncated sequence: keep the byte itself so it can be written back.
            const char16_t escaped = static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(*in));
            std::memcpy(outPtr, &escaped, sizeof escaped);
            outPtr += sizeof escaped;
            outLeft -= sizeof escaped;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (rc == static_cast<size_t>(-1)) {
            break;
        }
    }
    out.truncate(static_cast<qsizetype>((outPtr - reinterpret_cast<char*>(out.data())) / sizeof(char16_t)));
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

qsizetype charLength(const QByteArray& bytes, qsizetype pos) {
    const auto lead = static_cast<unsigned char>(bytes.at(pos));
    if (lead >= 0x81 && lead <= 0xFE && pos + 1 < bytes.size())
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

} // namespace Cp936

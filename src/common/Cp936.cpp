#include "common/Cp936.h"

#include <QList>
#include <cerrno>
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
    char buffer[512];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // Unmappable or malformed character: the code page shows it as "?".
            out.append('?');
            in += 4;
            inLeft -= 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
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
    QString out;
    out.reserve(size);
    iconv_t cd = decoder();
    char* in = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    char16_t buffer[256];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(reinterpret_cast<const QChar*>(buffer),
                   static_cast<qsizetype>((sizeof buffer - outLeft) / sizeof(char16_t)));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // Invalid or truncated sequence: keep the byte itself so it can be written back.
            out.append(QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(*in))));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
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

#include "core/Cp936.h"

#include "Cp936Table.inc"
#include "core/Cp936Escape.h"

#include <QList>

namespace {

bool isAscii(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

// Encoding is a lookup too: the table gives each code point's bytes (lead * 256 + trail for
// two), 0 for those the code page lacks, which it writes as "?".
void encodeChar(char16_t c, QByteArray& out) {
    const char16_t bytes = Cp936Table::kEncoded[c];
    if (bytes == 0 && c != 0)
        out.append('?');
    else if (bytes < 0x100)
        out.append(static_cast<char>(bytes));
    else
        out.append(static_cast<char>(bytes >> 8)).append(static_cast<char>(bytes & 0xFF));
}

// Decoding through iconv costs some hundred instructions a character, which dominated the
// loading of a large book; building the table from iconv at run time cost millions more on the
// first Chinese text of every start. The table is therefore made from the system's converter
// when the program is built (cp936_table_gen), and decoding is a lookup.
struct DecodeTable {
    static constexpr int kTrails = Cp936Table::kTrails;

    static char16_t single(unsigned char b) { return Cp936Table::kSingles[b - 0x80]; }
    static char16_t pair(unsigned char lead, unsigned char trail) {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
            return 0;
        return Cp936Table::kPairs[static_cast<size_t>((lead - 0x81) * kTrails + (trail - 0x40))];
    }
};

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
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isEscapedByte(c)) {
            out.append(static_cast<char>(c - kEscapeBase));
        } else if (QChar::isSurrogate(c)) {
            // Beyond the basic plane, or half a pair: not in the code page.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                QChar::isLowSurrogate(text.at(i + 1).unicode()) && !isEscapedByte(text.at(i + 1).unicode()))
                ++i;
            out.append('?');
        } else {
            encodeChar(c, out);
        }
    }
    return out;
}

QString decode(const char* data, qsizetype size) {
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    const DecodeTable table;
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
        const char16_t single = table.single(b);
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
    if (pos + 1 < bytes.size() && DecodeTable::pair(lead, static_cast<unsigned char>(bytes.at(pos + 1))))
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

namespace {

const QString kUnencodableLead =
    QStringLiteral("以下字符无法存入资料文件（资料文件使用 GBK 简体中文编码）：");

// "😀、𠀀（U+1F600、U+20000）"
QString charactersWithCodes(const QStringList& characters) {
    QStringList codes;
    for (const QString& c : characters)
        codes.append(QStringLiteral("U+%1").arg(c.toUcs4().value(0), 4, 16, QChar(u'0')).toUpper());
    return characters.join(u'、') + u'（' + codes.join(u'、') + u'）';
}

} // namespace

QString unencodableSentence(const QStringList& characters) {
    return kUnencodableLead + charactersWithCodes(characters);
}

QString unencodableInBoxes(const QList<Box>& boxes) {
    QString lines;
    for (const Box& box : boxes)
        if (const QStringList found = unencodable(box.text); !found.isEmpty())
            lines += QStringLiteral("\n“%1”框中：%2").arg(box.name, charactersWithCodes(found));
    return lines.isEmpty() ? QString() : kUnencodableLead + lines;
}

} // namespace Cp936

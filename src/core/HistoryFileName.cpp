/*
 * Turns a customer's name into a history file name and back. Names the file system can take pass
 * through unchanged; the others get a leading marker and hex escapes. The way back decodes and
 * then encodes again, accepting only an exact match, so both directions must change together. A
 * separate method gives the code page 936 spelling for names that need no mapping.
 */
#include "core/HistoryFileName.h"

#include "core/Cp936.h"

#include <QStringView>

namespace {

constexpr QChar kMarker = u':';
constexpr QChar kEscape = u'%';

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isForbidden(char16_t c) {
    switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return isControl(c);
    }
}

// Unpaired surrogates (bytes of the contact file that are not valid code page 936) have no
// file-name form of their own; left alone, different names would share one file.
bool isUnpairedSurrogate(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !s.at(i - 1).isHighSurrogate();
    return false;
}

bool needsMapping(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return true;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isForbidden(name.at(i).unicode()) || isUnpairedSurrogate(name, i))
            return true;
    return false;
}

} // namespace

QString HistoryFileName::fileNameFor(const QString& trimmedName) {
    if (!needsMapping(trimmedName))
        return trimmedName;
    QString out(kMarker);
    for (qsizetype i = 0; i < trimmedName.size(); ++i) {
        const char16_t c = trimmedName.at(i).unicode();
        // The escape sign is itself escaped, but only in mapped names, so that decoding is
        // unambiguous: "A/5%" becomes ":A%002F5%0025", while "5%" stays "5%".
        if (c == kEscape || isForbidden(c) || isUnpairedSurrogate(trimmedName, i))
            out += kEscape + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
        else
            out += QChar(c);
    }
    return out;
}

std::optional<QString> HistoryFileName::nameForFileName(const QString& fileName) {
    // An unmarked file name that would have needed mapping cannot have come from fileNameFor().
    if (!fileName.startsWith(kMarker))
        return needsMapping(fileName) ? std::nullopt : std::optional<QString>(fileName);
    QString name;
    for (qsizetype i = 1; i < fileName.size(); ++i) {
        if (fileName.at(i) != kEscape) {
            name += fileName.at(i);
            continue;
        }
        // Four digits must follow the sign: ":%002" has size 5 with the sign at 1, and 1 + 4 >= 5
        // rejects it.
        if (i + 4 >= fileName.size())
            return std::nullopt;
        bool ok = false;
        // Lower-case digits or a needless escape parse here too; ":%0041" gives "A", whose file
        // name is "A", so the final comparison turns it down.
        const uint code = QStringView(fileName).mid(i + 1, 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        name += QChar(static_cast<char16_t>(code));
        i += 4;
    }
    // Only the one spelling that fileNameFor produces belongs to a name.
    if (fileNameFor(name) != fileName)
        return std::nullopt;
    return name;
}

QByteArray HistoryFileName::gbkFileName(const QString& trimmedName) {
    // Unencodable characters are ruled out before encoding, since encode() would write them as "?"
    // and different names could then share one result.
    if (needsMapping(trimmedName) || !Cp936::unencodable(trimmedName).isEmpty())
        return {};
    const QByteArray bytes = Cp936::encode(trimmedName);
    // Equal bytes mean the UTF-8 name already covers this spelling, as with plain ASCII.
    return bytes == trimmedName.toUtf8() ? QByteArray() : bytes;
}

/*
 * Turns contact rows into vCard 3.0 text and reads vCard files back into contact records. Reading
 * goes in fixed steps: bytes are joined into content lines, each line is parsed into name,
 * parameters and raw value, and the lines between BEGIN and END become one card, which is handed
 * to the CSV import's collector. The encoding is judged once for the whole file and passed down,
 * but a property's own CHARSET or bytes that don't fit can override it. Within a value,
 * quoted-printable is undone first, then the character set, then the backslash escapes, as each
 * step works on the result of the one before.
 */
#include "exchange/VCard.h"

#include "core/Cp936.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"
#include "exchange/PersonName.h"
#include "exchange/TextCharset.h"


#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>

namespace VCard {

namespace {

// ---- Writing ----

QString escaped(const QString& value) {
    // Backslash, comma and semicolon have a meaning in vCard values, so each gets a backslash in
    // front. "a;b" becomes "a\;b", which components() reads back as one part.
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u',':
            out += QStringLiteral("\\,");
            break;
        case u';':
            out += QStringLiteral("\\;");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        // Dropped, so that a CR LF pair gives a single "\n" escape.
        case u'\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A content line folded after at most 75 octets per physical line, never inside a UTF-8
// sequence; every continuation begins with one blank.
void appendFolded(QByteArray& out, const QByteArray& line) {
    constexpr qsizetype kOctets = 75;
    qsizetype start = 0;
    qsizetype room = kOctets;
    // With 200 ASCII bytes the physical lines carry 75, 74 and 51 of them. The condition also
    // keeps cut below line.size(), so at(cut) is in range.
    while (line.size() - start > room) {
        qsizetype cut = start + room;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character fills
        // offsets 74 to 76, the cut at 75 moves back to 74 and the whole character goes to the
        // next line.
        while (cut > start && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80)
            --cut; // back to the first byte of the character that would be split
        out += line.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        room = kOctets - 1; // the leading blank counts
    }
    out += line.mid(start);
    out += "\r\n";
}

// The name may carry parameters, as in "TEL;TYPE=CELL". The value must already be escaped; an
// empty one writes no line at all.
void property(QByteArray& out, const char* name, const QString& value) {
    if (!value.isEmpty())
        appendFolded(out, QByteArray(name) + ':' + value.toUtf8());
}

// ---- Reading ----

struct Line {
    // The prefix before a dot in the property name: "item1" in "item1.TEL".
    QByteArray group;
    QByteArray name;                             // upper case
    QList<QPair<QByteArray, QByteArray>> params; // names upper case; a bare 2.1 type has name TYPE
    // Raw bytes as they stand in the file; decodedValue() makes text of them.
    QByteArray value;
};

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes); // decoding happens on conversion
    return !text.isNull() && !decoder.hasError();
}

// Looks anywhere in the given bytes and ignores case, so it serves both for a whole head
// ("NOTE;ENCODING=QUOTED-PRINTABLE" or the bare 2.1 form) and for a single parameter value.
bool isQuotedPrintable(QByteArrayView head) {
    return head.toByteArray().toUpper().contains("QUOTED-PRINTABLE");
}

// Physical lines joined into content lines: a line that begins with a blank or a tab continues
// the one before (folding); a quoted-printable value ending in "=" continues on the next line
// (its soft line break). Linear in the file's size however many lines one property is folded
// over: each line's colon is looked for only in the part not yet searched.
QList<QByteArray> contentLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype colon = -1;    // of the last content line
    qsizetype searched = 0;  // bytes of it searched for the colon
    bool quotedPrintable = false;
    bool softBreak = false;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // The bound includes size so that the end of the file is handled like a line end: a last line
    // without a line break is still taken, and the loop leaves through the checks of end against
    // size.
    while (start <= size) {
        qsizetype end = start;
        while (end < size && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        const QByteArrayView physical = QByteArrayView(bytes).sliced(start, end - start);
        start = end + 1;
        // CR LF counts as one line break; a lone CR or a lone LF ends a line too.
        if (end + 1 < size && bytes.at(end) == '\r' && bytes.at(end + 1) == '\n')
            ++start;
        // Tested before folding: after a soft break the next line belongs to the value as it
        // stands, a leading blank included. "=E5=" followed by "=BC=A0" gives "=E5=BC=A0".
        if (softBreak && !lines.isEmpty()) {
            lines.last().chop(1); // the "="
            lines.last() += physical;
        } else if ((physical.startsWith(' ') || physical.startsWith('\t')) && !lines.isEmpty()) {
            // Only the first blank is the fold mark; further ones are part of the text.
            lines.last() += physical.sliced(1);
        } else if (!physical.isEmpty()) {
            // A new content line begins, so what was learnt about the previous line's head must be
            // reset, or its encoding would carry over to this one.
            lines.append(physical.toByteArray());
            colon = -1;
            searched = 0;
            quotedPrintable = false;
        } else {
            // An empty line adds nothing and does not close the content line before it: a folded
            // line that follows is still joined to that one.
            softBreak = false;
            if (end >= size)
                break;
            continue;
        }
        const QByteArray& line = lines.last();
        // The head itself may be folded, so the search goes on after each join until a colon turns
        // up. The encoding is then judged once, from the bytes before the colon.
        if (colon < 0) {
            colon = line.indexOf(':', searched);
            searched = colon < 0 ? line.size() : colon;
            if (colon > 0)
                quotedPrintable = isQuotedPrintable(QByteArrayView(line).first(colon));
        }
        // Judged anew after each join, so a value may run over many soft breaks. The encoding must
        // be checked as well, because base64 padding also ends in "=".
        softBreak = colon > 0 && quotedPrintable && line.endsWith('=');
        if (end >= size)
            break;
    }
    return lines;
}

// "item1.TEL;TYPE=CELL:123" gives group "item1", name "TEL", the parameter TYPE with value "CELL",
// and the value "123".
Line parseLine(const QByteArray& text) {
    Line line;
    // The colon that ends the name and parameters lies outside double quotes (4.0 quotes values).
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Stopping at the first colon outside quotes leaves later ones in the value, such as those
        // in a web address.
        if (text.at(i) == '"')
            quoted = !quoted;
        else if (text.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // Without such a colon the line comes back with an empty name, which matches no property in
    // cardFrom() and neither BEGIN nor END in Parse().
    if (colon < 0)
        return line;
    line.value = text.mid(colon + 1);
    const QList<QByteArray> parts = text.left(colon).split(';');
    QByteArray name = parts.first().trimmed();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
        line.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    line.name = name.toUpper();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0) {
            line.params.append({QByteArrayLiteral("TYPE"), param}); // 2.1: "TEL;CELL;PREF:"
            continue;
        }
        QByteArray value = param.mid(eq + 1);
        // The quotes go so that types() can split and compare the content: TYPE="cell,home" must
        // give CELL and HOME.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        line.params.append({param.left(eq).trimmed().toUpper(), value});
    }
    return line;
}

// The first parameter of that name wins, and a missing one gives an empty array. The comparison is
// exact, so the name has to be passed in upper case.
QByteArray param(const Line& line, const char* name) {
    for (const auto& [key, value] : line.params)
        if (key == name)
            return value;
    return {};
}

// Gathers the types from all the ways of writing them: "TEL;CELL;TYPE=voice,pref" gives CELL,
// VOICE and PREF. Upper case here lets callers compare with plain literals.
QList<QByteArray> types(const Line& line) {
    QList<QByteArray> list;
    for (const auto& [key, value] : line.params)
        if (key == "TYPE")
            for (const QByteArray& t : value.split(','))
                list.append(t.trimmed().toUpper());
    return list;
}

QByteArray quotedPrintable(const QByteArray& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // Both digits must lie within the value; an "=" without two hex digits after it is kept as
        // an ordinary character.
        if (c == '=' && i + 2 < value.size()) {
            bool ok = false;
            const int byte = value.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                // The result is bytes, not text: =E5=BC=A0 becomes three bytes that only together
                // make 张 in UTF-8. The character set can therefore be applied only after this
                // function is done.
                out += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The value's text: undone quoted-printable, then decoded in the CHARSET named, else in the
// file's encoding. A CHARSET iconv does not know is added to *unknown and the file's encoding
// used.
QString decodedValue(const Line& line, bool utf8File, QStringList* unknown) {
    QByteArray bytes = line.value;
    // 3.0 style names the encoding in ENCODING; 2.1 may give it bare, which parseLine() files
    // under TYPE.
    if (isQuotedPrintable(param(line, "ENCODING")) || types(line).contains("QUOTED-PRINTABLE"))
        bytes = quotedPrintable(bytes);
    const QByteArray charset = param(line, "CHARSET").trimmed().toUpper();
    bool utf8 = utf8File;
    if (charset == "UTF-8" || charset == "UTF8")
        utf8 = true;
    else if (charset == "GBK" || charset == "GB2312" || charset == "CP936")
        utf8 = false;
    else if (!charset.isEmpty()) {
        // A failed decode has two possible reasons, told apart by known(). Only an unknown name is
        // reported, once per card; bytes that are invalid in a known character set just fall back
        // to the file's encoding.
        if (const std::optional<QString> text = TextCharset::decode(charset, bytes))
            return *text;
        if (!TextCharset::known(charset)) {
            const QString name = QString::fromLatin1(charset);
            if (!unknown->contains(name))
                unknown->append(name);
        }
    }
    // A file that is pure ASCII passes as UTF-8 though its quoted-printable values may hold code
    // page 936: =D5=C5 is 张 there but not valid UTF-8. This check sends such values to Cp936, even
    // when CHARSET says UTF-8.
    if (utf8 && !validUtf8(bytes))
        utf8 = false;
    return utf8 ? QString::fromUtf8(bytes) : Cp936::decode(bytes);
}

// The components of a structured value split at unescaped ";", each unescaped.
QStringList components(const QString& value) {
    // Starts with one empty part, so the list is not empty even for an empty value. Splitting and
    // unescaping share one pass because after unescaping a literal ";" would look like a
    // separator: "a\;b;c" gives "a;b" and "c".
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            parts.last() += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else if (c == u';') {
            parts.append(QString());
        } else {
            parts.last() += c;
        }
    }
    return parts;
}

// For values that are one text: a bare ";" stays in it, unlike in components(). An escaped line
// break becomes a blank at once. The character after a backslash is consumed with it, so an
// escaped backslash followed by "n" yields a backslash and "n", not a break.
QString unescaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += (next == u'n' || next == u'N') ? QChar(u' ') : next;
        } else {
            out += c;
        }
    }
    return out;
}

// A field of the contact file holds one line of text: line breaks (an escaped "\n" among them)
// and other control characters from a card become blanks.
QString oneLine(const QString& value) {
    QString out = value;
    // Replaced as a pair first, or the loop below would make two blanks of one line break.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return TextUtil::TrimBlanks(out);
}

// One such character is enough, unlike PersonName::IsChinese, since Chinese addresses also hold
// digits and Latin letters.
bool hasCjk(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// Blank parts are left out, so that missing components leave no doubled separators.
QString joined(const QStringList& parts, bool cjk) {
    QStringList present;
    for (const QString& p : parts)
        if (!TextUtil::TrimBlanks(p).isEmpty())
            present.append(TextUtil::TrimBlanks(p));
    return present.join(cjk ? QString() : QStringLiteral(" "));
}

// The card's twelve fields from its lines.
Card cardFrom(const QList<Line>& lines, bool utf8File) {
    Card card;
    ContactRecord& f = card.fields;
    QString fn;
    QString nameFromN;
    bool workAddress = false;
    QStringList extraNumbers;
    for (const Line& line : lines) {
        // Pictures, sounds and keys are skipped before their values are decoded, as is anything in
        // base64 below; they are binary data, not text for a field.
        if (line.name == "PHOTO" || line.name == "LOGO" || line.name == "SOUND" || line.name == "KEY")
            continue;
        const QByteArray encoding = param(line, "ENCODING").toUpper();
        if (encoding == "BASE64" || encoding == "B" || types(line).contains("BASE64"))
            continue;
        const QString value = decodedValue(line, utf8File, &card.unknownCharsets);
        if (line.name == "FN") {
            // The first FN that isn't empty counts; the other properties follow the same rule,
            // apart from ADR and TEL.
            if (fn.isEmpty())
                fn = oneLine(unescaped(value));
        } else if (line.name == "N") {
            if (nameFromN.isEmpty()) {
                // The components of N are family, given, additional, prefix and suffix, in that
                // order. value() gives an empty string for those a card leaves out.
                const QStringList n = components(value);
                const QString family = TextUtil::TrimBlanks(n.value(0));
                const QString given = TextUtil::TrimBlanks(n.value(1));
                // Chinese: family name then given name, no blank; otherwise given name first.
                const bool chinese = (family.isEmpty() || PersonName::IsChinese(family)) &&
                                     (given.isEmpty() || PersonName::IsChinese(given)) &&
                                     !(family.isEmpty() && given.isEmpty());
                nameFromN = oneLine(
                    chinese ? joined({n.value(3), family, n.value(2), given, n.value(4)}, true)
                            : joined({n.value(3), given, n.value(2), family, n.value(4)}, false));
            }
        } else if (line.name == "ORG") {
            // Company and department are filled from one ORG line together, so that they can't
            // come from two different employers.
            if (f[kCompany].isEmpty() && f[kDepartment].isEmpty()) {
                const QStringList org = components(value);
                f[kCompany] = oneLine(org.value(0));
                f[kDepartment] = oneLine(org.mid(1).join(QStringLiteral(" ")));
            }
        } else if (line.name == "TITLE") {
            if (f[kJob].isEmpty())
                f[kJob] = oneLine(unescaped(value));
        } else if (line.name == "ADR") {
            const bool work = types(line).contains("WORK");
            // The first address is taken, but a later WORK address replaces one not marked so;
            // after a work address has been taken, further ones are passed over.
            if ((f[kAddress].isEmpty() && f[kZipCode].isEmpty()) || (work && !workAddress)) {
                // The components are post office box, extended address, street, city, region,
                // postal code and country. ";;中山路1号;南京市;江苏省;210000;中国" gives the address
                // 中国江苏省南京市中山路1号 and the code 210000, which is kept apart in its own field.
                const QStringList adr = components(value);
                const bool cjk = hasCjk(value);
                // Chinese addresses go from the province down; others from the street up.
                f[kAddress] = oneLine(cjk ? joined({adr.value(6), adr.value(4), adr.value(3), adr.value(2),
                                                    adr.value(1), adr.value(0)},
                                                   true)
                                          : QStringList({adr.value(0), adr.value(1), adr.value(2),
                                                         adr.value(3), adr.value(4), adr.value(6)})
                                                .filter(QRegularExpression(QStringLiteral("\\S")))
                                                .join(QStringLiteral(", ")));
                f[kZipCode] = oneLine(adr.value(5));
                workAddress = work;
            }
        } else if (line.name == "URL") {
            if (f[kHomePage].isEmpty())
                f[kHomePage] = oneLine(unescaped(value));
        } else if (line.name == "EMAIL") {
            if (f[kEMail].isEmpty())
                f[kEMail] = oneLine(unescaped(value));
        } else if (line.name == "TEL") {
            QString number = oneLine(unescaped(value));
            // Version 4.0 may write the number as a URI; only the part after the scheme is kept.
            if (number.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (number.isEmpty())
                continue;
            // The order of the tests decides when several types are given: HOME,FAX is a fax and
            // HOME,CELL a cell phone. WORK, or no type at all, ends up as kPhone.
            const QList<QByteArray> t = types(line);
            int field = kPhone;
            if (t.contains("FAX"))
                field = kFax;
            else if (t.contains("CELL") || t.contains("MOBILE") || t.contains("IPHONE"))
                field = kCellPhone;
            else if (t.contains("HOME"))
                field = kHomePhone;
            // A further voice number waits until all lines are read, so that it can't take a field
            // which a later line names as its own. A second fax is not kept, as a fax number
            // doesn't belong in a voice field.
            if (f[field].isEmpty())
                f[field] = number;
            else if (field != kFax)
                extraNumbers.append(number);
        }
    }
    // Further numbers of a type already filled take the voice fields still empty.
    for (const QString& number : extraNumbers)
        for (const int field : {kCellPhone, kPhone, kHomePhone})
            if (f[field].isEmpty()) {
                // With two CELL numbers and one WORK number, the second cell number lands in
                // kHomePhone. The break keeps one number from filling several fields; when all
                // three are taken, it is left out.
                f[field] = number;
                break;
            }
    // FN is the name as the card's owner wants it shown, so N is used only when FN is missing or
    // blank.
    f[kName] = fn.isEmpty() ? nameFromN : fn;
    for (const QString& value : f)
        if (!value.isEmpty())
            card.empty = false;
    return card;
}

} // namespace

// Each row becomes one card, its cells addressed by the same field constants that cardFrom()
// fills. A row that is too short yields empty values.
QByteArray ExportBytes(const QList<QStringList>& rows) {
    QByteArray out;
    out.reserve(rows.size() * 256);
    for (const QStringList& cells : rows) {
        // Trims and escapes in one place, so what it returns can go straight into a line and must
        // not be escaped again.
        const auto cell = [&cells](int k) { return escaped(TextUtil::TrimTrailing(cells.value(k))); };
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        appendFolded(out, "FN:" + cell(kName).toUtf8());
        // Phones sort and show a Chinese name by its family name: 欧阳修 is N:欧阳;修.
        const PersonName::Parts name = PersonName::Split(TextUtil::TrimTrailing(cells.value(kName)));
        // Without a family name the whole name takes the first component: "N:John Smith;;;;".
        // Either way four separators are written, making five components. The split works on the
        // unescaped name, so each part is escaped by itself.
        appendFolded(out, "N:" + (name.family.isEmpty() ? cell(kName) : escaped(name.family)).toUtf8() + ';' +
                              (name.family.isEmpty() ? QByteArray() : escaped(name.given).toUtf8()) + ";;;");
        // The ";" is written even without a company, so a department alone stays the second
        // component and is read back as a department.
        if (!cell(kCompany).isEmpty() || !cell(kDepartment).isEmpty())
            appendFolded(out, "ORG:" + cell(kCompany).toUtf8() + ';' + cell(kDepartment).toUtf8());
        property(out, "TITLE", cell(kJob));
        // The separators put the address in the third component and the postal code in the sixth
        // of seven, the places where cardFrom() looks for street and code.
        if (!cell(kAddress).isEmpty() || !cell(kZipCode).isEmpty())
            appendFolded(out, "ADR;TYPE=WORK:;;" + cell(kAddress).toUtf8() + ";;;" + cell(kZipCode).toUtf8() +
                                  ';');
        property(out, "URL", cell(kHomePage));
        property(out, "EMAIL;TYPE=INTERNET", cell(kEMail));
        // The types on these four lines are the ones cardFrom() sorts by, so each number returns
        // to the field it came from.
        property(out, "TEL;TYPE=WORK,VOICE", cell(kPhone));
        property(out, "TEL;TYPE=CELL", cell(kCellPhone));
        property(out, "TEL;TYPE=WORK,FAX", cell(kFax));
        property(out, "TEL;TYPE=HOME,VOICE", cell(kHomePhone));
        out += "END:VCARD\r\n";
    }
    return out;
}

QList<Card> Parse(const QByteArray& input) {
    QByteArray bytes = input;
    bool utf8 = true;
    // The mark settles the encoding for the file and must go, or the first line's name would not
    // equal BEGIN. Single values that aren't valid UTF-8 are still caught in decodedValue().
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    else
        utf8 = validUtf8(bytes); // otherwise code page 936, as older Chinese phones write
    QList<Card> cards;
    QList<Line> current;
    bool open = false;
    // A card cut short (no END before the next BEGIN or the end of the file) is kept as not
    // complete, so it is counted and the cards after it are still read.
    const auto cutShort = [&cards] {
        Card card;
        card.complete = false;
        cards.append(card);
    };
    for (const QByteArray& text : contentLines(bytes)) {
        const Line line = parseLine(text);
        const QByteArray value = line.value.trimmed().toUpper();
        // Starting afresh drops the lines of an unfinished card, so they can't mix with those of
        // the next one.
        if (line.name == "BEGIN" && value == "VCARD") {
            if (open)
                cutShort();
            open = true;
            current.clear();
            continue;
        }
        // An END without a BEGIN is ignored. Fields are worked out only here, when all lines of
        // the card are known.
        if (line.name == "END" && value == "VCARD") {
            if (open)
                cards.append(cardFrom(current, utf8));
            open = false;
            continue;
        }
        // Lines outside a card are passed over.
        if (open)
            current.append(line);
    }
    if (open)
        cutShort();
    return cards;
}

ImportResult ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName) {
    ImportResult result;
    const QList<Card> cards = Parse(bytes);
    if (cards.isEmpty()) {
        // No card at all is an error for the whole file, unlike broken or empty cards, which are
        // only counted.
        result.collected.fileName = fileName;
        result.collected.unit = QStringLiteral("张名片");
        result.collected.error = QStringLiteral("文件 %1 中没有找到 vCard 名片，未导入客户资料。")
                                     .arg(QDir::toNativeSeparators(fileName));
        return result;
    }
    CsvImport::Collector collector(capacityLeft, fileName, QStringLiteral("张名片"));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Card& card = cards.at(i);
        // Counted from 1 over all cards, broken and empty ones included, so a number in a message
        // matches the card's position in the file.
        const qsizetype number = i + 1;
        if (!card.complete) {
            result.brokenCards.append(number);
            continue;
        }
        // Noted before the test for emptiness, so an empty card with an unknown character set gets
        // its note as well.
        if (!card.unknownCharsets.isEmpty())
            result.notes.append(QStringLiteral("第 %1 张名片的字符集 %2 无法识别，按文件的编码读取。")
                                    .arg(number)
                                    .arg(card.unknownCharsets.join(QStringLiteral("、"))));
        if (card.empty) {
            ++result.emptyCards;
            continue;
        }
        collector.add(card.fields, number);
    }
    // Called once all cards have been added. The notes on broken cards follow those on character
    // sets, which matters because importDoneText() shows only the first ones.
    result.collected = collector.finish();
    for (const qsizetype number : result.brokenCards)
        result.notes.append(QStringLiteral("第 %1 张名片没有结束行 END:VCARD，未导入。").arg(number));
    return result;
}

// When the file can't be read, the result carries no cards and no notes; the error goes to the
// same place where ImportBytes() puts its own.
ImportResult ImportFile(const QString& path, int capacityLeft) {
    ImportResult result;
    const std::optional<QByteArray> bytes = CsvImport::ReadImportFile(path, &result.collected.error);
    if (!bytes)
        return result;
    return ImportBytes(*bytes, capacityLeft, path);
}

// Returns the path actually written, which differs from the chosen one when the extension was
// added. On failure the message goes to *error, so error must not be null; on success it is left
// untouched.
std::optional<QString> ExportFile(const QString& chosenPath, const QList<QStringList>& rows, QString* error) {
    const QString path = WithVcfExtension(chosenPath);
    // The user chose where the file goes: it gets the permissions any file of theirs gets there.
    if (!StoredFile::replace(path, ExportBytes(rows), StoredFile::Access::Umask)) {
        *error = StoredFile::writeError(path);
        return std::nullopt;
    }
    return path;
}

// Another extension is kept and added to: "a.txt" becomes "a.txt.vcf", while "a.VCF" stays as it
// is.
QString WithVcfExtension(const QString& chosenPath) {
    const QString path = TextUtil::TrimTrailing(chosenPath);
    if (path.endsWith(QStringLiteral(".vcf"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".vcf");
}

QString importDialogTitle() {
    return QStringLiteral("请选择准备导入的 vCard 文件");
}

QString exportDialogTitle() {
    return QStringLiteral("请选择导出的 vCard 文件");
}

QList<FileFilter> dialogFilters() {
    return {{QStringLiteral("vCard 名片 (*.vcf)"), QStringLiteral("*.vcf")}};
}

QString importDoneText(int imported, int notImported, const QStringList& notes) {
    QString text = QStringLiteral("客户资料导入完毕\n导入了 %1 张名片，%2 张未能导入。").arg(imported).arg(notImported);
    constexpr qsizetype kNotesShown = 10;
    // At most ten notes are shown: ten appear in full, while with eleven the last is replaced by
    // the line of dots.
    for (qsizetype i = 0; i < qMin(notes.size(), kNotesShown); ++i)
        text += u'\n' + notes.at(i);
    if (notes.size() > kNotesShown)
        text += QStringLiteral("\n……");
    return text;
}

} // namespace VCard

/*
 * Turns lines of modem output into result codes, ring notices, caller-ID data, media modes and a
 * line name, and checks or masks what is sent the other way. The functions keep no state between
 * calls; only CallerIdAssembler does, for one call. Formatted lines go through callerIdField and
 * DTMF digits through dtmfCallerIdField; both yield a CallerIdField for add(), which has
 * decodeCallerIdMessage unpack a Message field first. Numbers and names pass cleanCallerText on
 * their way into a CallerId. Clear the assembler between calls, or the first call's number stays.
 */
#include "telephony/ModemProtocol.h"

#include "core/TextUtil.h"

#include <cctype>

using namespace Tapi;

namespace ModemProtocol {

namespace {

QByteArray upperTrimmed(const QByteArray& line) {
    return line.trimmed().toUpper();
}

// Caller-ID bytes are ASCII on every line format; anything else is dropped by cleaning.
QString callerText(const QByteArray& bytes) {
    return cleanCallerText(QString::fromLatin1(bytes));
}

// "P" and "O" stand for a withheld (private) and an unavailable (out of area) number or name.
std::optional<quint32> absenceFlag(const QByteArray& value) {
    // The whole value has to match, so a name such as "PO" is not taken for a code.
    const QByteArray v = upperTrimmed(value);
    if (v == "P")
        return LINECALLPARTYID_BLOCKED;
    if (v == "O")
        return LINECALLPARTYID_OUTOFAREA;
    return std::nullopt;
}

} // namespace

Result resultCode(const QByteArray& line) {
    const QByteArray t = upperTrimmed(line);
    if (t == "OK")
        return Result::Ok;
    if (t == "ERROR")
        return Result::Error;
    if (t == "BUSY")
        return Result::Busy;
    if (t == "NO CARRIER")
        return Result::NoCarrier;
    if (t == "NO DIALTONE" || t == "NO DIAL TONE")
        return Result::NoDialtone;
    if (t == "NO ANSWER")
        return Result::NoAnswer;
    // Only CONNECT is matched by its beginning, since more may follow it, as in "CONNECT 9600".
    // The other codes must fill the whole line.
    if (t.startsWith("CONNECT") || t == "VCON")
        return Result::Connect;
    return Result::None;
}

// The length limit keeps out longer words: "RING A" has 6 characters and passes, "RINGING" has 7
// and does not.
bool isRing(const QByteArray& line) {
    const QByteArray t = upperTrimmed(line);
    // "RING", and distinctive-ring forms such as "RING A" or "RING1".
    return t == "RING" || (t.startsWith("RING") && t.size() <= 6);
}

std::optional<CallerIdField> callerIdField(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    // Refuses a line without "=" as well as one with nothing before it. Only the first "=" splits,
    // so "NAME=A=B" gives the value "A=B".
    if (eq <= 0)
        return std::nullopt;
    const QByteArray key = upperTrimmed(line.left(eq));
    const QByteArray value = line.mid(eq + 1).trimmed();
    using Key = CallerIdField::Key;
    if (key == "DATE")
        return CallerIdField{Key::Date, value};
    if (key == "TIME")
        return CallerIdField{Key::Time, value};
    if (key == "NMBR")
        return CallerIdField{Key::Number, value};
    if (key == "DDN_NMBR" || key == "DDN")
        return CallerIdField{Key::DialableNumber, value};
    if (key == "NAME")
        return CallerIdField{Key::Name, value};
    if (key == "MESG")
        return CallerIdField{Key::Message, value};
    return std::nullopt;
}

bool isCallerIdMark(const QByteArray& line) {
    return upperTrimmed(line) == "CIDM";
}

// Strips the start and end codes and accepts what is left only if it is all digits.
// "A01062345678C" loses "A" and "C" and yields the number 01062345678.
std::optional<CallerIdField> dtmfCallerIdField(const QByteArray& line, bool startCodeRequired) {
    QByteArray t = upperTrimmed(line);
    const bool started = t.startsWith('A') || t.startsWith('D') || t.startsWith('B');
    // Without the marker, bare digits could be any modem output, so both a start and an end code
    // are demanded.
    if (startCodeRequired && !(started && (t.endsWith('C') || t.endsWith('#'))))
        return std::nullopt;
    using Key = CallerIdField::Key;
    // Handled before the digits, because the two characters after "B" are a code and not a number:
    // "B10C" gives "P", which absenceFlag later reads as withheld.
    if (t.startsWith('B')) { // special information instead of a number
        const QByteArray code = t.mid(1, 2);
        if (code == "10")
            return CallerIdField{Key::Number, "P"};
        if (code == "00")
            return CallerIdField{Key::Number, "O"};
        return std::nullopt;
    }
    if (started)
        t.remove(0, 1);
    if (t.endsWith('C') || t.endsWith('D') || t.endsWith('#'))
        t.chop(1);
    // A number that is too long is refused here, not cut.
    if (t.size() < 3 || t.size() > kMaxCallerText)
        return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    return CallerIdField{Key::Number, t};
}

std::optional<CallerId> decodeCallerIdMessage(const QByteArray& hex) {
    QByteArray digits;
    for (char c : hex)
        if (c != ' ')
            digits.append(c);
    // A length byte of 255 plus type, length and checksum makes 258 bytes, so at most 516 hex
    // digits.
    if (digits.isEmpty() || digits.size() % 2 != 0 || digits.size() > 2 * 258)
        return std::nullopt;
    // fromHex skips characters that are not hex digits, which would shift the bytes after them, so
    // they are refused first. The cast matters because isxdigit is undefined for negative values.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    const QByteArray msg = QByteArray::fromHex(digits);
    // type, length, payload, checksum
    if (msg.size() < 3)
        return std::nullopt;
    const auto type = static_cast<quint8>(msg.at(0));
    const auto length = static_cast<quint8>(msg.at(1));
    if (msg.size() != length + 3)
        return std::nullopt;
    // The checksum byte brings the sum of all bytes to 0 modulo 256. For 80 03 02 01 50 2A the
    // first five add up to D6, and 2A makes 100, which wraps to 0. Its payload is one parameter,
    // 02, of length 1 holding "P": a withheld number.
    quint8 sum = 0;
    for (char c : msg)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    if (sum != 0)
        return std::nullopt;
    const QByteArray payload = msg.mid(2, length);

    CallerId id;
    auto setNumber = [&id](const QByteArray& value) {
        if (const auto absent = absenceFlag(value)) {
            id.flags |= *absent;
        } else {
            id.flags |= LINECALLPARTYID_ADDRESS;
            id.number = callerText(value);
        }
    };
    if (type == 0x04) { // single data message: MMDDHHMM, then the number or "P" / "O"
        if (payload.size() < 8)
            return std::nullopt;
        setNumber(payload.mid(8));
        return id;
    }
    if (type != 0x80) // multiple data message is the only other format
        return std::nullopt;
    bool number = false;
    // Each parameter is a type byte, a size byte and the data. Both bounds checks come before the
    // reads they cover, and pos grows by at least 2 a round, so even parameters of size 0 cannot
    // stall the loop.
    for (qsizetype pos = 0; pos < payload.size();) {
        if (pos + 2 > payload.size())
            return std::nullopt;
        const auto param = static_cast<quint8>(payload.at(pos));
        const auto size = static_cast<quint8>(payload.at(pos + 1));
        if (pos + 2 + size > payload.size())
            return std::nullopt;
        const QByteArray value = payload.mid(pos + 2, size);
        switch (param) {
        case 0x02: // calling line number
            setNumber(value);
            number = true;
            break;
        case 0x03: // dialable directory number, when no calling line number came first
            if (!number) {
                setNumber(value);
                number = true;
            }
            break;
        case 0x04: // reason the number is absent
            // A number that came earlier in the message outweighs the reason for its absence. A
            // reason other than "P" or "O" counts as unavailable.
            if (!number) {
                id.flags |= absenceFlag(value).value_or(LINECALLPARTYID_UNAVAIL);
                number = true;
            }
            break;
        case 0x07: // name
            if (!absenceFlag(value)) {
                id.flags |= LINECALLPARTYID_NAME;
                id.name = callerText(value);
            }
            break;
        default: // date and time, reason for an absent name, and anything newer
            break;
        }
        pos += 2 + size;
    }
    return id;
}

// The first report about the number wins, even if it only says why there is none; later ones are
// ignored. A name is replaced by each later one.
void CallerIdAssembler::merge(const CallerId& other) {
    const quint32 numberFlags = LINECALLPARTYID_ADDRESS | LINECALLPARTYID_BLOCKED |
                                LINECALLPARTYID_OUTOFAREA | LINECALLPARTYID_UNAVAIL;
    if (!numberKnown_ && (other.flags & numberFlags)) {
        id_.flags |= other.flags & numberFlags;
        id_.number = other.number;
        numberKnown_ = true;
    }
    if (other.flags & LINECALLPARTYID_NAME) {
        id_.flags |= LINECALLPARTYID_NAME;
        id_.name = other.name;
    }
}

void CallerIdAssembler::add(const CallerIdField& field) {
    using Key = CallerIdField::Key;
    switch (field.key) {
    case Key::Date:
    case Key::Time:
        break;
    case Key::Number:
    case Key::DialableNumber: {
        CallerId id;
        if (const auto absent = absenceFlag(field.value)) {
            id.flags = *absent;
        } else if (field.value.isEmpty()) {
            // A number field without data still settles the number, so a later line cannot fill it
            // in.
            id.flags = LINECALLPARTYID_UNAVAIL;
        } else {
            id.flags = LINECALLPARTYID_ADDRESS;
            id.number = callerText(field.value);
        }
        merge(id);
        break;
    }
    case Key::Name:
        if (!absenceFlag(field.value) && !field.value.isEmpty())
            merge(CallerId{LINECALLPARTYID_NAME, QString(), callerText(field.value)});
        break;
    case Key::Message:
        if (const auto id = decodeCallerIdMessage(field.value))
            merge(*id);
        break;
    }
}

// Marks the number unavailable in the copy only, so a number that arrives after this call can
// still be added.
CallerId CallerIdAssembler::result() const {
    CallerId id = id_;
    if (!numberKnown_)
        id.flags |= LINECALLPARTYID_UNAVAIL;
    return id;
}

QString cleanCallerText(const QString& text) {
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), kMaxCallerText));
    // The limit counts characters kept, so removed ones do not use up room.
    for (QChar c : text) {
        if (out.size() >= kMaxCallerText)
            break;
        // Printable means no control, format, surrogate or unassigned character.
        if (c.isPrint() && c.category() != QChar::Separator_Line &&
            c.category() != QChar::Separator_Paragraph)
            out.append(c);
    }
    return out;
}

// Reads each answer as a comma-separated list in which an entry is a class or a range. "(0-2,8)"
// gives the entries "0-2" and "8": the range sets fax through 1 and 2, the 8 sets voice.
quint32 mediaModesFromClasses(const QStringList& answers) {
    bool voice = false;
    bool fax = false;
    for (const QString& answer : answers) {
        QString list = answer;
        list.remove(u'(').remove(u')');
        for (const QString& raw : list.split(u',', Qt::SkipEmptyParts)) {
            const QString token = raw.trimmed();
            const qsizetype dash = token.indexOf(u'-');
            if (dash > 0) { // a range such as "0-2"
                bool okA = false, okB = false;
                const int a = token.left(dash).toInt(&okA);
                const int b = token.mid(dash + 1).toInt(&okB);
                // The upper limit bounds the loop below, whatever numbers the modem sends; a
                // reversed or larger range is ignored.
                if (okA && okB && a <= b && b <= 100) {
                    for (int k = a; k <= b; ++k) {
                        voice |= k == 8;
                        fax |= k == 1 || k == 2;
                    }
                }
                continue;
            }
            voice |= token == u"8";
            fax |= token == u"1" || token == u"1.0" || token == u"2" || token == u"2.0" || token == u"2.1";
        }
    }
    quint32 modes = LINEMEDIAMODE_DATAMODEM;
    if (voice)
        modes |= LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE;
    if (fax)
        modes |= LINEMEDIAMODE_G3FAX;
    return modes;
}

QString identification(const QStringList& answers) {
    for (const QString& answer : answers) {
        QString text;
        // Control characters go before simplified() runs, so a tab inside an answer joins its
        // neighbours instead of becoming a blank.
        for (QChar c : answer)
            if (c.isPrint())
                text.append(c);
        text = text.simplified();
        if (!text.isEmpty())
            return text.left(64);
    }
    return QString();
}

// Refuses the whole string at the first foreign character instead of dropping it, since dialling
// the rest could reach another number. "555 1234" becomes "5551234"; "5551234;" gives nullopt, as
// does a string of blanks.
std::optional<QByteArray> dialableAddress(const QByteArray& address) {
    static const QByteArray allowed = QByteArrayLiteral("0123456789*#ABCDabcd,Ww@!PpTt");
    QByteArray out;
    for (char c : address) {
        if (c == ' ')
            continue;
        if (!allowed.contains(c))
            return std::nullopt;
        out.append(c);
    }
    if (out.isEmpty() || out.size() > kMaxDialLength)
        return std::nullopt;
    return out;
}

QByteArray maskedCommand(const QByteArray& command) {
    // toUpper keeps the length, so the position found here also fits the original. "atdt5551234"
    // is shown as "atd" and the placeholder; everything after the D is hidden, the dial modifier
    // too.
    const QByteArray upper = command.toUpper();
    const qsizetype at = upper.indexOf("ATD");
    if (at < 0)
        return command;
    return command.left(at + 3) + QByteArrayLiteral("<number hidden>");
}

} // namespace ModemProtocol

/*
 * Parses what a caller-ID server sends and the address at which it is reached. LineReader cuts the
 * byte stream into lines and holds an unfinished one until its end arrives; parseLine then turns
 * each line into a Message, using fieldPairs for the starred fields and callerIdFrom for number
 * and name. LineReader is the only part with state, so one reader serves one connection and must
 * be cleared before the next. parseServerAddress and nextRetryDelay serve the code that makes the
 * connection.
 */
#include "telephony/NcidProtocol.h"

#include "telephony/ModemProtocol.h"

using namespace Tapi;

namespace NcidProtocol {

namespace {

// Checks length, first character and character set only; whether the name exists shows when
// connecting. An empty host, as in ":3333", fails here.
bool validHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253 || host.startsWith(u'-') || host.startsWith(u'.'))
        return false;
    for (QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'.' || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

// A check of the characters, not of the grammar: it weeds out obvious mistakes and leaves the rest
// to the connection attempt. The dot is allowed for addresses that end in IPv4 notation.
bool validV6Address(const QString& host) {
    if (host.size() < 2 || host.size() > 45 || !host.contains(u':'))
        return false;
    for (QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || (u >= u'0' && u <= u'9') ||
                        u == u':' || u == u'.';
        if (!ok)
            return false;
    }
    return true;
}

// Five digits at most keep toInt far from overflow; 65536 to 99999 then fail the range check. The
// digit loop also refuses signs and blanks, which toInt would accept.
std::optional<quint16> parsePort(const QString& text) {
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

// Outside input: the same cleaning as a modem's caller ID, so nothing can split a line of the
// call list or the log.
QString fieldText(const QByteArray& value) {
    // Trimmed twice: first so that leading blanks do not use up the length limit, then because the
    // cut or a removed character can leave a blank at the edge.
    return ModemProtocol::cleanCallerText(QString::fromUtf8(value).trimmed()).trimmed();
}

// "-" and the "no ..." words mean the server has nothing to show.
bool isPlaceholder(const QString& upper) {
    return upper.isEmpty() || upper == u"-" || upper == u"NO-LINE" || upper == u"NO-NUMBER" ||
           upper == u"NO NAME" || upper == u"NONE";
}

// The first pair with the label wins. A missing label gives the same empty value as a field
// without data, and isPlaceholder treats both as nothing to show.
QByteArray field(const QList<std::pair<QByteArray, QByteArray>>& pairs, const QByteArray& label) {
    for (const auto& [key, value] : pairs)
        if (key == label)
            return value;
    return QByteArray();
}

QString lineLabel(const QList<std::pair<QByteArray, QByteArray>>& pairs) {
    const QString line = fieldText(field(pairs, "LINE"));
    return isPlaceholder(line.toUpper()) ? QString() : line;
}

} // namespace

std::optional<ServerAddress> parseServerAddress(const QString& text) {
    const QString t = text.trimmed();
    ServerAddress address;
    QString portText;
    // Kept apart from portText so that "host:" is refused as an empty port instead of quietly
    // getting the default one.
    bool hasPort = false;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        address.host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            hasPort = true;
            portText = rest.mid(1);
        }
        if (!validV6Address(address.host))
            return std::nullopt;
    } else if (t.count(u':') >= 2) {
        address.host = t;
        if (!validV6Address(address.host))
            return std::nullopt;
    } else {
        const qsizetype colon = t.indexOf(u':');
        address.host = colon < 0 ? t : t.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = t.mid(colon + 1);
        }
        if (!validHostName(address.host))
            return std::nullopt;
    }
    if (hasPort) {
        const auto port = parsePort(portText);
        if (!port)
            return std::nullopt;
        address.port = *port;
    }
    return address;
}

// Splits at the stars and takes the parts two by two. "*LINE*1*NMBR*5551234*" gives LINE, 1, NMBR,
// 5551234 and an empty last part, which has no partner and is left out. Empty data in the middle
// stays as an empty part, so the later labels keep their places. Labels are trimmed and
// upper-cased, the data is left as it came.
QList<std::pair<QByteArray, QByteArray>> fieldPairs(const QByteArray& body) {
    qsizetype start = 0;
    while (start < body.size() && (body.at(start) == '*' || body.at(start) == ' '))
        ++start;
    const QList<QByteArray> parts = body.mid(start).split('*');
    QList<std::pair<QByteArray, QByteArray>> pairs;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        pairs.append({parts.at(i).trimmed().toUpper(), parts.at(i + 1)});
    return pairs;
}

// Sets exactly one flag for the number, and adds the name flag only for a real name. A word such
// as PRIVATE in the name field leaves the name out and does not change what the number field said.
CallerId callerIdFrom(const QByteArray& number, const QByteArray& name) {
    CallerId id;
    const QString n = fieldText(number);
    const QString upper = n.toUpper();
    if (upper == u"PRIVATE" || upper == u"ANONYMOUS" || upper == u"P")
        id.flags = LINECALLPARTYID_BLOCKED;
    else if (upper == u"OUT-OF-AREA" || upper == u"O")
        id.flags = LINECALLPARTYID_OUTOFAREA;
    else if (isPlaceholder(upper) || upper == u"RING") // RING: the server got no caller ID at all
        id.flags = LINECALLPARTYID_UNAVAIL;
    else {
        id.flags = LINECALLPARTYID_ADDRESS;
        id.number = n;
    }
    const QString who = fieldText(name);
    const QString whoUpper = who.toUpper();
    if (!isPlaceholder(whoUpper) && whoUpper != u"PRIVATE" && whoUpper != u"ANONYMOUS" &&
        whoUpper != u"OUT-OF-AREA") {
        id.flags |= LINECALLPARTYID_NAME;
        id.name = who;
    }
    return id;
}

// Labels are compared whole and in upper case, so "CIDLOG" is not taken for "CID". Whatever is not
// recognised keeps the default kind, Ignored.
Message parseLine(const QByteArray& raw) {
    Message m;
    const QByteArray line = raw.trimmed();
    // "200 Server: ...": numbers are the start-up replies, of which only the greeting matters.
    if (line == "200" || line.startsWith("200 ")) {
        m.kind = Message::Kind::Greeting;
        return m;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return m;
    // Labels ending in LOG (CIDLOG:, HUPLOG:, ENDLOG: ...) replay the server's call log: calls
    // that are over. Labels starting with "+" come from a forwarding gateway and are the
    // server's business only.
    const QByteArray label = line.left(colon);
    const QByteArray body = line.mid(colon + 1);
    if (label == "CID") {
        const auto pairs = fieldPairs(body);
        m.kind = Message::Kind::Call;
        m.line = lineLabel(pairs);
        m.callerId = callerIdFrom(field(pairs, "NMBR"), field(pairs, "NAME"));
        return m;
    }
    if (label == "CIDINFO") {
        const auto pairs = fieldPairs(body);
        bool ok = false;
        // toInt fails on a missing or malformed ring count, and the message stays Ignored.
        // Otherwise it would read as 0 and end the call.
        const int ring = field(pairs, "RING").trimmed().toInt(&ok);
        if (!ok)
            return m;
        m.line = lineLabel(pairs);
        m.ring = ring;
        // 0: answered somewhere, -1: the caller gave up, -2: hung up after the answer; for a
        // desk that only watches, each ends the call.
        if (ring > 0)
            m.kind = Message::Kind::Ring;
        else if (ring >= -2)
            m.kind = Message::Kind::CallEnded;
        return m;
    }
    // The end of a call (END:), a call the server hung up on (HUP:) or blocked (BLK:).
    if (label == "END" || label == "HUP" || label == "BLK") {
        m.kind = Message::Kind::CallEnded;
        m.line = lineLabel(fieldPairs(body));
        return m;
    }
    return m;
}

// Returns the lines completed by these bytes, possibly none, and empty lines too. "CID: *NM"
// followed by "BR*5*" and a line feed in the next call comes out as one line.
QList<QByteArray> LineReader::feed(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        if (!discarding_) {
            const qsizetype take = end - pos;
            if (pending_.size() + take > kMaxLineLength + 1) { // +1: a CR before the LF
                pending_.clear();
                // Stays set across calls until the next line feed, so the tail of an overlong line
                // is not mistaken for a new one.
                discarding_ = true;
            } else {
                pending_.append(bytes.constData() + pos, take);
            }
        }
        if (nl < 0)
            break;
        if (!discarding_) {
            if (pending_.endsWith('\r'))
                pending_.chop(1);
            // The buffer allows one byte more than a line may have; if that byte was not a CR, the
            // line is too long after all.
            if (pending_.size() <= kMaxLineLength)
                lines.append(pending_);
        }
        pending_.clear();
        discarding_ = false;
        pos = nl + 1;
    }
    return lines;
}

// Comparing with half the longest wait avoids an overflow in the doubling and caps the result.
// With a first wait of 5 and a longest of 60 the waits are 5, 10, 20, 40, 60, 60. A previous wait
// of 0 starts the series again.
int nextRetryDelay(int previous, int first, int longest) {
    if (previous <= 0)
        return qMin(first, longest);
    return previous >= longest / 2 ? longest : previous * 2;
}

} // namespace NcidProtocol

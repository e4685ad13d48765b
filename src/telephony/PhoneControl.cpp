/*
 * Translates control requests to and from their one-line text form, and carries a decoded request
 * out on the simulated line. A request passes through encode on the sending side, then decode and
 * answer on the receiving side, so the verbs and word counts of encode and decode have to change
 * together. Nothing is kept between calls.
 */
#include "telephony/PhoneControl.h"

#include "core/LocalSocketPath.h"
#include "telephony/SimulatedProvider.h"

namespace PhoneControl {

QString socketPath(QString* problem) {
    return LocalSocketPath::forName(QStringLiteral("velmora-phone"), problem);
}

QByteArray encode(const Request& request) {
    switch (request.kind) {
    case Request::Kind::Ring:
        // Percent-encoding keeps spaces and line breaks in the number from splitting the request:
        // "10 086" with 2 rings becomes "ring 10%20086 2".
        return "ring " + request.number.toUtf8().toPercentEncoding() + ' ' +
               QByteArray::number(request.rings) + '\n';
    case Request::Kind::Withheld:
        return "silent " + QByteArray::number(request.rings) + '\n';
    case Request::Kind::Hangup:
        return "hangup\n";
    case Request::Kind::Dialled:
        return "dialled\n";
    }
    return QByteArray();
}

std::optional<Request> decode(const QByteArray& line) {
    if (line.size() > kMaxRequestLength)
        return std::nullopt;
    // trimmed takes off the final line break. split keeps empty words, so a ring request with an
    // empty number still has three words and decodes.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.isEmpty())
        return std::nullopt;
    auto rings = [](const QByteArray& text) -> std::optional<int> {
        bool ok = false;
        const int n = text.toInt(&ok);
        // 1 and 100 are both accepted; "0", "101" or "x" makes the whole request invalid. encode
        // does not check this range.
        if (!ok || n < 1 || n > 100)
            return std::nullopt;
        return n;
    };
    Request r;
    const QByteArray& verb = words.first();
    if (verb == "ring" && words.size() == 3) {
        const auto n = rings(words[2]);
        if (!n)
            return std::nullopt;
        r.kind = Request::Kind::Ring;
        r.number = QString::fromUtf8(QByteArray::fromPercentEncoding(words[1]));
        r.rings = *n;
        return r;
    }
    if (verb == "silent" && words.size() == 2) {
        const auto n = rings(words[1]);
        if (!n)
            return std::nullopt;
        r.kind = Request::Kind::Withheld;
        r.rings = *n;
        return r;
    }
    if (verb == "hangup" && words.size() == 1) {
        r.kind = Request::Kind::Hangup;
        return r;
    }
    if (verb == "dialled" && words.size() == 1) {
        r.kind = Request::Kind::Dialled;
        return r;
    }
    return std::nullopt;
}

QByteArray answer(SimulatedProvider& line, const Request& request) {
    QString error;
    QStringList output;
    switch (request.kind) {
    case Request::Kind::Ring:
        error = line.ring(request.number, request.rings);
        break;
    case Request::Kind::Withheld:
        error = line.ringWithheld(request.rings);
        break;
    case Request::Kind::Hangup:
        error = line.hangup();
        break;
    case Request::Kind::Dialled:
        output = line.dialled();
        break;
    }
    // An empty error means success, so Dialled, which leaves it untouched, gets "OK" and then one
    // line per output entry.
    if (!error.isEmpty())
        return "ERROR " + error.toUtf8() + '\n';
    QByteArray out = "OK\n";
    for (const QString& text : output)
        out += text.toUtf8() + '\n';
    return out;
}

} // namespace PhoneControl

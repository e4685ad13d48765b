/*
 * Turns the words into one PhoneControl request, sends it over a local socket to the running
 * program and prints the answer. Wrong words return before a connection is tried. The answer is
 * lines of text: the first is "OK" or "ERROR " with a reason, and the lines after an "OK" go to
 * out.
 */
#include "cli/PhoneCommands.h"

#include "telephony/PhoneControl.h"

#include <QLocalSocket>
#include <optional>

namespace {

// In milliseconds and applied to each wait separately, so connecting, writing and each read may
// take up to five seconds.
constexpr int kTimeout = 5000;

QString usage() {
    return QStringLiteral(
        "用法：velmora-cli phone ring 号码 [--rings N] | silent [--rings N] | hangup | dialled");
}

// "--rings N" as the only option; nullopt when the words are anything else.
std::optional<int> ringsOption(const QStringList& words) {
    if (words.isEmpty())
        return 1;
    if (words.size() != 2 || words[0] != u"--rings")
        return std::nullopt;
    bool ok = false;
    const int n = words[1].toInt(&ok);
    // Text such as "3x" clears ok; 1 and 100 themselves are accepted.
    if (!ok || n < 1 || n > 100)
        return std::nullopt;
    return n;
}

} // namespace

int runPhoneCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    using Kind = PhoneControl::Request::Kind;
    PhoneControl::Request request;
    // With no words at all value(0) gives an empty string instead of failing, and the chain below
    // ends in the usage text.
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    // A word starting with "--" is not taken as the number, so "ring --rings 3" gets the usage
    // text instead of a call from "--rings".
    if (verb == u"ring" && !rest.isEmpty() && !rest[0].startsWith(u"--")) {
        const auto rings = ringsOption(rest.mid(1));
        if (!rings || rest[0].size() > 64) {
            err << usage() << Qt::endl;
            return 1;
        }
        request = {Kind::Ring, rest[0], *rings};
    } else if (verb == u"silent") {
        const auto rings = ringsOption(rest);
        if (!rings) {
            err << usage() << Qt::endl;
            return 1;
        }
        request = {Kind::Withheld, QString(), *rings};
    } else if ((verb == u"hangup" || verb == u"dialled") && rest.isEmpty()) {
        request.kind = verb == u"hangup" ? Kind::Hangup : Kind::Dialled;
    } else {
        err << usage() << Qt::endl;
        return 1;
    }

    QString problem;
    const QString path = PhoneControl::socketPath(&problem);
    if (path.isEmpty()) {
        err << QStringLiteral("无法连接模拟线路：%1").arg(problem) << Qt::endl;
        return 3;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kTimeout)) {
        err << QStringLiteral("无法连接模拟线路（%1）：没有以 --phone simulated 启动的 Velmora 在运行")
                   .arg(path)
            << Qt::endl;
        return 3;
    }
    socket.write(PhoneControl::encode(request));
    // No event loop runs here, so this wait is what pushes the buffered request out.
    socket.waitForBytesWritten(kTimeout);
    QByteArray answer;
    // The program closes the connection after its answer.
    while (socket.state() == QLocalSocket::ConnectedState && answer.size() < 65536) {
        if (!socket.waitForReadyRead(kTimeout))
            break;
        answer += socket.readAll();
    }
    // Bytes that arrived together with the close are still buffered when the loop ends.
    answer += socket.readAll();
    // An empty answer still splits into one empty line, which matches neither status and gives 3.
    // "OK\n123\n" gives "OK", "123" and an empty last piece, which is skipped.
    const QList<QByteArray> lines = answer.split('\n');
    const QByteArray status = lines.value(0);
    if (status == "OK") {
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                out << QString::fromUtf8(lines[i]) << Qt::endl;
        return 0;
    }
    if (status.startsWith("ERROR ")) {
        err << QString::fromUtf8(status.mid(6)) << Qt::endl;
        return 1;
    }
    err << QStringLiteral("模拟线路没有回答") << Qt::endl;
    return 3;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class SimulatedProvider;

// The local control of the simulated line: velmora-cli sends one request line to the running
// program's socket in the user's runtime folder and reads the answer until the program closes
// the connection. The answer's first line is "OK" or "ERROR " and a reason; the lines after an
// "OK" are the output.
namespace PhoneControl {

inline constexpr int kMaxRequestLength = 512;

struct Request {
    enum class Kind { Ring, Withheld, Hangup, Dialled };
    Kind kind = Kind::Ring;
    QString number; // Ring only
    int rings = 1;  // Ring and Withheld
};

// $XDG_RUNTIME_DIR/velmora-phone (or Qt's runtime folder when the variable is unset); a short
// private folder instead when there is no runtime folder or that path is too long for a socket
// (LocalSocketPath). Empty when no folder is safe for it: `problem` then says why.
QString socketPath(QString* problem = nullptr);

// "ring <number, percent-encoded> <rings>\n", "silent <rings>\n", "hangup\n", "dialled\n".
QByteArray encode(const Request& request);
std::optional<Request> decode(const QByteArray& line);

// Carries the request out on the simulated line: the answer to send back.
QByteArray answer(SimulatedProvider& line, const Request& request);

} // namespace PhoneControl

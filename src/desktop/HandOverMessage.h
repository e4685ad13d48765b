#pragma once

#include <QByteArray>

// The one message a later start sends to the running copy that owns the data folder, and that
// copy's confirmation. Anything else on the socket is not from a Velmora and is refused.
namespace HandOverMessage {

inline constexpr int kMaxLineLength = 255;

QByteArray request();
QByteArray reply();

enum class Verdict {
    Incomplete, // could still become the request: wait for more
    Request,    // the request, ended by its line end
    Foreign,    // anything else: drop the connection
};

// What the bytes received so far on a connection are. Only the first line counts.
Verdict classify(const QByteArray& received);

} // namespace HandOverMessage

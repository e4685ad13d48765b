#pragma once

#include "telephony/TelephonyProvider.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What a Network Caller ID (NCID) server sends its clients: one text line per event, a call as
// "CID: *DATE*...*LINE*...*NMBR*...*NAME*...*" field pairs. Window- and socket-independent, so
// the network line's parsing is tested on its own.
namespace NcidProtocol {

inline constexpr quint16 kDefaultPort = 3333;
// Longest line taken from a server; anything longer is dropped whole.
inline constexpr int kMaxLineLength = 1024;

// Where the server listens: "host", "host:port", "[v6 address]:port" or a bare v6 address.
struct ServerAddress {
    QString host;
    quint16 port = kDefaultPort;
    bool operator==(const ServerAddress&) const = default;
};
// nullopt when the text is no host name or address, or the port is not 1 to 65535.
std::optional<ServerAddress> parseServerAddress(const QString& text);

struct Message {
    enum class Kind {
        Ignored,  // anything else: start-up replies, the replayed call log, messages, other calls
        Greeting, // "200 ...": the server introduces itself
        Call,     // "CID:": an incoming call with its caller ID
        Ring,     // "CIDINFO:" with a ring count of 1 or more
        CallEnded // ringing stopped, the call was ended or turned away by the server
    };
    Kind kind = Kind::Ignored;
    QString line;      // the call's telephone line label; empty when the server gives none
    CallerId callerId; // Call only
    int ring = 0;      // Ring: the ring count
};

// One line without its end-of-line characters.
Message parseLine(const QByteArray& line);

// The field pairs of a line's body ("*LABEL*data*LABEL*data*"), in order; leading stars and
// blanks are skipped and a label without data at the end is left out.
QList<std::pair<QByteArray, QByteArray>> fieldPairs(const QByteArray& body);

// The number field as the caller ID the line manager reads: a number, or the reason there is
// none (withheld, out of area, unavailable).
CallerId callerIdFrom(const QByteArray& number, const QByteArray& name);

// Cuts the byte stream from a server into lines (LF or CR LF). A line longer than kMaxLineLength
// is dropped without being kept in memory, up to and including its end of line.
class LineReader {
public:
    QList<QByteArray> feed(const QByteArray& bytes);
    void clear() { *this = LineReader(); }

private:
    QByteArray pending_;
    bool discarding_ = false;
};

// The wait before the next connection attempt after one that failed or ended: the first wait,
// then twice the previous one, never more than the longest.
int nextRetryDelay(int previous, int first, int longest);

} // namespace NcidProtocol

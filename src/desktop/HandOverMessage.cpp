/*
 * Defines both fixed lines of the exchange and judges partial input by its first line.
 */
#include "desktop/HandOverMessage.h"

namespace HandOverMessage {

QByteArray request() {
    return QByteArrayLiteral("velmora activate\n");
}

QByteArray reply() {
    return QByteArrayLiteral("ok\n");
}

Verdict classify(const QByteArray& received) {
    const QByteArray expected = request();
    const qsizetype end = received.indexOf('\n');
    // Without a line end, 17 bytes, the request's full length, are still Incomplete; 18 are
    // Foreign.
    if (end < 0 || end >= kMaxLineLength)
        return received.size() > expected.size() ? Verdict::Foreign : Verdict::Incomplete;
    return received.left(end + 1) == expected ? Verdict::Request : Verdict::Foreign;
}

} // namespace HandOverMessage

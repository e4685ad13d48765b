/*
 * Turns signed telephony result codes into the hexadecimal text users read.
 */
#include "telephony/Tapi.h"

namespace Tapi {

QString resultHex(qint32 result) {
    // Without the cast a negative code would print with a minus sign.
    return QString::number(static_cast<quint32>(result), 16).toUpper();
}

} // namespace Tapi

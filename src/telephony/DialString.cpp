/*
 * Splits a box's text into the number to log and the string to dial, once it passes the
 * plain-number test.
 */
#include "telephony/DialString.h"

#include "core/TextUtil.h"

std::optional<DialString> BuildDialString(const QString& text, const QString& ipPrefix) {
    if (!TextUtil::IsPlainNumber(text))
        return std::nullopt;
    DialString result;
    result.number = TextUtil::TrimBlanks(text);
    result.dial = result.number.startsWith(u'0') ? ipPrefix + result.number : result.number;
    return result;
}

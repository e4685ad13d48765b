/*
 * Reduces phone numbers written in different ways to one string of digits, so that equal numbers
 * compare equal as text.
 */
#include "core/ComparableNumber.h"

#include <algorithm>

bool IsMobileDigits(const QString& digits) {
    if (digits.size() != 11 || digits[0] != u'1' || digits[1] < u'3' || digits[1] > u'9')
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString DigitsOf(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c.category() == QChar::Number_DecimalDigit)
            digits.append(QChar(u'0' + c.digitValue())); // full-width digits typed in a Chinese IME
    return digits;
}

QString ComparableNumber(const QString& text, const QString& ownAreaCode) {
    QString digits;
    bool plus = false;
    for (QChar c : text) {
        if (c.category() == QChar::Number_DecimalDigit)
            digits.append(QChar(u'0' + c.digitValue())); // full-width digits typed in a Chinese IME
        else if (c == u'+' && digits.isEmpty())
            plus = true;
    }
    if (digits.isEmpty())
        return digits;
    if (plus)
        digits.prepend(QStringLiteral("00"));
    // The country code goes and a missing trunk zero is added: "+86 10 12345678" becomes
    // "01012345678", while a mobile number such as "+86 13912345678" becomes "13912345678".
    if (digits.startsWith(u"0086")) {
        const QString national = digits.mid(4);
        return IsMobileDigits(national) || national.startsWith(u'0') ? national : u'0' + national;
    }
    if (digits.startsWith(u'0') && IsMobileDigits(digits.mid(1)))
        return digits.mid(1);
    // A bare local number gets the user's area code: "62345678" with "10" or "010" gives
    // "01062345678". With no area code it stays as typed.
    if (!digits.startsWith(u'0') && !digits.startsWith(u'1') && (digits.size() == 7 || digits.size() == 8)) {
        const QString area = DigitsOf(ownAreaCode);
        if (!area.isEmpty())
            return (area.startsWith(u'0') ? area : u'0' + area) + digits;
    }
    return digits;
}

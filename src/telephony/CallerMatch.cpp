#include "telephony/CallerMatch.h"

#include "core/TextUtil.h"
#include "store/ContactRecord.h"

#include <algorithm>
#include <span>

namespace {

// "1[3-9]" and nine more ASCII digits.
bool isMobileDigits(const QString& digits) {
    if (digits.size() != 11 || digits[0] != u'1' || digits[1] < u'3' || digits[1] > u'9')
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::span<const int> comparedColumns(NumberClass numberClass) {
    static constexpr int kMobileColumns[] = {kCellPhone};
    static constexpr int kLandlineColumns[] = {kPhone, kFax, kHomePhone};
    return numberClass == NumberClass::Mobile ? std::span<const int>(kMobileColumns)
                                              : std::span<const int>(kLandlineColumns);
}

// The first row (in order) one of whose compared cells, as seen through `form`, equals `wanted`.
template <typename Form>
std::optional<int> firstRow(qsizetype rowCount, const ContactCell& cell, std::span<const int> columns,
                            const QString& wanted, Form form) {
    for (qsizetype i = 0; i < rowCount; ++i)
        for (int column : columns)
            if (form(cell(i, column)) == wanted)
                return static_cast<int>(i);
    return std::nullopt;
}

} // namespace

NumberClass ClassifyNumber(const QString& number) {
    const QString digits = number.startsWith(u'0') ? number.mid(1) : number;
    return isMobileDigits(digits) ? NumberClass::Mobile : NumberClass::Landline;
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
    if (digits.startsWith(u"0086")) {
        const QString national = digits.mid(4);
        return isMobileDigits(national) || national.startsWith(u'0') ? national : u'0' + national;
    }
    if (digits.startsWith(u'0') && isMobileDigits(digits.mid(1)))
        return digits.mid(1);
    if (!digits.startsWith(u'0') && !digits.startsWith(u'1') && (digits.size() == 7 || digits.size() == 8)) {
        QString area;
        for (QChar c : ownAreaCode)
            if (c.category() == QChar::Number_DecimalDigit)
                area.append(QChar(u'0' + c.digitValue()));
        if (!area.isEmpty())
            return (area.startsWith(u'0') ? area : u'0' + area) + digits;
    }
    return digits;
}

CallerMatch MatchCaller(const QString& number, const QList<QStringList>& rows, const QString& ownAreaCode) {
    return MatchCaller(
        number, rows.size(), [&rows](qsizetype row, int column) { return rows[row].value(column); }, ownAreaCode);
}

CallerMatch MatchCaller(const QString& number, qsizetype rowCount, const ContactCell& cell,
                        const QString& ownAreaCode) {
    CallerMatch match;
    match.numberClass = ClassifyNumber(number);
    // Without caller ID there is nobody to find: an empty cell must not pass for the caller.
    if (number.isEmpty() || number == u"UNKNOWN")
        return match;
    match.row = firstRow(rowCount, cell, comparedColumns(match.numberClass), number,
                         [](const QString& text) { return TextUtil::TrimBlanks(text); });
    if (match.row)
        return match;
    const QString wanted = ComparableNumber(number, ownAreaCode);
    if (wanted.isEmpty())
        return match;
    match.row = firstRow(rowCount, cell, comparedColumns(ClassifyNumber(wanted)), wanted,
                         [&ownAreaCode](const QString& text) { return ComparableNumber(text, ownAreaCode); });
    return match;
}

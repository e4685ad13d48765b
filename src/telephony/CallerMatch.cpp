#include "telephony/CallerMatch.h"

#include "core/TextUtil.h"
#include "store/ContactRecord.h"
#include "telephony/PhoneNumbers.h"

#include <algorithm>
#include <span>

namespace {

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
    if (number.isEmpty() || number == u"UNKNOWN")
        return NumberClass::Landline;
    if (const auto facts = PhoneNumbers::facts(number); facts && facts->kind != NumberFacts::Kind::Unknown)
        return facts->kind == NumberFacts::Kind::Mobile && facts->countryCode == 86 ? NumberClass::Mobile
                                                                                   : NumberClass::Landline;
    // The numbering plan's data lags behind the ranges opened since it was made: a number of
    // the mobile shape it does not know is still a mobile number.
    const QString digits = number.startsWith(u'0') ? number.mid(1) : number;
    return IsMobileDigits(digits) ? NumberClass::Mobile : NumberClass::Landline;
}

QString CallerComparable(const QString& number, const QString& ownAreaCode) {
    const QString digits = DigitsOf(number);
    if (digits.isEmpty())
        return digits;
    // Twelve digits hold the longest national form ("0" and a mobile or an eight-digit number
    // after a four-digit area code): only a longer number has something in front of it, and a
    // year of call logs is read without asking the numbering plan about every call.
    if (digits.size() <= 12)
        return ComparableNumber(number, ownAreaCode);
    // What the numbering plan takes off the front (an IP-call prefix, +86, 0086) is not part of
    // the number; a digit it would add is not the caller's.
    if (const auto facts = PhoneNumbers::facts(number); facts && facts->countryCode == 86 &&
                                                         !facts->national.isEmpty() &&
                                                         digits.endsWith(facts->national))
        return ComparableNumber(facts->national, ownAreaCode);
    return ComparableNumber(number, ownAreaCode);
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
    const QString wanted = CallerComparable(number, ownAreaCode);
    if (wanted.isEmpty())
        return match;
    match.row = firstRow(rowCount, cell, comparedColumns(ClassifyNumber(wanted)), wanted,
                         [&ownAreaCode](const QString& text) { return ComparableNumber(text, ownAreaCode); });
    return match;
}

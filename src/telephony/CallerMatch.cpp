#include "telephony/CallerMatch.h"

#include "core/TextUtil.h"
#include "store/ContactRecord.h"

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
    const QString digits = number.startsWith(u'0') ? number.mid(1) : number;
    return IsMobileDigits(digits) ? NumberClass::Mobile : NumberClass::Landline;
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

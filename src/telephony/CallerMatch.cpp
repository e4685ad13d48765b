#include "telephony/CallerMatch.h"

#include "common/TextUtil.h"
#include "contacts/ContactRecord.h"

#include <span>

NumberClass ClassifyNumber(const QString& number) {
    return number.startsWith(u"13") || number.startsWith(u"013") ? NumberClass::Mobile
                                                                 : NumberClass::Landline;
}

CallerMatch MatchCaller(const QString& number, const QList<QStringList>& rows) {
    CallerMatch match;
    match.numberClass = ClassifyNumber(number);
    static constexpr int kMobileColumns[] = {kCellPhone};
    static constexpr int kLandlineColumns[] = {kPhone, kFax, kHomePhone};
    const auto columns = match.numberClass == NumberClass::Mobile ? std::span<const int>(kMobileColumns)
                                                                  : std::span<const int>(kLandlineColumns);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& cells = rows[i];
        for (int column : columns) {
            if (column < cells.size() && TextUtil::TrimBlanks(cells[column]) == number) {
                match.row = static_cast<int>(i);
                return match;
            }
        }
    }
    return match;
}

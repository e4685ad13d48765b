#include "contacts/FindContacts.h"

#include "core/TextUtil.h"
#include "store/ContactRecord.h"

#include <QStringView>

namespace {

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

ContactSearchResult FindContacts(const QStringList& criteria, const QList<QStringList>& rows) {
    struct Criterion {
        int field;
        QString text;
    };
    QList<Criterion> active;
    for (int k = 0; k < kContactFieldCount && k < criteria.size(); ++k) {
        const QStringView trimmed = trimBlanks(criteria[k]);
        if (!trimmed.isEmpty())
            active.append({k, trimmed.toString()});
    }
    ContactSearchResult result;
    if (active.isEmpty())
        return result;

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        bool match = true;
        for (const Criterion& c : active) {
            // An empty cell never contains an active criterion.
            const QStringView cell = c.field < row.size() ? trimBlanks(row[c.field]) : QStringView();
            if (!cell.contains(c.text, Qt::CaseSensitive)) {
                match = false;
                break;
            }
        }
        if (!match)
            continue;
        QStringList out;
        out.reserve(kContactFieldCount);
        out.append(row.isEmpty() ? QString() : TextUtil::TrimBlanks(row[0]));
        for (int k = 1; k < kContactFieldCount; ++k)
            out.append(k < row.size() ? TextUtil::TrimTrailing(row[k]) : QString());
        result.rows.append(std::move(out));
        result.positions.append(static_cast<int>(i));
    }
    result.outcome =
        result.rows.isEmpty() ? ContactSearchResult::Outcome::NoMatch : ContactSearchResult::Outcome::Matches;
    return result;
}

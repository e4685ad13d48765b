/*
 * Picks a customer's calls out of the logged history by comparing numbers in a normalised form,
 * and words them for display. The customer's numbers become a set of keys first; then the log is
 * walked backwards, which gives the newest-first order without sorting.
 */
#include "telephony/CustomerCalls.h"

#include "core/ComparableNumber.h"
#include "telephony/CallerMatch.h"

#include <QSet>

namespace CustomerCalls {

QList<Call> find(const QList<CallLogStore::LoggedCall>& history, const QStringList& numbers,
                 const QString& ownAreaCode) {
    QSet<QString> wanted;
    // An empty key is left out, as it would match any logged number whose own key is empty.
    for (const QString& number : numbers)
        if (const QString key = ComparableNumber(number, ownAreaCode); !key.isEmpty())
            wanted.insert(key);
    QList<Call> found;
    if (wanted.isEmpty())
        return found;
    // A year of logs repeats the same few numbers: each is looked at once.
    QHash<QString, bool> seen;
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        const QString& entry = it->entry;
        const bool incoming = entry.startsWith(u"L-");
        if (!incoming && !entry.startsWith(u"B-"))
            continue;
        const qsizetype blank = entry.indexOf(u' ');
        // "L-13912345678 9:15:02" has its blank at 13, so 11 characters from position 2 are the
        // number and the time starts at 14. Without a blank, -1 takes the rest and the time stays
        // empty.
        const QString number = entry.mid(2, blank < 0 ? -1 : blank - 2);
        auto known = seen.constFind(number);
        if (known == seen.cend())
            known = seen.insert(number, wanted.contains(CallerComparable(number, ownAreaCode)));
        if (*known)
            found.append({it->day, blank < 0 ? QString() : entry.mid(blank + 1), incoming, number, it->desk});
    }
    return found;
}

QString directionText(bool incoming) {
    return incoming ? QStringLiteral("来电") : QStringLiteral("去电");
}

QString lineText(const Call& call) {
    QStringList parts{call.day.toString(Qt::ISODate), call.time, directionText(call.incoming), call.number};
    if (!call.desk.isEmpty())
        parts.append(call.desk);
    return parts.join(QStringLiteral("  "));
}

} // namespace CustomerCalls

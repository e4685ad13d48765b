/*
 * Picks the rows that match the typed criteria and notes where they stood among the candidates.
 * The search itself is the overload over ready-made keys; the one over plain rows makes the keys
 * and passes on pointers to them.
 */
#include "contacts/FindContacts.h"

#include "search/SearchKey.h"

ContactSearchResult FindContacts(const QStringList& criteria, const QList<const ContactKeys*>& rows,
                                 const QString& ownAreaCode) {
    ContactSearchResult result;
    const SearchCriteria wanted(criteria, ownAreaCode);
    if (wanted.isEmpty())
        return result;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!wanted.matches(*rows[i]))
            continue;
        result.rows.append(rows[i]->shown);
        result.positions.append(static_cast<int>(i));
    }
    result.outcome =
        result.rows.isEmpty() ? ContactSearchResult::Outcome::NoMatch : ContactSearchResult::Outcome::Matches;
    return result;
}

ContactSearchResult FindContacts(const QStringList& criteria, const QList<QStringList>& rows,
                                 const QString& ownAreaCode) {
    if (SearchCriteria(criteria).isEmpty())
        return {};
    std::vector<ContactKeys> keys;
    // keyed stores the addresses of these elements, so the vector must not grow past its
    // reservation: a reallocation would leave the earlier pointers dangling.
    keys.reserve(static_cast<std::size_t>(rows.size()));
    QList<const ContactKeys*> keyed;
    keyed.reserve(rows.size());
    for (const QStringList& row : rows)
        keyed.append(&keys.emplace_back(row, ownAreaCode));
    return FindContacts(criteria, keyed, ownAreaCode);
}

#pragma once

#include <QList>
#include <QStringList>

struct ContactKeys;

// The contact search: which rows of the contact list contain every fragment the user typed.
struct ContactSearchResult {
    enum class Outcome { NoCriteria, NoMatch, Matches };
    Outcome outcome = Outcome::NoCriteria;
    // The matching rows in list order: the name trimmed of blanks at both ends, the other
    // eleven cells with trailing blanks and NULs removed.
    QList<QStringList> rows;
    // For each result row, its 0-based position among the candidate rows.
    QList<int> positions;
};

// criteria: one text per field, as typed (a missing one counts as empty). A criterion is trimmed
// of blanks (U+0020 only) and is active when something is left; a row matches when each active
// criterion occurs, case-sensitively, in the blank-trimmed cell of its field, or is found there by
// the search keys (SearchCriteria: pinyin, simplified and half-width forms, numbers by
// ComparableNumber with the user's own area code). Pure function.
ContactSearchResult FindContacts(const QStringList& criteria, const QList<QStringList>& rows,
                                 const QString& ownAreaCode = {});
// The same over rows whose keys were made already (ContactKeyCache), with the same area code.
ContactSearchResult FindContacts(const QStringList& criteria, const QList<const ContactKeys*>& rows,
                                 const QString& ownAreaCode = {});

#pragma once

#include <QList>
#include <QStringList>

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
// criterion occurs, case-sensitively, in the blank-trimmed cell of its field. Pure function.
ContactSearchResult FindContacts(const QStringList& criteria, const QList<QStringList>& rows);

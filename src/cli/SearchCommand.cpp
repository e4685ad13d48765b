/*
 * Sorts the KEY=TEXT words into one search text per field, runs the search over the loaded contact
 * list and prints each match as tab-separated cells. The words are checked before the book is
 * opened, so a usage error is reported even where the book is missing.
 */
#include "cli/SearchCommand.h"

#include "cli/ListRows.h"
#include "contacts/FindContacts.h"
#include "core/DataDir.h"
#include "core/Settings.h"
#include "telephony/TelephonySettings.h"

namespace {

// Criterion keys in field order.
const QStringList& searchKeys() {
    // A key's position here is its slot in the criteria given to FindContacts ("phone" is 8), so
    // reordering the keys would search the wrong fields.
    static const QStringList keys{
        QStringLiteral("name"),   QStringLiteral("company"), QStringLiteral("department"),
        QStringLiteral("job"),    QStringLiteral("address"), QStringLiteral("homepage"),
        QStringLiteral("email"),  QStringLiteral("zipcode"), QStringLiteral("phone"),
        QStringLiteral("mobile"), QStringLiteral("fax"),     QStringLiteral("homephone")};
    return keys;
}

int usageError(QTextStream& err, const QString& problem) {
    err << "velmora-cli search: " << problem << '\n'
        << "usage: velmora-cli [--data DIR] search KEY=TEXT ...\n"
           "  KEY: "
        << searchKeys().join(QStringLiteral(", ")) << '\n';
    return 2;
}

} // namespace

int runSearchCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList criteria(searchKeys().size());
    // Kept apart from the texts because "name=" leaves its slot empty; "name= name=Li" is still
    // refused as given twice.
    QList<bool> given(searchKeys().size(), false);
    for (const QString& arg : args) {
        // The first "=" divides the word, so "homepage=a?b=c" searches the homepage for "a?b=c".
        const qsizetype eq = arg.indexOf(u'=');
        // A word without "=" and an unknown key both end as -1. Keys match by exact case, so
        // "Name=x" is refused.
        const int field = eq < 0 ? -1 : static_cast<int>(searchKeys().indexOf(arg.left(eq)));
        if (field < 0)
            return usageError(err, QStringLiteral("not a KEY=TEXT criterion: ") + arg);
        if (given[field])
            return usageError(err, QStringLiteral("criterion given twice: ") + arg.left(eq));
        given[field] = true;
        criteria[field] = arg.mid(eq + 1);
    }

    const auto listed = LoadListRows(data, err);
    if (!listed)
        return 2;
    const QList<QStringList>& rows = *listed;
    // Numbers are compared as the program compares them, with the user's own area code.
    const ContactSearchResult found =
        FindContacts(criteria, rows, TelephonySettings::areaCode(Settings(QStringLiteral("velmora"))));
    switch (found.outcome) {
    // Giving no words is not a usage error: the empty texts get as far as FindContacts, which
    // judges them.
    case ContactSearchResult::Outcome::NoCriteria:
        err << QStringLiteral("请输入要查找的某些信息") << '\n';
        return 1;
    case ContactSearchResult::Outcome::NoMatch:
        err << QStringLiteral("没有找到记录") << '\n';
        return 1;
    case ContactSearchResult::Outcome::Matches:
        break;
    }
    for (const QStringList& row : found.rows)
        out << row.join(u'\t') << '\n';
    return 0;
}

#include "cli/SearchCommand.h"

#include "app/DataDir.h"
#include "contacts/ContactBook.h"
#include "contacts/FindContacts.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Criterion keys in field order.
const QStringList& searchKeys() {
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
    QList<bool> given(searchKeys().size(), false);
    for (const QString& arg : args) {
        const qsizetype eq = arg.indexOf(u'=');
        const int field = eq < 0 ? -1 : static_cast<int>(searchKeys().indexOf(arg.left(eq)));
        if (field < 0)
            return usageError(err, QStringLiteral("not a KEY=TEXT criterion: ") + arg);
        if (given[field])
            return usageError(err, QStringLiteral("criterion given twice: ") + arg.left(eq));
        given[field] = true;
        criteria[field] = arg.mid(eq + 1);
    }

    // Read-only: a missing data folder or contact file is an error here, never created.
    if (!QFileInfo(data.root()).isDir()) {
        err << "velmora-cli: data folder not found: " << QDir::toNativeSeparators(data.root()) << '\n';
        return 2;
    }
    ContactBook book(data.personFile());
    if (!QFileInfo::exists(book.path())) {
        err << "velmora-cli: contact file not found: " << QDir::toNativeSeparators(book.path()) << '\n';
        return 2;
    }
    const ContactBook::LoadResult loaded = book.LoadContacts();
    if (!loaded.ok) {
        err << "velmora-cli: " << loaded.error << '\n';
        return 2;
    }

    // The rows the main window lists after loading, in their order.
    QList<QStringList> rows;
    rows.reserve(book.table().count());
    for (int n = 1; n <= book.table().count(); ++n)
        rows.append(book.listRow(n));
    const ContactSearchResult found = FindContacts(criteria, rows);
    switch (found.outcome) {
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

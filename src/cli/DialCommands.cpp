#include "cli/DialCommands.h"

#include "app/DataDir.h"
#include "contacts/ContactBook.h"
#include "telephony/CallerMatch.h"
#include "telephony/DialString.h"

#include <QDir>
#include <QFileInfo>

int runMatchCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "usage: velmora-cli [--data DIR] match NUMBER\n";
        return 2;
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
    const CallerMatch match = MatchCaller(args.first(), rows);
    out << (match.numberClass == NumberClass::Mobile ? "mobile" : "landline") << '\n';
    if (!match.row) {
        out << "no match\n";
        return 1;
    }
    out << rows[*match.row].join(u'\t') << '\n';
    return 0;
}

int runDialStringCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 3 || args[1] != u"--prefix") {
        err << "usage: velmora-cli dialstring TEXT --prefix PREFIX\n";
        return 2;
    }
    const auto dial = BuildDialString(args[0], args[2]);
    if (!dial) {
        err << QStringLiteral("电话号码错误") << '\n';
        return 1;
    }
    out << dial->dial << '\n' << dial->number << '\n';
    return 0;
}

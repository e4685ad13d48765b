#include "cli/DirectoryCommands.h"

#include "core/DataDir.h"
#include "contacts/ContactBook.h"
#include "directory/DirectoryTable.h"
#include "exchange/CsvExport.h"
#include "exchange/VCard.h"

#include <QDir>
#include <QFileInfo>

int runLookupCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "usage: velmora-cli lookup QUERY" << Qt::endl;
        return 1;
    }
    const DirectoryLookupResult result = LookupDirectory(DirectoryTable::load(), args.first());
    if (result.refused) {
        err << directoryRefusalText() << Qt::endl;
        return 1;
    }
    for (const QString& row : result.rows)
        out << row << '\n';
    out.flush();
    return 0;
}

namespace {

// The contact list as the main window shows it, for the exports; nullopt after telling why.
std::optional<QList<QStringList>> exportRows(const DataDir& data, QTextStream& err) {
    QList<QStringList> rows;
    const QString personFile = data.personFile();
    // A missing contact file is an empty book; loading would create it, and this command only reads.
    if (QFileInfo::exists(personFile)) {
        ContactBook book(personFile);
        const ContactBook::LoadResult loaded = book.LoadContacts();
        if (!loaded.ok) {
            err << loaded.error << Qt::endl;
            return std::nullopt;
        }
        const ContactTable& table = book.table();
        rows.reserve(table.count());
        for (int n = 1; n <= table.count(); ++n) {
            if (table.name(n) == ContactTable::kDeletedMark)
                continue;
            rows.append(book.listRow(n));
        }
    }
    return rows;
}

} // namespace

int runExportCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1 || args.first().isEmpty()) {
        err << "usage: velmora-cli export FILE" << Qt::endl;
        return 1;
    }
    const auto rows = exportRows(data, err);
    if (!rows)
        return 2;
    const CsvExport::Result written = CsvExport::ExportFile(args.first(), *rows);
    if (!written.ok) {
        err << written.error << Qt::endl;
        return 2;
    }
    out << QDir::toNativeSeparators(written.path) << Qt::endl;
    return 0;
}

int runExportVCardCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1 || args.first().isEmpty()) {
        err << "usage: velmora-cli export-vcard FILE" << Qt::endl;
        return 1;
    }
    const auto rows = exportRows(data, err);
    if (!rows)
        return 2;
    QString error;
    const std::optional<QString> written = VCard::ExportFile(args.first(), *rows, &error);
    if (!written) {
        err << error << Qt::endl;
        return 2;
    }
    out << QDir::toNativeSeparators(*written) << Qt::endl;
    return 0;
}

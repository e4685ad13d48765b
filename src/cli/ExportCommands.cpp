/*
 * Writes the contact list to a file, as CSV or as vCards, and prints the path written. Both
 * commands get their rows from exportRows before the exporter is called, so an unreadable book
 * stops them before a file is touched. A missing or empty file name gives 1; a failure to read or
 * write gives 2.
 */
#include "cli/ExportCommands.h"

#include "cli/ListRows.h"
#include "core/DataDir.h"
#include "exchange/CsvExport.h"
#include "exchange/VCard.h"

#include <QDir>

namespace {

// The rows the exports write; nullopt after telling why.
std::optional<QList<QStringList>> exportRows(const DataDir& data, QTextStream& err) {
    BookRows read = ReadListRows(data);
    // Only Unreadable stops an export; with any other outcome the rows go on as read.
    if (read.outcome == BookRows::Outcome::Unreadable) {
        err << read.error << Qt::endl;
        return std::nullopt;
    }
    // read.rows is a member, which a return statement would copy without std::move.
    return std::move(read.rows);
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

/*
 * Opens the contact book read-only and turns each way of failing into an outcome of its own.
 * ReadListRows prints nothing, so a caller can word the failure itself; LoadListRows wraps it for
 * callers that need just the rows or one line on err.
 */
#include "cli/ListRows.h"

#include "book/CustomerBook.h"

#include <QDir>
#include <QFileInfo>

BookRows ReadListRows(const DataDir& data) {
    BookRows read;
    // A server book needs no local folder, so the folder is tested for a folder's book alone, and
    // before opening, so that its absence is not reported as a missing contact file.
    if (data.serverBook().isEmpty() && !QFileInfo(data.root()).isDir()) {
        read.outcome = BookRows::Outcome::NoDataFolder;
        read.path = data.root();
        return read;
    }
    // Commands only read: a missing book is reported, never created.
    const std::unique_ptr<CustomerBook> book =
        CustomerBook::open(data, QDate::currentDate(), CustomerBook::Access::ReadOnly);
    ContactStore& contacts = book->contacts();
    // Set before loading, so the path is there for a failed load too.
    read.path = contacts.location();
    const ContactStore::LoadResult loaded = contacts.load();
    if (!loaded.ok) {
        read.outcome = loaded.missing ? BookRows::Outcome::NoContactFile : BookRows::Outcome::Unreadable;
        read.error = loaded.error;
        return read;
    }
    read.rows = contacts.listRows();
    return read;
}

std::optional<QList<QStringList>> LoadListRows(const DataDir& data, QTextStream& err) {
    BookRows read = ReadListRows(data);
    switch (read.outcome) {
    case BookRows::Outcome::Read:
        return std::move(read.rows);
    case BookRows::Outcome::NoDataFolder:
        err << "velmora-cli: data folder not found: " << QDir::toNativeSeparators(read.path) << '\n';
        break;
    case BookRows::Outcome::NoContactFile:
        err << "velmora-cli: contact file not found: " << QDir::toNativeSeparators(read.path) << '\n';
        break;
    case BookRows::Outcome::Unreadable:
        err << "velmora-cli: " << read.error << '\n';
        break;
    }
    return std::nullopt;
}

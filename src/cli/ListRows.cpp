#include "cli/ListRows.h"

#include "contacts/ContactBook.h"

#include <QDir>
#include <QFileInfo>

BookRows ReadListRows(const DataDir& data) {
    BookRows read;
    if (!QFileInfo(data.root()).isDir()) {
        read.outcome = BookRows::Outcome::NoDataFolder;
        read.path = data.root();
        return read;
    }
    ContactBook book(data.personFile());
    read.path = book.path();
    // Loading would create a missing file, and commands only read.
    if (!QFileInfo::exists(book.path())) {
        read.outcome = BookRows::Outcome::NoContactFile;
        return read;
    }
    const ContactBook::LoadResult loaded = book.LoadContacts();
    if (!loaded.ok) {
        read.outcome = BookRows::Outcome::Unreadable;
        read.error = loaded.error;
        return read;
    }
    read.rows = book.listRows();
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

#include "cli/ListRows.h"

#include "contacts/ContactBook.h"

#include <QDir>
#include <QFileInfo>

std::optional<QList<QStringList>> LoadListRows(const DataDir& data, QTextStream& err) {
    if (!QFileInfo(data.root()).isDir()) {
        err << "velmora-cli: data folder not found: " << QDir::toNativeSeparators(data.root()) << '\n';
        return std::nullopt;
    }
    ContactBook book(data.personFile());
    if (!QFileInfo::exists(book.path())) {
        err << "velmora-cli: contact file not found: " << QDir::toNativeSeparators(book.path()) << '\n';
        return std::nullopt;
    }
    const ContactBook::LoadResult result = book.LoadContacts();
    if (!result.ok) {
        err << "velmora-cli: " << result.error << '\n';
        return std::nullopt;
    }
    QList<QStringList> rows;
    rows.reserve(book.table().count());
    for (int n = 1; n <= book.table().count(); ++n)
        rows.append(book.listRow(n));
    return rows;
}

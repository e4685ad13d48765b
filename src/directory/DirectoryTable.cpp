#include "directory/DirectoryTable.h"

#include "core/TextUtil.h"

#include <QFile>

// The resource lives in a static library: nothing else references its object file, so it has to
// be pulled in by name (and Q_INIT_RESOURCE must stand outside any namespace).
static void initDirectoryResource() {
    Q_INIT_RESOURCE(directory_table);
}

DirectoryTable DirectoryTable::load() {
    initDirectoryResource();
    DirectoryTable table;
    QFile file(QStringLiteral(":/directory/directory_table.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QString text = QString::fromUtf8(file.readAll());
    table.rows_.reserve(2400);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        if (stop > start && text.at(stop - 1) == u'\r')
            --stop;
        if (stop > start)
            table.rows_.append(text.mid(start, stop - start));
        start = end + 1;
    }
    return table;
}

QStringList DirectoryTable::fields(const QString& row) {
    QStringList parts = row.split(u' ');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

DirectoryLookupResult LookupDirectory(const DirectoryTable& table, const QString& query) {
    DirectoryLookupResult result;
    QString q = query;
    // Set only when a postcode was widened: many towns and city districts have a postcode of their
    // own that does not end in "00", and their row must still be found by it.
    QString typed;
    if (TextUtil::IsPlainNumber(q) && !q.startsWith(u'0')) {
        if (q.size() != 6) {
            result.refused = true;
            return result;
        }
        if (!q.endsWith(QStringLiteral("00"))) {
            typed = q;
            q = q.left(4) + QStringLiteral("00");
        }
    }
    for (const QString& row : table.rows())
        if (row.contains(q, Qt::CaseSensitive) ||
            (!typed.isEmpty() && row.contains(typed, Qt::CaseSensitive)))
            result.rows.append(row);
    return result;
}

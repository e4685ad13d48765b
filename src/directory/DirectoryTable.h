#pragma once

#include <QString>
#include <QStringList>

// The built-in table of Chinese places: one row per place, "province place postcode areacode "
// (every field followed by one blank), regions in fixed blocks, rows grouped by area code.
class DirectoryTable {
public:
    // Reads the rows compiled into the program. Empty only when the resource is missing, which
    // a correct build never is.
    static DirectoryTable load();

    // The rows of the table in table order.
    const QStringList& rows() const { return rows_; }
    qsizetype size() const { return rows_.size(); }

    // The four fields of a row (without the separating blanks).
    static QStringList fields(const QString& row);

private:
    QStringList rows_;
};

// The result of a directory lookup: either refused (the query looked like a postcode but was
// not six characters long) or the matching rows in table order.
struct DirectoryLookupResult {
    bool refused = false;
    QStringList rows;
};

// Shown when a postcode query is not six characters long.
inline QString directoryRefusalText() {
    return QStringLiteral("请输入6位邮编");
}

// A query that is a plain number not beginning with "0" is a postcode: it must be six characters
// long and is widened to its first four characters followed by "00"; a row then matches when it
// holds the widened postcode or the postcode as typed, so every row is found by its own postcode.
// Every other query (an area code, a place or region name, the empty text) is searched as it is.
// A row matches when the query occurs in it (case-sensitive).
DirectoryLookupResult LookupDirectory(const DirectoryTable& table, const QString& query);

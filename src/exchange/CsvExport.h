#pragma once

#include "core/FileFilter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Writing the contact list to an address-book CSV file that the import reads back: the header,
// then one line per list row with the twelve values in CSV field order, each with trailing blanks
// removed, joined by commas; a value holding a comma, a quote or a line break is quoted (RFC
// 4180), every other value written as it is; CR LF after every line; code page 936.
namespace CsvExport {

struct Result {
    bool ok = false;
    QString path;  // the file written (the chosen name with ".csv" appended where due)
    QString error; // a message naming the file when !ok
};

// The chosen name with trailing blanks and NULs removed and ".csv" appended unless it already
// ends in exactly "csv" (lower case).
QString WithCsvExtension(const QString& chosenPath);

// The file's bytes for the given list rows: each row holds the list's cells in column order (row
// text, then sub-items 1 to 11); missing cells count as empty.
QByteArray ExportBytes(const QList<QStringList>& rows);

// Writes the rows to the chosen file (after WithCsvExtension), replacing an existing file as a
// whole: the old file stays untouched when writing fails.
Result ExportFile(const QString& chosenPath, const QList<QStringList>& rows);

// The texts and the file dialog of the export command.
QString doneText();
QString dialogTitle();
QList<FileFilter> dialogFilters();

} // namespace CsvExport

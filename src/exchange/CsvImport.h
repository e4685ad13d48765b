#pragma once

#include "core/FileFilter.h"
#include "store/ContactRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reading contacts from an address-book CSV file: the first line is a header and is skipped;
// every further line becomes a contact, its fields split at every comma (no quoting), the name
// cut to 10 bytes of code page 936, every field trimmed of blanks and cut to its file width.
namespace CsvImport {

struct Result {
    bool ok = false;
    QString error;                       // a message naming the file when !ok
    QList<ContactRecord> records;        // the contacts to add, in file order, fields in ContactRecord order
    int notImported = 0;                 // data lines left out because the contact table was full
    bool utf8 = false;                   // the file was read as UTF-8 rather than code page 936
    QString unit = QStringLiteral("行"); // what the file holds contacts in: lines, or cards

    // The message telling how many lines were imported and how many not (when notImported > 0), for a book of that capacity.
    QString limitMessage(int capacity) const;
};

// A contact as read from any address-book file, fields in ContactRecord order, made to fit the
// contact file as the CSV import does: the name cut to 10 bytes of code page 936 before
// trimming, then every field trimmed of blanks and cut to its width in the contact file.
ContactRecord FitImported(const ContactRecord& raw);

// The rules every import shares, over contacts read from a file (raw, not yet fitted) and where
// each stood in it (positions: line or card numbers, in `unit`s): at most capacityLeft are taken,
// the rest counted in notImported; a value the code page cannot hold refuses the whole file,
// naming the positions, so that nothing is imported twice once it is corrected.
Result CollectRecords(const QList<ContactRecord>& raw, const QList<qsizetype>& positions, int capacityLeft,
                      const QString& fileName, const QString& unit);

// The bytes of a file to import; nullopt with *error set ("无法打开文件：…") when it cannot be
// read.
std::optional<QByteArray> ReadImportFile(const QString& path, QString* error);

// Reads the file at path. At most capacityLeft contacts are taken; the lines after them are
// counted in notImported.
Result ImportFile(const QString& path, int capacityLeft);

// The same rules on the file's bytes (fileName only names the file in messages).
Result ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName = QString());

// The lines of the file's text: a line ends at CR LF or at a lone CR; a final line end makes no
// empty last line; a lone LF is part of its line. The encoding is CsvEncoding::guess's (a
// byte-order mark is dropped); utf8 tells whether it was a Unicode one rather than code page 936.
QStringList DecodeLines(const QByteArray& bytes, bool* utf8 = nullptr);

// The same line rule on text.
QStringList SplitLines(const QString& text);

// One data line as a contact: fields 1 to 12 (missing ones empty, extra ones ignored), the name
// cut to 10 bytes of code page 936 before trimming, then every field trimmed of blanks and cut
// to its width in the contact file.
ContactRecord ParseLine(const QString& line);

// The texts and the file dialog of the import command.
QString noticeText();
QString doneText();
QString dialogTitle();
QList<FileFilter> dialogFilters();

} // namespace CsvImport

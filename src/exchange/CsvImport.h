#pragma once

#include "core/FileFilter.h"
#include "exchange/CsvEncoding.h"
#include "exchange/CsvHeadings.h"
#include "store/ContactRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reading contacts from an address-book CSV file (CsvReader's rules; encoding by CsvEncoding):
// the first line is a header; its headings choose the columns when they are known
// (CsvColumnMap), else fields are taken by position. Every further line that is not empty
// becomes a contact: the name cut to 10 bytes of code page 936, every field trimmed of blanks and
// cut to its file width, line breaks inside a quoted value made blanks.
namespace CsvImport {

// A contact that holds characters the contact file cannot store.
struct Unstorable {
    qsizetype position = 0;  // its line or card number
    QStringList characters;  // each once, in order
};

struct Result {
    bool ok = false;
    QString error;                       // a message naming the file when !ok
    QList<ContactRecord> records;        // the contacts to add, in file order, fields in ContactRecord order
    QList<qsizetype> positions;          // where each of them stands in the file (line or card number)
    int notImported = 0;                 // contacts left out because the contact table was full
    QList<Unstorable> unstorable;        // contacts left out for characters the book cannot hold
    QString fileName;                    // names the file in messages
    QString unit = QStringLiteral("行"); // what the file holds contacts in: lines, or cards
    // For CSV files: the encoding read, the first line's values and the columns taken.
    CsvEncoding::Kind encoding = CsvEncoding::Kind::Cp936;
    QStringList headings;
    CsvColumnMap columns = CsvColumnMap::byPosition();

    // The message telling how many contacts were imported and how many not (when notImported >
    // 0), for a book of that capacity.
    QString limitMessage(int capacity) const;
    // When some contacts hold characters the book cannot store: the message naming them (their
    // lines and characters) that asks whether the others are imported.
    QString unstorableQuestion() const;
};

// Gathers the contacts read from a file, one at a time, by the rules every import shares: each
// is made to fit the contact file (FitImported); one holding a character the code page cannot
// hold is set aside in `unstorable` (never stored as "?"), the others are taken until
// capacityLeft is reached and counted in notImported after that.
class Collector {
public:
    Collector(int capacityLeft, const QString& fileName, const QString& unit);
    void add(const ContactRecord& raw, qsizetype position);
    // The result; a file with no contact at all to take is an error naming it.
    Result finish();
    Result& result() { return result_; }

private:
    int capacityLeft_;
    qsizetype offered_ = 0;
    Result result_;
};

// A contact as read from any address-book file, fields in ContactRecord order, made to fit the
// contact file as the CSV import does: the name cut to 10 bytes of code page 936 before
// trimming, then every field trimmed of blanks and cut to its width.
ContactRecord FitImported(const ContactRecord& raw);

// The bytes of a file to import; nullopt with *error set ("无法打开文件：…") when it cannot be
// read.
std::optional<QByteArray> ReadImportFile(const QString& path, QString* error);

// Reads the file at path. At most capacityLeft contacts are taken; the lines after them are
// counted in notImported. columns, when given, replaces the map the headings choose.
Result ImportFile(const QString& path, int capacityLeft, const std::optional<CsvColumnMap>& columns = {});

// The same rules on the file's bytes (fileName only names the file in messages).
Result ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName = QString(),
                   const std::optional<CsvColumnMap>& columns = {});

// The first rows of the file (the header first), each value decoded, at most `rows` of them and
// at most `columns` values each: what a preview of the import shows.
QList<QStringList> PreviewRows(const QByteArray& bytes, int rows, int columns);

// One data line as a contact, fields taken by position: fields 1 to 12 (missing ones empty,
// extra ones ignored), quoted values read as in a file.
ContactRecord ParseLine(const QString& line);

// The texts and the file dialog of the import command.
QString noticeText();
QString doneText();
QString dialogTitle();
QList<FileFilter> dialogFilters();

} // namespace CsvImport

#pragma once

#include "exchange/CsvImport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One import from a file, CSV or vCard (told apart by content), up to the point where the book
// is changed: what the file holds, which of its contacts the book cannot hold, which are already
// in the book. The window and velmora-cli import go through it alike.
namespace ImportPlan {

enum class Format { Csv, VCard };

// vCard when the first line that is not blank (after a byte-order mark) is BEGIN:VCARD.
Format FormatOf(const QByteArray& bytes);

struct Read {
    Format format = Format::Csv;
    CsvImport::Result collected; // ok false: error says why nothing is imported
    int notImported = 0;         // beyond collected: empty and cut-short cards
    QStringList notes;           // for the user, after the import
};

// The file's bytes read by its format's rules, at most capacityLeft contacts taken; columns, when
// given, replaces the map a CSV file's headings choose.
Read ReadBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName,
               const std::optional<CsvColumnMap>& columns = {});

// The records (by index) whose name equals an existing contact's and one of whose numbers equals
// one of that contact's by the rule for comparing numbers (ComparableNumber). bookRows are the
// book's list rows (ContactStore::listRows).
QList<qsizetype> AlreadyInBook(const QList<ContactRecord>& records, const QList<QStringList>& bookRows,
                               const QString& ownAreaCode = {});

// The question asked once about them: the file's positions and names, at most ten named.
QString AlreadyInBookQuestion(const CsvImport::Result& collected, const QList<qsizetype>& existing);
// One line per such contact: position TAB name TAB numbers, for velmora-cli.
QStringList AlreadyInBookLines(const CsvImport::Result& collected, const QList<qsizetype>& existing);

// The records without those at the given indices (and their positions).
void Drop(CsvImport::Result& collected, const QList<qsizetype>& indices);

// The final message: "客户资料导入完毕", and for vCard files how many cards were imported and
// the notes.
QString DoneText(const Read& read, int imported);

} // namespace ImportPlan

#pragma once

#include "core/FileFilter.h"
#include "store/ContactRecord.h"
#include "exchange/CsvImport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Address-book cards (vCard) as phones and mail programs exchange them.
//
// Writing: vCard 3.0 in UTF-8, one card per list row: FN and N from the name (a Chinese name's
// family name apart, compound surnames whole), ORG with company
// and department, TITLE, ADR;TYPE=WORK with address and postcode, URL, EMAIL, and TEL as
// WORK,VOICE / CELL / WORK,FAX / HOME,VOICE; values escaped, lines folded at 75 octets, CR LF.
//
// Reading: vCard 2.1, 3.0 and 4.0 as phones write them: folded lines, quoted-printable values
// (with their soft line breaks) in the CHARSET they name, files in UTF-8 or, from older Chinese
// phones, in code page 936; "item1." groups; TYPE lists or the bare types of 2.1; photos and
// other binary values skipped.
namespace VCard {

// The file's bytes for the given list rows: each row holds the list's cells in column order (row
// text, then sub-items 1 to 11); missing cells count as empty, trailing blanks are dropped.
QByteArray ExportBytes(const QList<QStringList>& rows);

struct Card {
    ContactRecord fields; // as the card holds them, before the contact file's rules
    bool empty = true;    // none of the twelve fields has a value
    bool complete = true;       // false: cut short, no END:VCARD before the next card or the file's end
    QStringList unknownCharsets; // CHARSET parameters iconv does not know (read in the file's encoding)
};

// The cards of a file, in file order, those cut short among them. Linear in the file's size.
QList<Card> Parse(const QByteArray& bytes);

struct ImportResult {
    CsvImport::Result collected; // the cards as contacts, by the rules every import shares
    int emptyCards = 0;          // cards without a value for any of the twelve fields
    QList<qsizetype> brokenCards; // numbers of the cards cut short
    QStringList notes;           // for the user: cards cut short, character sets not known
    int imported() const { return static_cast<int>(collected.records.size()); }
    int notImported() const {
        return collected.notImported + emptyCards + int(brokenCards.size()) + int(collected.unstorable.size());
    }
};

// The cards of the file at path as contacts, at most capacityLeft of them.
ImportResult ImportFile(const QString& path, int capacityLeft);
ImportResult ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName = QString());

// Writes the rows to the chosen file (after WithVcfExtension), replacing an existing file as a
// whole; the path written, or nullopt with *error naming the file.
std::optional<QString> ExportFile(const QString& chosenPath, const QList<QStringList>& rows, QString* error);

// The chosen name with trailing blanks and NULs removed and ".vcf" appended unless it already
// ends in ".vcf" (any case).
QString WithVcfExtension(const QString& chosenPath);

// The texts and the file dialogs of the two commands.
QString importDialogTitle();
QString exportDialogTitle();
QList<FileFilter> dialogFilters();
// "客户资料导入完毕", then how many cards were imported and how many not, then the notes.
QString importDoneText(int imported, int notImported, const QStringList& notes = {});

} // namespace VCard

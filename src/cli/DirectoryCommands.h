#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// velmora-cli commands of the directory and the CSV export. args are the words after the
// command's name. Both return the process exit status.

// lookup QUERY: prints the matching directory rows, one per line; a postcode query that is not
// six characters long prints the refusal on err and returns 1.
int runLookupCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// export FILE: writes the contact book as loaded to FILE (".csv" appended unless the name ends in
// "csv") in the address-book CSV layout and prints the path written; returns 2 when the contact
// file cannot be read or the target cannot be written.
int runExportCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

// export-vcard FILE: the same book as vCard 3.0 cards (".vcf" appended unless the name ends in
// ".vcf"), printing the path written; it never writes the data folder.
int runExportVCardCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

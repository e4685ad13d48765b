#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// velmora-cli commands that write the contact book out. Both write what the main window's export
// commands write after loading the same book: every row of its contact list, in list order. A
// missing contact file is an empty book, as the window starts with one, and is not created.
// args are the words after the command's name; both return the process exit status.

// export FILE: writes the book to FILE (".csv" appended unless the name ends in "csv") in the
// address-book CSV layout and prints the path written; returns 2 when the contact file cannot be
// read or the target cannot be written.
int runExportCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

// export-vcard FILE: the same book as vCard 3.0 cards (".vcf" appended unless the name ends in
// ".vcf"), printing the path written; it never writes the data folder.
int runExportVCardCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

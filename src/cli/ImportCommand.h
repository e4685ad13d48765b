#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// import FILE [--skip-existing | --keep-existing] [--skip-unstorable]: adds the contacts of a
// CSV or vCard file (told apart by content) to the book by the main window's rules, after a
// snapshot of the data folder. Contacts already in the book (same name and a number equal by
// the rule for comparing numbers) are skipped or kept as the option says; without either, the
// command lists them and stops before importing (exit 1). Contacts holding characters the book
// cannot store stop it the same way unless --skip-unstorable leaves them out. Refused while a
// running program holds the data folder's lock. Prints what was imported.
int runImportCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
bool importArguments(const QStringList& args);

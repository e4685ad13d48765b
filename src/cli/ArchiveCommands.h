#pragma once

#include <QStringList>

class DataDir;
class QTextStream;

// The data folder to a zip archive and back.
namespace ArchiveCommands {

// backup ARCHIVE: writes the stored files into the archive (consistent while the program runs)
// and prints its name.
int runBackup(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
// restore ARCHIVE: puts the archive's Data folder in place of the data folder, keeping the old
// one beside it; refused while the program uses the folder. Prints where the old one went.
int runRestore(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace ArchiveCommands

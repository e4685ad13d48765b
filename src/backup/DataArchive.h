#pragma once

#include "core/DataDir.h"

#include <QDateTime>
#include <QString>

// The data folder as a zip archive (entries under "Data/", names in UTF-8 with the zip's UTF-8
// flag, so Windows unpacks them as they are) and back.
namespace DataArchive {

struct Result {
    bool ok = true;
    QString error;      // a message naming the file when !ok
    int files = 0;      // stored files written or restored
    QString keptFolder; // restore: where the folder as it was went
};

// What a restore accepts at most: an archive that would unpack to more is refused before the
// data folder is touched.
struct Limits {
    qint64 entryBytes = 256LL * 1024 * 1024;
    qint64 totalBytes = 2LL * 1024 * 1024 * 1024;
    int entries = 200000;
};

// Writes the data folder's stored files (not the lock) into a new archive at archivePath,
// replacing it as a whole. The files are read while the program may be changing them: the
// reading is repeated until a pass sees no file change during it and nothing changed for a
// second before it, so the archive holds the folder between two of the program's changes.
Result write(const DataDir& data, const QString& archivePath);

// Puts the archive's folder in place of the data folder, which is kept beside it as
// "<folder>.before-restore-<yyyy-MM-dd_HHmmss>". Refused while a running program holds the
// folder's lock, and for an archive with a path outside its Data folder, a link or a special
// file, an entry at or under a name the program uses itself (the lock), an entry twice, no
// contact file, or more than the limits. The archive is unpacked beside the data folder in
// "<folder>.restoring-<yyyy-MM-dd_HHmmss>-<pid>" and swapped with it in one step.
Result restore(const DataDir& data, const QString& archivePath,
               const QDateTime& now = QDateTime::currentDateTime(), const Limits& limits = Limits());

// What an interrupted restore or write left: an archive unpacked that never took its place is
// removed, a data folder set aside but not yet named takes its kept name, and the temporary
// files of the stored files go. For the start of the program, which owns the folder then.
void removeLeftovers(const DataDir& data);

// An archive entry's name as text for a message: control characters (which could clear the
// terminal or write a line of their own), a backslash and bytes that are not UTF-8 escaped.
QString printableName(const QByteArray& name);

} // namespace DataArchive

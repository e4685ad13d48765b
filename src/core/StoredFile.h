#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include <QIODevice>
#include <functional>

class QFile;
class QFileDevice;

// Reading and writing the program's stored files, and the messages that name a file that failed.
//
// Every write goes through here so that each one is whole and on the disk when it reports
// success: a full rewrite writes a new file, syncs it, renames it over the old one and syncs the
// folder; a write in place is synced before it returns and, when it fails, leaves the file at
// its old length. The program's own files are private to the user whatever the umask.
namespace StoredFile {

// "无法读取文件：…" / "无法写入文件：…", with the path in the desktop's spelling.
QString readError(const QString& path);
QString writeError(const QString& path);

// The whole file; nullopt when it cannot be opened or read.
std::optional<QByteArray> readAll(const QString& path);

// The lines of code page 936 text: a line ends with CR LF, or a lone CR or LF written by another
// program; a last line without an ending counts too.
QStringList decodeLines(const QByteArray& bytes);

// Who may read a file the program writes: only the user (its own data), or whoever the umask
// lets (a file the user exports to a place of their choice).
enum class Access { Private, Umask };

// Replaces the file's whole content; false when any step failed, and then the old file is as it
// was. The new content is written to a temporary file beside it, which then takes its name.
bool replace(const QString& path, const QByteArray& bytes, Access access = Access::Private);

// Whether a file name is the form replace() gives its temporary files (" <name>.velmora-XXXXXX"),
// which no stored file has: a crash between naming the temporary file and renaming it leaves
// one behind.
bool isTemporaryName(const QByteArray& name);
// Removes the temporary files left in the folder (of the file named ofFile only, when given;
// nothing else); how many went.
int removeLeftoverTemporaries(const QString& folder, const QByteArray& ofFile = QByteArray());

// Writes bytes at the offset (at the end when offset is negative) of a file opened for writing,
// and syncs them. On failure the file is cut back to the length it had, so a full disk leaves
// no partial record behind.
bool writeSynced(QFileDevice& file, qint64 offset, const QByteArray& bytes);

// Opens the file for reading and writing (creating it private when missing), writeSynced, closes.
bool writeAt(const QString& path, qint64 offset, const QByteArray& bytes);

// Creates an empty private file when there is none; true when it exists afterwards.
bool createEmpty(const QString& path);

// Opens the file unbuffered with the mode given (writing, appending or both), so a failed write
// never lingers in a buffer. A file it creates is private and its folder synced.
bool openForWriting(QFile& file, QIODevice::OpenMode mode);

// Creates the folder and its missing parents; the folders created are 0700. An existing folder
// is left as it is.
bool makeFolder(const QString& path);

// Removes the group and other permissions of a file or folder the program owns (0600 / 0700).
bool makePrivate(const QString& path);

// Makes a rename, creation or removal in the folder durable.
bool syncFolder(const QString& folder);

// Removes a file and syncs its folder; true when it is gone (or never was).
bool remove(const QString& path);

// Called with the file's path before every change made through here, so that what must happen
// before a change (the day's first snapshot of the data) happens first. An empty function
// removes it.
void setBeforeChange(std::function<void(const QString& path)> hook);

} // namespace StoredFile

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <optional>

// Copying, renaming and removing whole folders of stored files by the bytes of their names, so a
// file named in code page 936 (copied from Windows) is copied as it is. Failures return the path
// that failed, for the message that names it.
namespace TreeFiles {

struct CopyStats {
    qint64 bytes = 0;
    int files = 0;
};

// The names in a folder (not "." and ".."); empty when it cannot be read.
QList<QByteArray> entries(const QString& folder);

// Creates the folder (0700) when missing.
std::optional<QString> makeFolder(const QString& path);

// Copies a regular file into a new private file that keeps the source's modification time; a
// missing source is no failure and copies nothing. keep, when given, receives the bytes copied.
// Links and special files are not copied. earlierFolder: a folder of earlier copies that are
// never written again (a snapshot); an earlier copy of the same size and time is linked rather
// than copied again.
std::optional<QString> copyFile(const QString& from, const QString& to, CopyStats* stats,
                                QByteArray* keep = nullptr, const QString& earlierFolder = QString());
std::optional<QString> copyFile(const QByteArray& from, const QByteArray& to, CopyStats* stats);

// Creates `to` and copies every regular file of `from` into it (no sub-folders); a missing
// `from` gives an empty `to`.
std::optional<QString> copyFolder(const QString& from, const QString& to, CopyStats* stats,
                                  const QString& earlierFolder = QString());

// Writes a new private file.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);

// Makes everything written on the file system that holds path durable (one syncfs call).
bool syncFileSystemOf(const QString& path);

// Renames and syncs the folders involved.
bool renameDurably(const QString& from, const QString& to);
bool renameDurablyBytes(const QByteArray& from, const QByteArray& to);

// Removes a file or a folder with everything in it, without following links; true when it is
// gone.
bool removeTree(const QString& path);

// Removes what is below path (files first, then the folders emptied) until the deadline; true
// once path is gone. Lets a large folder go a slice at a time between other work.
bool removeTreeSome(const QString& path, const QDeadlineTimer& deadline);

// Whether name (prefix, then anything, then "-<pid>") is a working file or folder of this process
// or of one that is gone and left it behind, rather than of one still at work.
bool leftoverOfDeadProcess(const QString& name, const QString& prefix);

// The sizes of every regular file below path, added up.
qint64 treeBytes(const QString& path);

} // namespace TreeFiles

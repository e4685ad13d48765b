#pragma once

#include <QString>

// Where the program's local sockets live. A Unix socket's path is short, and a session's runtime
// folder may already be long (a deep home, a test tree), so a name that does not fit there moves
// to a private folder with a short path instead; so does every name when there is no runtime
// folder Qt accepts. The running program and the clients that talk to it ask this one function,
// so both always land on the same path.
namespace LocalSocketPath {

// The longest socket path Qt's local server takes, in bytes of the file system's encoding.
qsizetype maxBytes();

// The path of the socket `name` (a short file name) in the user's runtime folder, or in
// shortFolder() when Qt has no runtime folder to give or when that path would be too long (then
// under a name made from a hash of the path it replaces, so that two runtime folders never share
// a socket). Empty when neither place can be used: `problem` then says why, for the user. Never
// the shared temporary folder, nor any other folder that Qt (for the runtime folder) or
// privateFolder (for the short one) refuses.
QString forName(const QString& name, QString* problem = nullptr);

// Same, for an explicit runtime folder (empty: there is none).
QString forName(const QString& runtimeFolder, const QString& name, QString* problem = nullptr);

// Same, with the private folder's path given too (shortFolderPath() in the program).
QString forName(const QString& runtimeFolder, const QString& privateFolderPath, const QString& name,
                QString* problem);

// "/tmp/velmora-<uid>".
QString shortFolderPath();

// shortFolderPath(), made by privateFolder; empty when it cannot be used.
QString shortFolder();

// The folder, created 0700 when missing; empty when it exists but is not a folder (a symbolic
// link included) of this user's that only this user can enter: another user could otherwise
// plant a socket there or read what passes through one.
QString privateFolder(const QString& folder);

} // namespace LocalSocketPath

#pragma once

#include <QString>

// Where the program's local sockets live. A Unix socket's path holds at most 107 bytes, and a
// session's runtime folder may already be long (a deep home, a test tree), so a name that does
// not fit there moves to a private folder with a short path instead. The running program and the
// clients that talk to it ask this one function, so both always land on the same path.
namespace LocalSocketPath {

// The longest socket path the system takes, in bytes of the file system's encoding.
qsizetype maxBytes();

// The path of the socket `name` (a short file name) in the user's runtime folder, or, when that
// path would be too long, in shortFolder() under a name made from a hash of the path it replaces
// (so that two runtime folders never share a socket). When neither place can be used it is the
// runtime folder's path all the same, so that listening fails and the error names it.
QString forName(const QString& name);

// Same, for an explicit runtime folder (the one the program would use).
QString forName(const QString& runtimeFolder, const QString& name);

// "/tmp/velmora-<uid>", made by privateFolder.
QString shortFolder();

// The folder, created 0700 when missing; empty when it exists but is not a folder (a symbolic
// link included) of this user's that only this user can enter: another user could otherwise
// plant a socket there or read what passes through one.
QString privateFolder(const QString& folder);

} // namespace LocalSocketPath

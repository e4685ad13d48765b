#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers for building stored-file fixtures byte by byte.
namespace TestData {

// A 250-byte contact record from twelve texts (code page 936, blank-padded).
QByteArray contactRecord(const QStringList& fields);
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);
// Text in code page 936.
QByteArray gbk(const QString& text);
// Empties this test's own settings and data homes (XDG_CONFIG_HOME, XDG_DATA_HOME), which
// otherwise keep what an earlier run stored.
void resetUserHomes();
// The permission bits of a path (as in `ls -l`, 0 to 0777), without following a link; -1 when
// it does not exist.
int mode(const QString& path);
// The process's umask, left as it was.
int umask();

} // namespace TestData

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Reading the program's stored text files, and the messages that name a file that failed.
namespace StoredFile {

// "无法读取文件：…" / "无法写入文件：…", with the path in the desktop's spelling.
QString readError(const QString& path);
QString writeError(const QString& path);

// The whole file; nullopt when it cannot be opened or read.
std::optional<QByteArray> readAll(const QString& path);

// The lines of code page 936 text: a line ends with CR LF, or a lone CR or LF written by another
// program; a last line without an ending counts too.
QStringList decodeLines(const QByteArray& bytes);

} // namespace StoredFile

/*
 * Reads a stored file whole, cuts its bytes into decoded lines and words the messages for a
 * failing path. Lines are cut before decoding, which works because no byte of a two-byte character
 * can be CR or LF.
 */
#include "common/StoredFile.h"

#include "common/Cp936.h"

#include <QDir>
#include <QFile>

namespace StoredFile {

QString readError(const QString& path) {
    return QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(path));
}

QString writeError(const QString& path) {
    return QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path));
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll() returns what it got even when reading breaks off, so the error is checked to keep
    // part of a file from passing as the whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

QStringList decodeLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(Cp936::decode(bytes.constData() + start, i - start));
        // CR LF is one ending: "a\r\nb\n\nc" gives "a", "b", an empty line and "c".
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Text that ends with a line ending adds no empty last line, and empty input gives no lines.
    if (start < size)
        lines.append(Cp936::decode(bytes.constData() + start, size - start));
    return lines;
}

} // namespace StoredFile

/*
 * Keeps the file of today's reminders up to date and makes the copy the user views. write encodes
 * the lines and touches the disk only when the bytes differ; writeViewingCopy reads that file back
 * and stores it as UTF-8. Failures come back in the result's ok and error.
 */
#include "reminders/TodayList.h"

#include "core/Cp936.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace TodayList {

// 5 March gives "03月05日": four digits and two double-byte characters, exactly the 8 bytes of a
// record's date field.
QString todayKey(QDate date) {
    return QStringLiteral("%1月%2日")
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString remindDateText(QDate date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QByteArray fileBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += Cp936::encode(line) + "\r\n";
    return bytes;
}

WriteResult write(const QString& path, const QStringList& lines) {
    WriteResult result;
    if (lines.isEmpty()) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, hence the separate link test. A
        // folder at this path is reported as an error, not removed. With no file there, the result
        // is ok and written stays false.
        if ((info.exists() || info.isSymLink()) && (info.isDir() || !StoredFile::remove(path))) {
            result.ok = false;
            result.error = QStringLiteral("无法删除今日提醒文件：%1").arg(QDir::toNativeSeparators(path));
        }
        return result;
    }
    const QByteArray bytes = fileBytes(lines);
    // Most starts of a day find the list the previous one wrote: writing and syncing the same
    // bytes again would only slow the start (and count as the day's first change of the data).
    const std::optional<QByteArray> current =
        QFileInfo(path).isFile() ? StoredFile::readAll(path) : std::nullopt;
    if (current && *current == bytes) {
        // written says that the list has lines, not that the disk was touched, so it is set here
        // as well.
        result.written = true;
        return result;
    }
    if (!StoredFile::replace(path, bytes)) {
        result.ok = false;
        result.error = QStringLiteral("无法写入今日提醒文件：%1").arg(QDir::toNativeSeparators(path));
        return result;
    }
    result.written = true;
    return result;
}

QString viewingFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/velmora");
}

CopyResult writeViewingCopy(const QString& listPath, const QString& folder) {
    CopyResult result;
    const std::optional<QByteArray> bytes = StoredFile::readAll(listPath);
    if (!bytes) {
        result.ok = false;
        result.error = StoredFile::readError(listPath);
        return result;
    }
    const QString copy = folder + u'/' + QFileInfo(listPath).fileName();
    const QByteArray text = StoredFile::decodeLines(*bytes).join(u'\n').append(u'\n').toUtf8();
    // The order matters: the folder is made private before the copy goes into it, and a failed
    // step stops the ones after it.
    if (!StoredFile::makeFolder(folder) || !StoredFile::makePrivate(folder) ||
        !StoredFile::replace(copy, text)) {
        result.ok = false;
        result.error = QStringLiteral("无法写入今日提醒的查看副本：%1").arg(QDir::toNativeSeparators(copy));
        return result;
    }
    result.path = copy;
    return result;
}

bool promptDue(const QString& viewRemind, const QString& remindDate, QDate today) {
    // The dates are compared only for equality, so an empty or even a later stored date still
    // prompts.
    return remindDateText(today) != remindDate && viewRemind == u"N";
}

} // namespace TodayList

/*
 * Writes call entries to one text file named after a start date, and reads back either that file
 * or every dated log in its folder. openForAppend has to succeed before write, which refuses while
 * the file is closed; the reading methods go by path and need no open file. Text leaves through
 * Cp936::encode and comes back through StoredFile::decodeLines.
 */
#include "flatstore/CallLog.h"

#include "core/Cp936.h"
#include "core/StoredFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

CallLog::CallLog(QString logFolder, const QDate& startDate, QObject* parent)
    : CallLogStore(parent), path_(logFolder + u'/' + fileName(startDate)) {
    file_.setFileName(path_);
}

QString CallLog::fileName(const QDate& date) {
    return date.toString(QStringLiteral("yy-MM-dd")) + u".txt"_qs;
}

QString CallLog::readError(const QString& path) {
    return StoredFile::readError(path);
}

QString CallLog::writeError(const QString& path) {
    return StoredFile::writeError(path);
}

// A missing log leaves exists false and error empty, so todaysCalls reports success with no lines;
// error is set just when something of that name exists and cannot be read.
CallLog::ReadResult CallLog::readExisting() const {
    ReadResult result;
    QFileInfo info(path_);
    if (!info.exists())
        return result;
    result.exists = true;
    // A folder bearing the log's name exists too; it becomes nullopt here and ends as a read
    // error.
    const std::optional<QByteArray> data = info.isFile() ? StoredFile::readAll(path_) : std::nullopt;
    if (!data) {
        result.error = readError(path_);
        return result;
    }
    result.lines = StoredFile::decodeLines(*data);
    return result;
}

QString CallLog::openForAppend() {
    if (file_.isOpen())
        return QString();
    StoredFile::makeFolder(QFileInfo(path_).absolutePath());
    if (!StoredFile::openForWriting(file_, QIODevice::WriteOnly | QIODevice::Append))
        return writeError(path_);
    return QString();
}

bool CallLog::write(const QString& entry) {
    if (!file_.isOpen())
        return false;
    QByteArray line = Cp936::encode(entry);
    line.append("\r\n");
    return StoredFile::writeSynced(file_, -1, line);
}

void CallLog::close() {
    if (file_.isOpen())
        file_.close();
}

CallLogStore::Calls CallLog::todaysCalls() const {
    ReadResult read = readExisting();
    return {read.error.isEmpty(), read.error, std::move(read.lines)};
}

// The two-digit year is compared by year alone. In 2024, "24-12-31.txt" stays 2024, while
// "99-12-31.txt" gives 2099, which is too late, and becomes 1999. A month or day out of range, as
// in "24-13-01.txt", yields an invalid QDate, which everyCall passes over.
QDate CallLog::dayOfFile(const QString& fileName) {
    static const QRegularExpression kName(QStringLiteral("^(\\d\\d)-(\\d\\d)-(\\d\\d)\\.txt$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = kName.match(fileName);
    if (!m.hasMatch())
        return QDate();
    // A log is named on the day it is written, never later: the latest such century.
    int year = 2000 + m.captured(1).toInt();
    if (year > QDate::currentDate().year())
        year -= 100;
    return QDate(year, m.captured(2).toInt(), m.captured(3).toInt());
}

CallLogStore::History CallLog::everyCall() const {
    History history;
    const QDir folder = QFileInfo(path_).absoluteDir();
    QList<std::pair<QDate, QString>> days;
    for (const QString& name : folder.entryList(QDir::Files))
        if (const QDate day = dayOfFile(name); day.isValid())
            days.append({day, name});
    // Names do not sort by age across a century: "99-12-31.txt" comes after "24-03-05.txt" by name
    // but before it by date.
    std::sort(days.begin(), days.end());
    for (const auto& [day, name] : days) {
        const QString path = folder.filePath(name);
        const std::optional<QByteArray> data = StoredFile::readAll(path);
        if (!data) {
            // The first unreadable log supplies the error text and the remaining logs are still
            // read, so a history with ok false can hold calls.
            if (history.ok)
                history.error = readError(path);
            history.ok = false;
            continue;
        }
        for (QString& line : StoredFile::decodeLines(*data))
            if (!line.isEmpty())
                history.calls.append({day, QString(), std::move(line)});
    }
    return history;
}

/*
 * Reads and appends one day's call log, a text file named after the start date. The path is fixed
 * at construction, so a run that passes midnight stays with the same file. Reading uses a file
 * handle of its own, while write needs a successful openForAppend first and returns false without
 * it.
 */
#include "telephony/CallLog.h"

#include "common/Cp936.h"

#include <QDir>
#include <QFileInfo>

CallLog::CallLog(QString logFolder, const QDate& startDate) : path_(logFolder + u'/' + fileName(startDate)) {
    file_.setFileName(path_);
}

QString CallLog::fileName(const QDate& date) {
    return date.toString(QStringLiteral("yy-MM-dd")) + u".txt"_qs;
}

QString CallLog::readError(const QString& path) {
    return QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(path));
}

QString CallLog::writeError(const QString& path) {
    return QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path));
}

CallLog::ReadResult CallLog::readExisting() const {
    ReadResult result;
    QFileInfo info(path_);
    if (!info.exists())
        return result;
    // Set before the file is opened, so callers can tell an unreadable log (exists, with an error)
    // from a missing one (no error, no lines).
    result.exists = true;
    QFile file(path_);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        result.error = readError(path_);
        return result;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = readError(path_);
        return result;
    }
    // A line ends with CR LF, or a lone CR or LF written by another program; a last line
    // without an ending counts too.
    qsizetype start = 0;
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data.at(i);
        if (c != '\r' && c != '\n')
            continue;
        // Splitting raw bytes is sound because no byte of a two-byte code page 936 character
        // equals CR or LF. "A", CR LF, CR LF, "B" gives "A", an empty line and "B".
        result.lines.append(Cp936::decode(data.constData() + start, i - start));
        if (c == '\r' && i + 1 < size && data.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        result.lines.append(Cp936::decode(data.constData() + start, size - start));
    return result;
}

QString CallLog::openForAppend() {
    if (file_.isOpen())
        return QString();
    // The result is not checked here: if the folder cannot be made, the open below fails and
    // reports it.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return writeError(path_);
    return QString();
}

bool CallLog::write(const QString& entry) {
    if (!file_.isOpen())
        return false;
    QByteArray line = Cp936::encode(entry);
    line.append("\r\n");
    // A short write and a failed flush both count as failure. Flushing each entry hands it to the
    // system at once, so it does not wait in the buffer until close.
    return file_.write(line) == line.size() && file_.flush();
}

void CallLog::close() {
    if (file_.isOpen())
        file_.close();
}

QString CallLog::timeText(const QTime& time, const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return time.toString(QStringLiteral("H:mm:ss"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(u's')) {
        // Seconds go right after the minutes.
        const qsizetype minutes = format.lastIndexOf(u'm');
        // "h:mm AP" has its last 'm' at index 3, so the insert at 4 gives "h:mm:ss AP".
        if (minutes >= 0)
            format.insert(minutes + 1, QStringLiteral(":ss"));
        else
            format = QStringLiteral("H:mm:ss");
    }
    return locale.toString(time, format);
}

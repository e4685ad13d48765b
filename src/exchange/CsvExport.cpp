#include "exchange/CsvExport.h"

#include "core/Cp936.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"
#include "exchange/CsvColumns.h"

#include <QDir>

namespace CsvExport {

QString WithCsvExtension(const QString& chosenPath) {
    const QString path = TextUtil::TrimTrailing(chosenPath);
    if (path.endsWith(QStringLiteral("csv"), Qt::CaseSensitive))
        return path;
    return path + QStringLiteral(".csv");
}

namespace {

// A value that holds a comma, a quote or a line break goes in quotes (RFC 4180), so that it
// reads back whole; every other value is written as it is, so such lines stay as they were.
QString quotedWhereNeeded(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QByteArray ExportBytes(const QList<QStringList>& rows) {
    QByteArray bytes;
    bytes.reserve((rows.size() + 1) * 128);
    // Converted line by line: each conversion call stays small, which keeps iconv fast.
    bytes += Cp936::encode(CsvColumns::headerLine());
    bytes += "\r\n";
    QString line;
    for (const QStringList& cells : rows) {
        line.clear();
        for (int i = 0; i < CsvColumns::kFieldCount; ++i) {
            if (i > 0)
                line += u',';
            const int column = CsvColumns::kContactFieldOf[i];
            if (column < cells.size())
                line += quotedWhereNeeded(TextUtil::TrimTrailing(cells.at(column)));
        }
        bytes += Cp936::encode(line);
        bytes += "\r\n";
    }
    return bytes;
}

Result ExportFile(const QString& chosenPath, const QList<QStringList>& rows) {
    Result result;
    result.path = WithCsvExtension(chosenPath);
    const QByteArray bytes = ExportBytes(rows);
    // The user chose where the file goes: it gets the permissions any file of theirs gets there.
    if (!StoredFile::replace(result.path, bytes, StoredFile::Access::Umask)) {
        result.error = StoredFile::writeError(result.path);
        return result;
    }
    result.ok = true;
    return result;
}

QString doneText() {
    return QStringLiteral("客户资料导出完毕");
}

QString dialogTitle() {
    return QStringLiteral("Please select a file");
}

QList<FileFilter> dialogFilters() {
    return {{QStringLiteral("逗号分隔 (*.csv)"), QStringLiteral("*.csv")}};
}

} // namespace CsvExport

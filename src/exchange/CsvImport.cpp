#include "exchange/CsvImport.h"

#include "core/StoredFile.h"
#include "core/Cp936.h"
#include "core/TextUtil.h"
#include "exchange/CsvColumns.h"
#include "exchange/CsvEncoding.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace CsvImport {

namespace {

constexpr int kNameBytes = 10;

QString fileLabel(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

QString Result::limitMessage(int capacity) const {
    return QStringLiteral("客户资料已满（最多 %1 条）：导入了 %2 %4，另有 %3 %4未能导入。")
        .arg(capacity)
        .arg(records.size())
        .arg(notImported)
        .arg(unit);
}

namespace {

// Start and length of each line: a line ends at CR LF or at a lone CR. Works on code page 936
// bytes as on text, since CR and LF never occur inside a double-byte character.
template <typename Text, typename Char>
QList<QPair<qsizetype, qsizetype>> lineSpans(const Text& text, Char cr, Char lf) {
    QList<QPair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        const qsizetype end = text.indexOf(cr, start);
        if (end < 0) {
            spans.append({start, size - start});
            break;
        }
        spans.append({start, end - start});
        start = end + 1;
        if (start < size && text.at(start) == lf)
            ++start;
    }
    return spans;
}

} // namespace

QStringList SplitLines(const QString& text) {
    QStringList lines;
    for (const auto& [start, length] : lineSpans(text, u'\r', u'\n'))
        lines.append(text.mid(start, length));
    return lines;
}

QStringList DecodeLines(const QByteArray& bytes, bool* utf8) {
    const CsvEncoding::Guess guess = CsvEncoding::guess(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(guess.bomLength);
    QStringList lines;
    switch (guess.kind) {
    case CsvEncoding::Kind::Utf8:
        lines = SplitLines(QString::fromUtf8(body));
        break;
    case CsvEncoding::Kind::Utf16LE:
    case CsvEncoding::Kind::Utf16BE: {
        QStringDecoder decoder(guess.kind == CsvEncoding::Kind::Utf16LE ? QStringDecoder::Utf16LE
                                                                        : QStringDecoder::Utf16BE);
        lines = SplitLines(decoder.decode(body));
        break;
    }
    case CsvEncoding::Kind::Cp936: {
        // Line by line: each conversion call stays small, which keeps iconv fast.
        const auto spans = lineSpans(bytes, '\r', '\n');
        lines.reserve(spans.size());
        for (const auto& [start, length] : spans)
            lines.append(Cp936::decode(bytes.constData() + start, length));
        break;
    }
    }
    if (utf8)
        *utf8 = guess.kind != CsvEncoding::Kind::Cp936;
    return lines;
}

ContactRecord FitImported(const ContactRecord& raw) {
    ContactRecord record;
    for (int field = 0; field < kContactFieldCount; ++field) {
        QString value = raw[field];
        if (field == kName)
            value = Cp936::cutText(value, kNameBytes);
        // Listed as the contact file will keep it, so the list never shows more than survives.
        // Trimmed again: a cut can end on a blank, which the file would not keep apart anyway.
        record[field] = TextUtil::TrimBlanks(fitToField(field, TextUtil::TrimBlanks(value)));
    }
    return record;
}

namespace {

// Fields 1 to 12 of a data line, as written, in ContactRecord order.
ContactRecord rawFields(const QString& line) {
    const QStringList parts = TextUtil::SplitText(line, QStringLiteral(","));
    ContactRecord raw;
    for (int i = 0; i < CsvColumns::kFieldCount; ++i)
        raw[CsvColumns::kContactFieldOf[i]] = i < parts.size() ? parts.at(i) : QString();
    return raw;
}

} // namespace

ContactRecord ParseLine(const QString& line) {
    return FitImported(rawFields(line));
}

Result CollectRecords(const QList<ContactRecord>& raw, const QList<qsizetype>& positions, int capacityLeft,
                      const QString& fileName, const QString& unit) {
    Result result;
    result.unit = unit;
    QStringList unstorable;
    QList<qsizetype> unstorablePositions;
    result.ok = true;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (result.records.size() >= capacityLeft) {
            ++result.notImported;
            continue;
        }
        const ContactRecord record = FitImported(raw.at(i));
        QString values;
        for (const QString& value : record)
            values += value;
        if (const QStringList found = Cp936::unencodable(values); !found.isEmpty()) {
            for (const QString& c : found)
                if (!unstorable.contains(c))
                    unstorable.append(c);
            unstorablePositions.append(positions.value(i));
        }
        result.records.append(record);
    }
    // Such a value would reach the contact file as "?": nothing is imported until the file is
    // corrected, so a second import after the correction adds no contact twice.
    if (!unstorable.isEmpty()) {
        constexpr qsizetype kPositionsNamed = 10;
        QStringList numbers;
        for (qsizetype k = 0; k < qMin(unstorablePositions.size(), kPositionsNamed); ++k)
            numbers.append(QString::number(unstorablePositions.at(k)));
        const QString more = unstorablePositions.size() > kPositionsNamed ? QStringLiteral(" 等") : QString();
        result = Result();
        result.unit = unit;
        result.error = Cp936::unencodableSentence(unstorable) +
                       QStringLiteral("\n文件 %1 的第 %2%3 %4含有这些字符。\n"
                                      "请在文件中修改这些字符后重新导入，本次没有导入任何客户资料。")
                           .arg(fileLabel(fileName), numbers.join(u'、'), more, unit);
    }
    return result;
}

Result ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName) {
    bool utf8 = false;
    const QStringList lines = DecodeLines(bytes, &utf8);
    if (lines.isEmpty()) {
        Result result;
        result.utf8 = utf8;
        result.error = QStringLiteral("文件 %1 中没有任何内容，未导入客户资料。").arg(fileLabel(fileName));
        return result;
    }
    QList<ContactRecord> raw;
    QList<qsizetype> positions;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty())
            continue;
        raw.append(rawFields(line));
        positions.append(i + 1);
    }
    Result result = CollectRecords(raw, positions, capacityLeft, fileName, QStringLiteral("行"));
    result.utf8 = utf8;
    return result;
}

std::optional<QByteArray> ReadImportFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：%1").arg(fileLabel(path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = StoredFile::readError(path);
        return std::nullopt;
    }
    return bytes;
}

Result ImportFile(const QString& path, int capacityLeft) {
    Result result;
    const std::optional<QByteArray> bytes = ReadImportFile(path, &result.error);
    if (!bytes)
        return result;
    return ImportBytes(*bytes, capacityLeft, path);
}

QString noticeText() {
    return QStringLiteral("请注意，您在OutLook Express里导出的 .csv 文件必须包括以下项目：\n\n") +
           CsvColumns::headerLine();
}

QString doneText() {
    return QStringLiteral("客户资料导入完毕");
}

QString dialogTitle() {
    return QStringLiteral("请选择准备导入的文件");
}

QList<FileFilter> dialogFilters() {
    return {{QStringLiteral("逗号分隔 (*.csv)"), QStringLiteral("*.csv")},
            {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("*.txt")}};
}

} // namespace CsvImport

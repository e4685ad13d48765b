#include "exchange/CsvImport.h"

#include "common/Cp936.h"
#include "common/TextUtil.h"
#include "contacts/ContactTable.h"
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

QString Result::limitMessage() const {
    return QStringLiteral("客户资料已满（最多 %1 条）：导入了 %2 行，另有 %3 行未能导入。")
        .arg(ContactTable::kCapacity)
        .arg(records.size())
        .arg(notImported);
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

ContactRecord ParseLine(const QString& line) {
    const QStringList parts = TextUtil::SplitText(line, QStringLiteral(","));
    ContactRecord record;
    for (int i = 0; i < CsvColumns::kFieldCount; ++i) {
        QString value = i < parts.size() ? parts.at(i) : QString();
        if (i == 0)
            value = Cp936::cutText(value, kNameBytes);
        const int field = CsvColumns::kContactFieldOf[i];
        // Listed as the contact file will keep it, so the list never shows more than survives.
        // Trimmed again: a cut can end on a blank, which the file would not keep apart anyway.
        record[field] = TextUtil::TrimBlanks(fitToField(field, TextUtil::TrimBlanks(value)));
    }
    return record;
}

Result ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName) {
    Result result;
    const QStringList lines = DecodeLines(bytes, &result.utf8);
    if (lines.isEmpty()) {
        result.error = QStringLiteral("文件 %1 中没有任何内容，未导入客户资料。").arg(fileLabel(fileName));
        return result;
    }
    QStringList unstorable;
    QList<qsizetype> unstorableLines;
    result.ok = true;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty())
            continue;
        if (result.records.size() >= capacityLeft) {
            ++result.notImported;
            continue;
        }
        const ContactRecord record = ParseLine(line);
        QString values;
        for (const QString& value : record)
            values += value;
        if (const QStringList found = Cp936::unencodable(values); !found.isEmpty()) {
            for (const QString& c : found)
                if (!unstorable.contains(c))
                    unstorable.append(c);
            unstorableLines.append(i + 1);
        }
        result.records.append(record);
    }
    // Such a value would reach the contact file as "?": nothing is imported until the file is
    // corrected, so a second import after the correction adds no contact twice.
    if (!unstorable.isEmpty()) {
        constexpr qsizetype kLinesNamed = 10;
        QStringList numbers;
        for (qsizetype k = 0; k < qMin(unstorableLines.size(), kLinesNamed); ++k)
            numbers.append(QString::number(unstorableLines.at(k)));
        const QString more = unstorableLines.size() > kLinesNamed ? QStringLiteral(" 等") : QString();
        const bool utf8 = result.utf8;
        result = Result();
        result.utf8 = utf8;
        result.error = Cp936::unencodableSentence(unstorable) +
                       QStringLiteral("\n文件 %1 的第 %2%3 行含有这些字符。\n"
                                      "请在文件中修改这些字符后重新导入，本次没有导入任何客户资料。")
                           .arg(fileLabel(fileName), numbers.join(u'、'), more);
    }
    return result;
}

Result ImportFile(const QString& path, int capacityLeft) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.error = QStringLiteral("无法打开文件：%1").arg(fileLabel(path));
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Result result;
        result.error = QStringLiteral("无法读取文件：%1").arg(fileLabel(path));
        return result;
    }
    return ImportBytes(bytes, capacityLeft, path);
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

QList<Dialogs::FileFilter> dialogFilters() {
    return {{QStringLiteral("逗号分隔 (*.csv)"), QStringLiteral("*.csv")},
            {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("*.txt")}};
}

} // namespace CsvImport

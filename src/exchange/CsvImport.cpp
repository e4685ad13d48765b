#include "exchange/CsvImport.h"

#include "core/Cp936.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"
#include "exchange/CsvColumns.h"
#include "exchange/CsvReader.h"
#include "exchange/PersonName.h"
#include "exchange/TextCharset.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace CsvImport {

namespace {

constexpr int kNameBytes = 10;
// No field of the contact file is wider than 40 bytes: a value is read no further than this,
// blanks before it aside, so one enormous value costs no memory.
constexpr qsizetype kValueBytes = 4096;
// Headings read from the first line, at most.
constexpr int kHeadingColumns = 512;

QString fileLabel(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The file's text as bytes in which a quote, a delimiter and a line end are never part of a
// character, with the decoding of one value.
class CsvText {
public:
    explicit CsvText(const QByteArray& bytes) : guess_(CsvEncoding::guess(bytes)) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(guess_.bomLength);
        switch (guess_.kind) {
        case CsvEncoding::Kind::Utf8:
        case CsvEncoding::Kind::Cp936:
        case CsvEncoding::Kind::Gb18030:
            view_ = body;
            return;
        case CsvEncoding::Kind::Utf16LE:
        case CsvEncoding::Kind::Utf16BE: {
            QStringDecoder decoder(guess_.kind == CsvEncoding::Kind::Utf16LE ? QStringDecoder::Utf16LE
                                                                             : QStringDecoder::Utf16BE);
            converted_ = QString(decoder.decode(body)).toUtf8();
            break;
        }
        case CsvEncoding::Kind::Other:
            converted_ = TextCharset::toUtf8(guess_.charset, body).value_or(QByteArray());
            break;
        }
        view_ = converted_;
        decodeAsUtf8_ = true;
    }

    QByteArrayView view() const { return view_; }
    CsvEncoding::Kind kind() const { return guess_.kind; }

    // Tab-separated when the first line holds tabs and no comma (Excel's "Unicode text").
    char delimiter() const {
        qsizetype end = 0;
        while (end < view_.size() && view_[end] != '\r' && view_[end] != '\n')
            ++end;
        const QByteArrayView first = view_.first(end);
        return first.contains('\t') && !first.contains(',') ? '\t' : ',';
    }

    QString decode(const QByteArray& value) const {
        QString text;
        if (decodeAsUtf8_ || guess_.kind == CsvEncoding::Kind::Utf8)
            text = QString::fromUtf8(value);
        else if (guess_.kind == CsvEncoding::Kind::Gb18030)
            text = TextCharset::decode("GB18030", value).value_or(Cp936::decode(value));
        else
            text = Cp936::decode(value);
        // A quoted value may hold line breaks; a field of the contact file holds one line.
        if (value.contains('\r') || value.contains('\n')) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            text.replace(u'\r', u' ');
            text.replace(u'\n', u' ');
        }
        return text;
    }

private:
    CsvEncoding::Guess guess_;
    QByteArray converted_;
    QByteArrayView view_;
    bool decodeAsUtf8_ = false;
};

// Value i of the reader's record as text; blanks before it are passed over when they do not
// count (only the name is cut before it is trimmed).
QString valueAt(const CsvReader& reader, const CsvText& text, int column, bool leadingBlanksCount) {
    if (column < 0)
        return {};
    return text.decode(reader.value(column, kValueBytes, !leadingBlanksCount));
}

ContactRecord recordFrom(const CsvReader& reader, const CsvText& text, const CsvColumnMap& map) {
    ContactRecord raw;
    for (int field = 0; field < kContactFieldCount; ++field)
        raw[field] = valueAt(reader, text, map.column[field], field == kName);
    if (map.column[kName] == CsvColumnMap::kNone)
        raw[kName] = PersonName::Join(valueAt(reader, text, map.familyColumn, false),
                                      valueAt(reader, text, map.givenColumn, false));
    return raw;
}

} // namespace

QString Result::limitMessage(int capacity) const {
    return QStringLiteral("客户资料已满（最多 %1 条）：导入了 %2 %4，另有 %3 %4未能导入。")
        .arg(capacity)
        .arg(records.size())
        .arg(notImported)
        .arg(unit);
}

QString Result::unstorableQuestion() const {
    if (unstorable.isEmpty())
        return {};
    constexpr qsizetype kPositionsNamed = 10;
    QStringList characters;
    QStringList numbers;
    for (const Unstorable& u : unstorable) {
        for (const QString& c : u.characters)
            if (!characters.contains(c))
                characters.append(c);
        if (numbers.size() < kPositionsNamed)
            numbers.append(QString::number(u.position));
    }
    const QString more = unstorable.size() > kPositionsNamed ? QStringLiteral(" 等") : QString();
    return Cp936::unencodableSentence(characters) +
           QStringLiteral("\n文件 %1 的第 %2%3 %4含有这些字符，这 %5 %4无法导入。\n是否导入其他 %6 %4？")
               .arg(fileLabel(fileName), numbers.join(u'、'), more, unit)
               .arg(unstorable.size())
               .arg(records.size() + notImported);
}

Collector::Collector(int capacityLeft, const QString& fileName, const QString& unit) : capacityLeft_(capacityLeft) {
    // A book holds a few thousand contacts at most: room for all of them costs less than growing.
    result_.records.reserve(qBound(0, capacityLeft, 5000));
    result_.positions.reserve(qBound(0, capacityLeft, 5000));
    result_.fileName = fileName;
    result_.unit = unit;
}

void Collector::add(const ContactRecord& raw, qsizetype position) {
    ++offered_;
    const ContactRecord record = FitImported(raw);
    QString values;
    for (const QString& value : record)
        values += value;
    // Such a value would reach the contact file as "?": the contact is left out and named.
    if (const QStringList found = Cp936::unencodable(values); !found.isEmpty()) {
        result_.unstorable.append({position, found});
        return;
    }
    if (result_.records.size() >= capacityLeft_) {
        ++result_.notImported;
        return;
    }
    result_.records.append(record);
    result_.positions.append(position);
}

Result Collector::finish() {
    Result result = std::move(result_);
    if (result.records.isEmpty() && result.notImported == 0 && !result.unstorable.isEmpty()) {
        // Nothing else to import: the question would have no other contacts to offer.
        QString question = result.unstorableQuestion();
        question.truncate(question.lastIndexOf(u'\n'));
        result.error = question + QStringLiteral("\n请在文件中修改这些字符后重新导入，本次没有导入任何客户资料。");
        result.unstorable.clear();
        return result;
    }
    result.ok = true;
    return result;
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

Result ImportBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName,
                   const std::optional<CsvColumnMap>& columns) {
    const CsvText text(bytes);
    CsvReader reader(text.view(), text.delimiter());
    if (!reader.next(kHeadingColumns)) {
        Result result;
        result.fileName = fileName;
        result.encoding = text.kind();
        result.error = QStringLiteral("文件 %1 中没有任何内容，未导入客户资料。").arg(fileLabel(fileName));
        return result;
    }
    QStringList headings;
    for (int i = 0; i < qMin<qsizetype>(reader.count(), kHeadingColumns); ++i)
        headings.append(TextUtil::TrimBlanks(valueAt(reader, text, i, false)));
    const CsvColumnMap map = columns.value_or(CsvColumnMap::forHeadings(headings));
    Collector collector(capacityLeft, fileName, QStringLiteral("行"));
    const int used = map.columnsUsed();
    while (reader.next(used)) {
        if (!reader.blank())
            collector.add(recordFrom(reader, text, map), reader.line());
    }
    collector.result().encoding = text.kind();
    collector.result().headings = headings;
    collector.result().columns = map;
    // A file of a header alone imports nothing, and says so by the final message alone.
    Result result = collector.finish();
    return result;
}

QList<QStringList> PreviewRows(const QByteArray& bytes, int rows, int columns) {
    const CsvText text(bytes);
    CsvReader reader(text.view(), text.delimiter());
    QList<QStringList> out;
    while (out.size() < rows && reader.next(columns)) {
        if (reader.blank())
            continue;
        QStringList values;
        for (int i = 0; i < qMin<qsizetype>(reader.count(), columns); ++i)
            values.append(TextUtil::TrimBlanks(valueAt(reader, text, i, false)));
        out.append(values);
    }
    return out;
}

ContactRecord ParseLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    CsvReader reader(bytes);
    if (!reader.next(CsvColumns::kFieldCount))
        return FitImported({});
    ContactRecord raw;
    for (int i = 0; i < CsvColumns::kFieldCount; ++i) {
        QString value = QString::fromUtf8(reader.value(i));
        value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        value.replace(u'\r', u' ');
        value.replace(u'\n', u' ');
        raw[CsvColumns::kContactFieldOf[i]] = value;
    }
    return FitImported(raw);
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

Result ImportFile(const QString& path, int capacityLeft, const std::optional<CsvColumnMap>& columns) {
    Result result;
    result.fileName = path;
    const std::optional<QByteArray> bytes = ReadImportFile(path, &result.error);
    if (!bytes)
        return result;
    return ImportBytes(*bytes, capacityLeft, path, columns);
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

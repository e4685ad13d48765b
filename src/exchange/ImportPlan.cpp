/*
 * Works out what an import will bring in, before the book is changed. ReadBytes() picks the CSV or
 * the vCard reader by FormatOf() and puts either result into one Read. AlreadyInBook() returns
 * indices into the collected records; the question and the lines turn them into text, and Drop()
 * removes those records, after which the indices no longer apply. DoneText() words the outcome for
 * the format read.
 */
#include "exchange/ImportPlan.h"

#include "core/ComparableNumber.h"
#include "core/TextUtil.h"
#include "exchange/VCard.h"

#include <QDir>
#include <array>
#include <cctype>
#include <QHash>
#include <QSet>

namespace ImportPlan {

namespace {

constexpr std::array<ContactField, 4> kNumberFields{kPhone, kCellPhone, kFax, kHomePhone};

} // namespace

// A UTF-8 byte order mark and then white space are passed over; the next 11 bytes, the length of
// BEGIN:VCARD, decide in any letter case. Everything else counts as CSV, even an empty file.
Format FormatOf(const QByteArray& bytes) {
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes.at(start))))
        ++start;
    return bytes.mid(start, 11).toUpper() == "BEGIN:VCARD" ? Format::VCard : Format::Csv;
}

Read ReadBytes(const QByteArray& bytes, int capacityLeft, const QString& fileName,
               const std::optional<CsvColumnMap>& columns) {
    Read read;
    read.format = FormatOf(bytes);
    if (read.format == Format::Csv) {
        read.collected = CsvImport::ImportBytes(bytes, capacityLeft, fileName, columns);
        return read;
    }
    VCard::ImportResult cards = VCard::ImportBytes(bytes, capacityLeft, fileName);
    // Empty and broken cards are not among the collected records, so they are counted here for
    // DoneText().
    read.notImported = cards.emptyCards + int(cards.brokenCards.size());
    read.notes = cards.notes;
    read.collected = std::move(cards.collected);
    return read;
}

// The book is first gathered into a set of numbers per name, so each record needs one lookup
// instead of a pass over the book. The four number fields share that set: a record's phone matches
// the same number kept as a fax. Empty numbers are left out, so equal names without numbers are no
// match. The records are not compared with each other.
QList<qsizetype> AlreadyInBook(const QList<ContactRecord>& records, const QList<QStringList>& bookRows,
                               const QString& ownAreaCode) {
    QHash<QString, QSet<QString>> numbersByName;
    for (const QStringList& row : bookRows) {
        QSet<QString>& numbers = numbersByName[TextUtil::TrimBlanks(row.value(kName))];
        for (const ContactField field : kNumberFields)
            if (const QString n = ComparableNumber(row.value(field), ownAreaCode); !n.isEmpty())
                numbers.insert(n);
    }
    QList<qsizetype> found;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const auto known = numbersByName.constFind(TextUtil::TrimBlanks(records.at(i)[kName]));
        if (known == numbersByName.cend())
            continue;
        for (const ContactField field : kNumberFields) {
            const QString n = ComparableNumber(records.at(i)[field], ownAreaCode);
            if (!n.isEmpty() && known->contains(n)) {
                found.append(i);
                // One shared number is enough; going on could list the same record twice.
                break;
            }
        }
    }
    return found;
}

QStringList AlreadyInBookLines(const CsvImport::Result& collected, const QList<qsizetype>& existing) {
    QStringList lines;
    for (const qsizetype i : existing) {
        const ContactRecord& r = collected.records.at(i);
        QStringList numbers;
        for (const ContactField field : kNumberFields)
            if (!r[field].isEmpty())
                numbers.append(r[field]);
        lines.append(QStringLiteral("%1\t%2\t%3")
                         .arg(collected.positions.value(i))
                         .arg(r[kName], numbers.join(QStringLiteral(" "))));
    }
    return lines;
}

QString AlreadyInBookQuestion(const CsvImport::Result& collected, const QList<qsizetype>& existing) {
    constexpr qsizetype kNamed = 10;
    QStringList named;
    // Names ten at most: for 12 contacts the text gives the count 12, ten lines and the dots.
    for (qsizetype k = 0; k < qMin(existing.size(), kNamed); ++k) {
        const qsizetype i = existing.at(k);
        named.append(QStringLiteral("第 %1 %2：%3").arg(collected.positions.value(i)).arg(collected.unit,
                                                                                           collected.records.at(i)[kName]));
    }
    if (existing.size() > kNamed)
        named.append(QStringLiteral("……"));
    return QStringLiteral("文件 %1 中有 %2 位客户已在客户资料中（姓名相同，电话号码也相同）：\n%3\n\n"
                          "是否跳过这些客户，只导入其他客户？\n选“是”跳过，选“否”仍然全部导入。")
        .arg(QDir::toNativeSeparators(collected.fileName))
        .arg(existing.size())
        .arg(named.join(u'\n'));
}

// Both lists are rebuilt in step, so position i still belongs to record i: dropping index 1 from
// A, B, C leaves A, C with their own positions. An index given twice does no harm.
void Drop(CsvImport::Result& collected, const QList<qsizetype>& indices) {
    const QSet<qsizetype> gone(indices.begin(), indices.end());
    QList<ContactRecord> records;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < collected.records.size(); ++i) {
        if (gone.contains(i))
            continue;
        records.append(collected.records.at(i));
        positions.append(collected.positions.value(i));
    }
    collected.records = std::move(records);
    collected.positions = std::move(positions);
}

QString DoneText(const Read& read, int imported) {
    if (read.format == Format::Csv)
        return CsvImport::doneText();
    // Adds up three losses: cards left out or dropped, contacts the reader did not take, and those
    // the book cannot hold; 2, 3 and 1 are reported as 6.
    return VCard::importDoneText(imported,
                                 read.notImported + read.collected.notImported + int(read.collected.unstorable.size()),
                                 read.notes);
}

} // namespace ImportPlan

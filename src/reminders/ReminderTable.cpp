/*
 * Holds the reminders in the order they were appended, finds them by customer and turns them into
 * the bytes of the file. Deletion only sets a flag: the record keeps its place, linesFor skips it
 * and toBytes still writes it. Names are compared with the blanks trimmed from the stored field,
 * so a caller's name must be trimmed and cut to the field too.
 */
#include "reminders/ReminderTable.h"

#include "core/TextUtil.h"

bool ReminderTable::append(const ReminderRecord& record) {
    if (isFull())
        return false;
    if (records_.isEmpty())
        records_.reserve(64);
    records_.append(record);
    return true;
}

QStringList ReminderTable::linesFor(const QString& trimmedName) const {
    QStringList lines;
    for (const ReminderRecord& r : records_)
        if (!r.deleted && TextUtil::TrimBlanksView(r.name) == trimmedName)
            lines.append(TextUtil::TrimBlanks(r.date) + u'\t' + TextUtil::TrimBlanks(r.memo));
    return lines;
}

int ReminderTable::markDeleted(const QString& trimmedName, const QString& trimmedDate) {
    // Counts every match, including records that were already marked.
    int marked = 0;
    for (ReminderRecord& r : records_)
        if (TextUtil::TrimBlanksView(r.name) == trimmedName && TextUtil::TrimBlanksView(r.date) == trimmedDate) {
            r.deleted = true;
            ++marked;
        }
    return marked;
}

int ReminderTable::markCustomerDeleted(const QString& trimmedName) {
    int marked = 0;
    for (ReminderRecord& r : records_)
        if (TextUtil::TrimBlanksView(r.name) == trimmedName) {
            r.deleted = true;
            ++marked;
        }
    return marked;
}

QByteArray ReminderTable::toBytes() const {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(records_.size()) * ReminderRecord::kSize);
    // One converter serves the whole loop; its keys point into the texts of records_, which stay
    // unchanged meanwhile.
    ReminderRecord::Converter converter;
    for (const ReminderRecord& r : records_)
        bytes += converter.toBytes(r);
    return bytes;
}

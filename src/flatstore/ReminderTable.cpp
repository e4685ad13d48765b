/*
 * Keeps reminder records in the order they were appended and answers queries by scanning them. A
 * deletion only sets a flag: linesFor and dueOn skip flagged records, while toBytes still writes
 * them, so the row count does not shrink. A customer's name is passed through
 * ReminderRecord::filedName before it is compared with the stored ones.
 */
#include "flatstore/ReminderTable.h"

#include "reminders/TodayList.h"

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
    const QString filed = ReminderRecord::filedName(trimmedName);
    QStringList lines;
    for (const ReminderRecord& r : records_)
        if (!r.deleted && TextUtil::TrimBlanksView(r.name) == filed)
            lines.append(TextUtil::TrimBlanks(r.date) + u'\t' + TextUtil::TrimBlanks(r.memo));
    return lines;
}

// Dates are compared without their padding, and records flagged earlier are counted again.
int ReminderTable::markDeleted(const QString& trimmedName, const QString& trimmedDate) {
    const QString filed = ReminderRecord::filedName(trimmedName);
    int marked = 0;
    for (ReminderRecord& r : records_)
        if (TextUtil::TrimBlanksView(r.name) == filed && TextUtil::TrimBlanksView(r.date) == trimmedDate) {
            r.deleted = true;
            ++marked;
        }
    return marked;
}

// Records filed under one name cannot be told apart by customer, so nothing is flagged while a
// remaining name shares it.
int ReminderTable::markCustomerDeleted(const QString& trimmedName, const QSet<QString>& remainingNames) {
    const QString filed = ReminderRecord::filedName(trimmedName);
    // A filed name is the start of every name filed under it: only those are cut to compare.
    for (const QString& other : remainingNames)
        if (other.startsWith(filed) && ReminderRecord::filedName(other) == filed)
            return 0;
    int marked = 0;
    for (ReminderRecord& r : records_)
        if (TextUtil::TrimBlanksView(r.name) == filed) {
            r.deleted = true;
            ++marked;
        }
    return marked;
}

QByteArray ReminderTable::toBytes() const {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(records_.size()) * ReminderRecord::kSize);
    ReminderRecord::Converter converter;
    for (const ReminderRecord& r : records_)
        bytes += converter.toBytes(r);
    return bytes;
}

QStringList ReminderTable::dueOn(QDate date) const {
    const QString key = TodayList::todayKey(date);
    QStringList out;
    // Only trailing blanks are trimmed, so a date stored with a leading blank does not match.
    // Unlike in linesFor, the fields are returned as held.
    for (const ReminderRecord& r : records_)
        if (!r.deleted && TextUtil::TrimTrailingView(r.date) == key)
            out.append(r.name + u'\t' + r.date + u'\t' + r.memo);
    return out;
}

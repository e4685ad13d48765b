#pragma once

#include "reminders/ReminderRecord.h"

#include <QDate>
#include <QList>
#include <QSet>

// Every reminder of every customer while the program runs. Records are only ever appended;
// deleting sets a flag, and only the next start's load leaves flagged records out.
class ReminderTable {
public:
    static constexpr int kSlots = 20001;
    // The load takes at most this many records, which leaves room for adding.
    static constexpr int kLoadLimit = 20000;

    int count() const { return static_cast<int>(records_.size()); }
    bool isFull() const { return count() >= kSlots; }
    const ReminderRecord& at(int index) const { return records_.at(index); }
    ReminderRecord& operator[](int index) { return records_[index]; }
    const QList<ReminderRecord>& records() const { return records_; }

    // False (nothing stored) when every slot is in use.
    bool append(const ReminderRecord& record);
    void clear() { records_.clear(); }

    // A customer's reminders are the records filed under its name (ReminderRecord::filedName),
    // compared with the record's name trimmed of blanks.

    // The lines listed for a customer: for every live record of the customer, the date and the
    // memo trimmed of blanks joined by a TAB; table order.
    QStringList linesFor(const QString& trimmedName) const;
    // One line per live record due on that date (its month and day), in table order: name, TAB,
    // date, TAB, memo, each field as the table holds it (blank-padded to its width).
    QStringList dueOn(QDate date) const;
    // Flags every record (flagged ones included) of the customer on that date, compared trimmed
    // of blanks; returns how many.
    int markDeleted(const QString& trimmedName, const QString& trimmedDate);
    // Flags every record of the customer, unless one of the remaining customers (trimmed names)
    // has its reminders filed under the same name; returns how many.
    int markCustomerDeleted(const QString& trimmedName, const QSet<QString>& remainingNames = {});

    // The file form: every record, flagged ones included, as consecutive 60-byte records.
    QByteArray toBytes() const;

private:
    QList<ReminderRecord> records_;
};

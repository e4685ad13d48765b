#pragma once

#include "store/StoreResult.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QStringList>

// The yearly date reminders of every customer. A customer's reminders are filed under its name
// cut to the reminder's name width (ReminderRecord::filedName): customers whose names cut to
// the same text share them.
class ReminderStore : public QObject {
    Q_OBJECT
public:
    struct LoadResult {
        bool ok = true;
        QString error;
        QString notice; // for the user after the load, when there is something to know
    };

    using QObject::QObject;

    virtual QString location() const = 0;
    virtual void readAhead() = 0;
    virtual LoadResult load() = 0;
    // The reminders were replaced as a whole (a backup put back): read again, writing nothing.
    virtual LoadResult reload() = 0;

    // A customer's reminders, one line each: the date and the memo trimmed of blanks joined by
    // a TAB, in the order they were added.
    virtual QStringList remindersOf(const QString& trimmedName) const = 0;
    // Every reminder due on that month and day: name, TAB, date, TAB, memo, each field
    // blank-padded to its width, in the order they were added.
    virtual QStringList dueOn(QDate date) const = 0;
    // No reminder can be added in this run, and the message that says so.
    virtual bool isFull() const = 0;
    virtual QString fullMessage() const = 0;

    // The texts are cut to what their fields keep.
    virtual StoreResult add(const QString& name, const QString& date, const QString& memo) = 0;
    // Removes every reminder of the customer on that date (both trimmed of blanks).
    virtual StoreResult removeOn(const QString& trimmedName, const QString& trimmedDate) = 0;
    // Removes every reminder of the customer, unless a remaining customer (trimmed names) has
    // its reminders filed under the same name.
    virtual StoreResult removeCustomer(const QString& trimmedName, const QSet<QString>& remainingNames = {}) = 0;

signals:
    // A customer's reminders changed (trimmed name); ours: this program changed them.
    void remindersChanged(const QString& trimmedName, bool ours);
};

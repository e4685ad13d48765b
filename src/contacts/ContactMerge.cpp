/*
 * Moves the history and reminders of several contacts onto a kept one, then removes the others.
 * merge writes the kept contact first, calls takeOver once for each differing name, and removes
 * contacts only after every copy succeeded. The old names' entries are deleted last, so a failure
 * before that leaves them where they were.
 */
#include "contacts/ContactMerge.h"

#include "core/TextUtil.h"
#include "store/HistoryStore.h"
#include "store/ReminderStore.h"

ContactMerge::ContactMerge(ContactStore& contacts, HistoryStore& histories, ReminderStore& reminders)
    : contacts_(contacts), histories_(histories), reminders_(reminders) {}

StoreResult ContactMerge::takeOver(const QString& keptName, const QString& otherName) {
    const HistoryStore::Entries history = histories_.historyOf(otherName);
    if (!history.ok)
        return StoreResult::failed(history.error);
    for (const QString& entry : history.entries)
        if (const StoreResult added = histories_.addEntry(keptName, entry); !added.ok)
            return added;
    // Long names that cut to the same reminder name share their reminders already: the two
    // lists are then one.
    const QStringList reminders = reminders_.remindersOf(otherName);
    if (reminders == reminders_.remindersOf(keptName))
        return {};
    for (const QString& line : reminders) {
        // A line of x, tab, y is added as x and y. Without a tab, left(-1) gives the whole line
        // and the second part is empty.
        const qsizetype tab = line.indexOf(u'\t');
        if (const StoreResult added =
                reminders_.add(keptName, line.left(tab), tab < 0 ? QString() : line.mid(tab + 1));
            !added.ok)
            return added;
    }
    return {};
}

StoreResult ContactMerge::merge(ContactId kept, qint64 keptVersion, ContactRecord fields,
                                const QList<ContactId>& others) {
    if (const QString refusal = contacts_.wholeBookChangeRefusal(); !refusal.isEmpty())
        return StoreResult::failed(refusal);
    fields[kName] = contacts_.fields(kept)[kName];
    // A conflict or failed write ends the merge here, before any history has been copied.
    if (const StoreResult modified = contacts_.modify(kept, keptVersion, fields); !modified.ok)
        return modified;

    const QString keptName = TextUtil::TrimBlanks(contacts_.listCell(kept, kName));
    // Starting with the kept name skips the contacts that share it: kept A with others A, B, B
    // calls takeOver once, for B.
    QStringList taken{keptName};
    for (ContactId other : others) {
        const QString name = TextUtil::TrimBlanks(contacts_.listCell(other, kName));
        if (taken.contains(name))
            continue;
        taken.append(name);
        if (const StoreResult moved = takeOver(keptName, name); !moved.ok)
            return moved;
    }

    const ContactStore::Removed removed = contacts_.remove(others);
    StoreResult result = removed.result;
    // Both stores are cleaned for each name even after a failure, and result keeps the first error
    // met.
    for (const QString& name : removed.namesGone) {
        const StoreResult history = histories_.removeCustomer(name);
        const StoreResult reminders = reminders_.removeCustomer(name, removed.remainingNames);
        for (const StoreResult& step : {history, reminders})
            if (result.ok && !step.ok)
                result = step;
    }
    return result;
}

#pragma once

#include "store/ContactStore.h"

class HistoryStore;
class ReminderStore;

// Merges contacts that are one customer into the one the user keeps. Contacts that share the kept
// contact's name share its history and reminders already: those stay as they are. The history
// entries of every other name are appended after the kept one's, in file order, and its
// reminders are added under the kept name; they leave the old name only when no contact carries
// it any more. The caller takes a snapshot first.
class ContactMerge {
public:
    ContactMerge(ContactStore& contacts, HistoryStore& histories, ReminderStore& reminders);

    // kept: the contact that stays, shown at keptVersion; fields: what it holds afterwards (its
    // name stays, since the name keys its history and reminders); others: the contacts merged
    // into it and removed, in list order. Nothing is removed when the kept contact or a history
    // could not be written.
    StoreResult merge(ContactId kept, qint64 keptVersion, ContactRecord fields,
                      const QList<ContactId>& others);

private:
    StoreResult takeOver(const QString& keptName, const QString& otherName);

    ContactStore& contacts_;
    HistoryStore& histories_;
    ReminderStore& reminders_;
};

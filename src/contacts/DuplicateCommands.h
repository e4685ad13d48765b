#pragma once

#include "store/ContactStore.h"

#include <QHash>
#include <QObject>

class ContactCommands;
class FrmDuplicates;
class HistoryStore;
class QAction;
class ReminderStore;

// The customer menu's "查找重复客户": the duplicates window over the contact list, and the merge
// it asks for, a snapshot first, with the list brought up to date afterwards.
class DuplicateCommands : public QObject {
    Q_OBJECT
public:
    DuplicateCommands(ContactCommands* contacts, QAction* mnuDuplicates, HistoryStore* histories,
                      ReminderStore* reminders);

    void mnuDuplicates_Click();

private:
    void fill(FrmDuplicates& window);
    void merge(FrmDuplicates& window, ContactId kept, const ContactRecord& fields,
               const QList<ContactId>& others);

    ContactCommands* contacts_;
    HistoryStore* histories_;
    ReminderStore* reminders_;
    QHash<ContactId, qint64> shownVersions_;
};

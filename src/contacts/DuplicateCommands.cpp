/*
 * Runs the duplicates window over the contact list and carries out the merges it asks for. fill()
 * takes the list's rows, their contacts and those contacts' versions in one pass and hands the
 * window the groups found in them. A merge request comes back by signal while exec() is still
 * running; merge() then changes the book, brings the list and the panel into line with it, and
 * calls fill() again, so that the next request rests on new row positions and versions.
 */
#include "contacts/DuplicateCommands.h"

#include "contacts/ContactCommands.h"
#include "contacts/ContactMerge.h"
#include "contacts/FrmDuplicates.h"
#include "core/TextUtil.h"
#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "search/DuplicateGroups.h"

#include <QAction>
#include <algorithm>

DuplicateCommands::DuplicateCommands(ContactCommands* contacts, QAction* mnuDuplicates,
                                     HistoryStore* histories, ReminderStore* reminders)
    : QObject(contacts), contacts_(contacts), histories_(histories), reminders_(reminders) {
    connect(mnuDuplicates, &QAction::triggered, this, &DuplicateCommands::mnuDuplicates_Click);
    mnuDuplicates->setEnabled(true);
}

void DuplicateCommands::mnuDuplicates_Click() {
    FrmDuplicates window(contacts_->view().window());
    fill(window);
    // The lambda holds a reference to a window on the stack; the connection ends with that window,
    // so the reference cannot outlive it.
    connect(&window, &FrmDuplicates::mergeRequested, this,
            [this, &window](ContactId kept, const ContactRecord& fields, const QList<ContactId>& others) {
                merge(window, kept, fields, others);
            });
    window.exec();
}

void DuplicateCommands::fill(FrmDuplicates& window) {
    const ListView& list = contacts_->view().list();
    const ContactStore& store = contacts_->store();
    QList<QStringList> rows;
    QList<ContactId> ids;
    rows.reserve(list.rowCount());
    ids.reserve(list.rowCount());
    shownVersions_.clear();
    // List rows count from 1, rows and ids from 0. Both grow together, so one member number of a
    // group finds a record's cells and its contact.
    for (int i = 1; i <= list.rowCount(); ++i) {
        rows.append(list.rowCells(i));
        // A row without its own contact stands for the first of its name.
        ContactId id = list.rowTag(i);
        if (id == 0)
            id = store.firstNamed(TextUtil::TrimTrailing(list.rowText(i)));
        ids.append(id);
        shownVersions_.insert(id, store.version(id));
    }
    window.showGroups(rows, ids, FindDuplicateGroups(rows, contacts_->ownAreaCode()));
}

void DuplicateCommands::merge(FrmDuplicates& window, ContactId kept, const ContactRecord& fields,
                              const QList<ContactId>& others) {
    ContactStore& store = contacts_->store();
    if (const QString refusal = store.wholeBookChangeRefusal(); !refusal.isEmpty()) {
        Dialogs::instance().message(&window, refusal, Dialogs::Icon::Stop);
        return;
    }
    // The restore window undoes a merge.
    if (!contacts_->beforeBulkChange(QStringLiteral("合并")))
        return;
    const StoreResult merged =
        ContactMerge(store, *histories_, *reminders_).merge(kept, shownVersions_.value(kept), fields, others);

    // The list follows what the book now holds, whether or not every step went through.
    ContactView& view = contacts_->view();
    ListView& list = view.list();
    QList<int> gone;
    const QList<ContactId> remaining = store.contacts();
    // The book decides which rows go: a contact that a failed merge left in place keeps its row.
    for (ContactId id : others)
        if (!remaining.contains(id))
            if (const int row = view.listRowOfTableRow(id); row != 0)
                gone.append(row);
    // Removed from the bottom up, since a removal shifts the rows below it: with rows 3 and 7 to
    // go, taking 3 first would turn 7 into 6.
    std::sort(gone.begin(), gone.end(), std::greater<>());
    for (int row : gone)
        list.removeRow(row);
    if (const int row = view.listRowOfTableRow(kept); row != 0) {
        const QStringList cells = store.listRow(kept);
        list.setRowText(row, cells.value(kName));
        for (int k = 1; k < kContactFieldCount; ++k)
            list.setSubItem(row, k, cells.value(k));
    }
    view.clearPanel();
    if (!merged.ok)
        Dialogs::instance().message(&window, merged.error, Dialogs::Icon::Stop);
    fill(window);
}

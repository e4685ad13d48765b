#include "contacts/ContactView.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "contacts/RecordPanel.h"

ContactView::ContactView(QWidget* window, RecordPanel* panel, ListView* list, ContactStore* store, QObject* parent)
    : QObject(parent), window_(window), panel_(panel), list_(list), store_(store) {
    connect(store_, &ContactStore::contactsChanged, this, [this](const ContactChange& change) {
        if (!change.ours) {
            followOtherDesk(change);
            return;
        }
        // After its own save the panel shows the contact as stored: the next modification starts from it.
        if (change.modified.contains(shownRow_))
            setShown(shownRow_);
    });
}

void ContactView::followOtherDesk(const ContactChange& change) {
    for (const ContactId id : change.removed) {
        const int index = listRowOfTableRow(id);
        if (index != 0)
            list_->removeRow(index);
    }
    for (const ContactId id : change.modified) {
        const int index = listRowOfTableRow(id);
        if (index == 0)
            continue;
        const QStringList cells = store_->listRow(id);
        list_->setRowText(index, cells.value(kName));
        for (int k = 1; k < kContactFieldCount; ++k)
            list_->setSubItem(index, k, cells.value(k));
    }
    for (const ContactId id : change.added)
        appendListRow(store_->listRow(id), id);
    if (shownRow_ == 0 || !panel_->isLocked())
        return; // a panel being edited keeps what was typed; a save then tells what changed
    if (change.removed.contains(shownRow_)) {
        clearPanel();
    } else if (change.modified.contains(shownRow_)) {
        panel_->setTexts(store_->listRow(shownRow_));
        setShown(shownRow_);
    }
}

void ContactView::rebase() {
    setShown(shownRow_);
}

void ContactView::AddContactColumns() {
    for (int k = 0; k < kContactFieldCount; ++k)
        list_->addColumn(contactCaption(k), kContactFields[k].columnTwips);
}

bool ContactView::fillList(const ContactStore::LoadResult& result) {
    if (!result.ok) {
        Dialogs::instance().message(window_, result.error, Dialogs::Icon::Stop);
        return false;
    }
    // The rows are decoded as they are drawn: the window shows as fast with thousands of contacts.
    list_->addPendingRows(store_->contacts(), [store = store_](int id) { return store->listRow(id); });
    if (!result.notice.isEmpty())
        Dialogs::instance().message(window_, result.notice, Dialogs::Icon::Information);
    return true;
}

void ContactView::setShown(ContactId contact) {
    shownRow_ = contact;
    shownVersion_ = contact != 0 ? store_->version(contact) : 0;
    shownFields_ = contact != 0 ? store_->fields(contact) : ContactRecord{};
}

void ContactView::showCustomer(const QStringList& cells) {
    panel_->setTexts(cells);
    setShown(store_->firstNamed(panel_->shownName()));
    emit customerShown(panel_->shownName());
}

void ContactView::showCustomer(const QStringList& cells, ContactId contact) {
    panel_->setTexts(cells);
    setShown(contact);
    emit customerShown(panel_->shownName());
}

void ContactView::showListRow(int index) {
    // A row listed without its table row stands for the first table row of its name.
    const int tag = list_->rowTag(index);
    if (tag == 0)
        showCustomer(list_->rowCells(index));
    else
        showCustomer(list_->rowCells(index), tag);
}

void ContactView::clearPanel() {
    panel_->ClearPanel();
    setShown(0);
    // Lists left showing the previous customer would let their commands rewrite the wrong file.
    emit panelCleared();
}

int ContactView::appendListRow(const QStringList& cells, ContactId contact) {
    const int index = list_->addRow(cells.value(kName));
    for (int k = 1; k < kContactFieldCount; ++k)
        list_->setSubItem(index, k, cells.value(k));
    list_->setRowTag(index, contact);
    return index;
}

int ContactView::listRowOfTableRow(ContactId contact) const {
    if (contact == 0)
        return 0;
    for (int i = 1; i <= list_->rowCount(); ++i)
        if (list_->rowTag(i) == contact)
            return i;
    return 0;
}

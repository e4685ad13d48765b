#pragma once

#include "store/ContactStore.h"

#include <QObject>
#include <QStringList>

class ListView;
class QWidget;
class RecordPanel;

// What the main window shows of the contact book: the contact list, filled from the book, and
// the contact the record panel shows.
//
// Every list row carries its contact's identity (ListView::rowTag), so that a row acts on its own
// contact even when several contacts share a name; history and reminders stay keyed by name.
class ContactView : public QObject {
    Q_OBJECT
public:
    ContactView(QWidget* window, RecordPanel* panel, ListView* list, ContactStore* store, QObject* parent);

    QWidget* window() const { return window_; }
    ContactStore& store() const { return *store_; }
    RecordPanel& panel() const { return *panel_; }
    ListView& list() const { return *list_; }

    // Adds the twelve column headers in field order.
    void AddContactColumns();
    // Fills the list from a load of the book (load or reload) and tells the user what the load
    // reported; false when the program cannot go on without overwriting what it could not read.
    bool fillList(const ContactStore::LoadResult& result);

    // Fills the panel with twelve texts and announces the customer shown. Without a contact the
    // panel's contact is taken to be the first contact of its name.
    void showCustomer(const QStringList& cells);
    void showCustomer(const QStringList& cells, ContactId contact);
    // Fills the panel from list row `index` (leaving the lock state as it is) and announces it.
    void showListRow(int index);

    // The contact the panel shows (0 when it shows none), and its version when it was shown.
    ContactId shownRow() const { return shownRow_; }
    qint64 shownVersion() const { return shownVersion_; }
    // The contact's fields as the book held them when it was shown (each blank-padded).
    const ContactRecord& shownFields() const { return shownFields_; }
    // The panel's contact is taken to be shown as the book now holds it: the next save is
    // measured against that (the user was told what another desk changed).
    void rebase();
    // Empties the panel's twelve boxes; the panel then shows no contact (panelCleared).
    void clearPanel();
    // Appends a list row (name, then sub-items 1 to 11) standing for the contact; returns its
    // index.
    int appendListRow(const QStringList& cells, ContactId contact);
    // The list row that stands for the contact; 0 when none does.
    int listRowOfTableRow(ContactId contact) const;

signals:
    // A customer was put into the panel: reminders first, then history follow it.
    void customerShown(const QString& trimmedName);
    // The panel was emptied (Add, Find, Cancel, after saving a new contact or deleting): it
    // shows no customer any more.
    void panelCleared();

private:
    void setShown(ContactId contact);
    // Another desk's changes: the list follows them, and so does a panel nobody is editing.
    void followOtherDesk(const ContactChange& change);

    QWidget* window_;
    RecordPanel* panel_;
    ListView* list_;
    ContactStore* store_;
    ContactId shownRow_ = 0;
    qint64 shownVersion_ = 0;
    ContactRecord shownFields_;
};

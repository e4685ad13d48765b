#pragma once

#include "contacts/ContactBook.h"

#include <QObject>

class ListView;
class QMenu;
class QWidget;
class RecordPanel;

// The contact book's side of the main window: the contact list, the record panel and the
// commands of the customer management menu.
class ContactCommands : public QObject {
    Q_OBJECT
public:
    ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu, ContactBook* book);

    ContactBook& book() { return *book_; }
    RecordPanel& panel() { return *panel_; }
    ListView& list() { return *list_; }

    // Adds the twelve column headers in field order.
    void AddContactColumns();
    // Fills the table and the list from the contact file; false (after telling the user) when
    // the program cannot go on without overwriting what it could not read.
    bool LoadContacts();
    // At exit: rewrites the contact file when it is due; tells the user when that fails.
    void SaveContacts();

    // Shows list row `index` in the locked panel, with its reminders and history.
    void ListView1_ItemClick(int index);
    void ListView1_MouseUp(int button, int shift, int x, int y);

    // Fills the panel with twelve texts and announces the customer shown.
    void showCustomer(const QStringList& cells);

signals:
    // A customer was put into the panel: reminders first, then history follow it.
    void customerShown(const QString& trimmedName);
    // The panel was emptied for a new contact or after deleting.
    void panelCleared();
    // A contact of that name is being deleted: its reminders and history go with it.
    void customerDeleted(const QString& name);

private:
    QWidget* window_;
    RecordPanel* panel_;
    ListView* list_;
    QMenu* customerMenu_;
    ContactBook* book_;
};

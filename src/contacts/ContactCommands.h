#pragma once

#include "contacts/ContactBook.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class ContactEditing;
class ListView;
class QMenu;
class QWidget;
class RecordPanel;

// The contact book's side of the main window: the contact list, the record panel and the
// commands of the customer management menu (add, modify, delete, find), which it enables.
//
// Every list row carries the number of its table row (ListView::rowTag), so that a row acts on
// its own contact even when several contacts share a name; history and reminders stay keyed by
// name.
class ContactCommands : public QObject {
    Q_OBJECT
public:
    ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu,
                    ContactBook* book);

    QWidget* window() const { return window_; }
    ContactBook& book() { return *book_; }
    RecordPanel& panel() { return *panel_; }
    ListView& list() { return *list_; }
    ContactEditing& editing() { return *editing_; }

    // Adds the twelve column headers in field order.
    void AddContactColumns();
    // Fills the table and the list from the contact file, or from a read of it taken earlier;
    // false (after telling the user) when the program cannot go on without overwriting what it
    // could not read.
    bool LoadContacts(std::optional<ContactBook::FileRead> early = std::nullopt);
    // At exit: rewrites the contact file when it is due; when that fails, what it could not
    // write is kept for the next start (WriteRecovery).
    void SaveContacts();
    // After a change to the table as a whole (delete, import): the contact file is rewritten at
    // once; the user is told when that fails, and the exit rewrite tries again.
    void RewriteContacts();

    // After the contact file was put back from a backup: any editing ends, the panel is emptied
    // and the table and list are filled from the file again.
    bool ReloadContacts();

    // Asked before a delete or an import changes the book as a whole (what: "删除", "导入");
    // false stops the command. Without one, the command goes on.
    void setBeforeBulkChange(std::function<bool(const QString& what)> check) { beforeBulkChange_ = std::move(check); }
    bool beforeBulkChange(const QString& what) const { return !beforeBulkChange_ || beforeBulkChange_(what); }

    // Shows list row `index` in the locked panel, with its reminders and history.
    void ListView1_ItemClick(int index);
    void ListView1_MouseUp(int button, int shift, int x, int y);

    // Deletes every selected row of the list, from the last one up.
    void mnuDelete_Click();
    // Search entry, then the search itself with its results window.
    void mnuFind_Click();
    void cmdSearch_Click();

    // Fills the panel with twelve texts and announces the customer shown. Without a table row
    // the panel's contact is taken to be the first table row of its name.
    void showCustomer(const QStringList& cells);
    void showCustomer(const QStringList& cells, int tableRow);
    // Fills the panel from list row `index` (leaving the lock state as it is) and announces it.
    void showListRow(int index);

    // The table row of the contact the panel shows; 0 when the panel shows none.
    int shownRow() const { return shownRow_; }
    // Empties the panel's twelve boxes; the panel then shows no contact (panelCleared).
    void clearPanel();
    // Appends a list row (name, then sub-items 1 to 11) standing for table row `tableRow`;
    // returns its index.
    int appendListRow(const QStringList& cells, int tableRow);
    // The list row that stands for table row n; 0 when none does.
    int listRowOfTableRow(int tableRow) const;

signals:
    // A customer was put into the panel: reminders first, then history follow it.
    void customerShown(const QString& trimmedName);
    // The panel was emptied (Add, Find, Cancel, after saving a new contact or deleting): it
    // shows no customer any more.
    void panelCleared();
    // A delete left no contact of that name: its history goes with it, and so do its reminders
    // unless a remaining contact (remainingNames: every other name, trimmed of blanks) has them
    // filed under the same name.
    void customerDeleted(const QString& name, const QSet<QString>& remainingNames);

private:
    QWidget* window_;
    RecordPanel* panel_;
    ListView* list_;
    QMenu* customerMenu_;
    ContactBook* book_;
    ContactEditing* editing_;
    int shownRow_ = 0;
    std::function<bool(const QString&)> beforeBulkChange_;
};

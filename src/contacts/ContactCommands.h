#pragma once

#include "contacts/ContactView.h"
#include "store/ContactStore.h"

#include <QObject>
#include <QSet>
#include <functional>

class ContactEditing;
class ContactKeyCache;
class ListView;
class QMenu;
class QWidget;
class RecordPanel;

// The customer management menu of the main window (add, modify, delete, find), which it enables,
// and the clicks on the contact list: what the list and the panel show is the view's, adding and
// modifying are the editing's.
class ContactCommands : public QObject {
    Q_OBJECT
public:
    ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu,
                    ContactStore* store);

    ContactView& view() { return *view_; }
    ContactEditing& editing() { return *editing_; }
    ContactStore& store() { return view_->store(); }
    RecordPanel& panel() { return view_->panel(); }

    // Loads the book (a read taken ahead is used) and fills the list; false (after telling the
    // user) when the program cannot go on without overwriting what it could not read.
    bool LoadContacts();
    // At exit: writes what is still due; when that fails, what could not be written is kept for
    // the next start (WriteRecovery).
    void SaveContacts();

    // After the book was put back from a backup: any editing ends, the panel is emptied and the
    // list is filled from the book again.
    bool ReloadContacts();

    // Asked before a delete or an import changes the book as a whole (what: "删除", "导入");
    // false stops the command. Without one, the command goes on.
    void setBeforeBulkChange(std::function<bool(const QString& what)> check) { beforeBulkChange_ = std::move(check); }
    bool beforeBulkChange(const QString& what) const { return !beforeBulkChange_ || beforeBulkChange_(what); }

    // The user's own area code, read at each search (numbers are compared with it).
    void setOwnAreaCode(std::function<QString()> areaCode) { ownAreaCode_ = std::move(areaCode); }
    QString ownAreaCode() const { return ownAreaCode_ ? ownAreaCode_() : QString(); }

    // Shows list row `index` in the locked panel, with its reminders and history.
    void ListView1_ItemClick(int index);
    void ListView1_MouseUp(int button, int shift, int x, int y);

    // Deletes every selected row of the list, from the last one up.
    void mnuDelete_Click();
    // Search entry, then the search itself with its results window.
    void mnuFind_Click();
    void cmdSearch_Click();

signals:
    // A delete left no contact of that name: its history goes with it, and so do its reminders
    // unless a remaining contact (remainingNames: every other name, trimmed of blanks) has them
    // filed under the same name.
    void customerDeleted(const QString& name, const QSet<QString>& remainingNames);

private:
    ContactView* view_;
    QMenu* customerMenu_;
    ContactEditing* editing_;
    std::function<bool(const QString&)> beforeBulkChange_;
    ContactKeyCache* searchKeys_;
    std::function<QString()> ownAreaCode_;
};

#pragma once

#include "store/ContactRecord.h"

#include <QObject>
#include <QStringList>

class ContactView;
class ContactStore;

// Adding, modifying and saving contacts through the record panel, and the panel's search entry.
// It owns EditMode and knows what the panel is busy with, which decides the name box's state,
// the duplicate-name warning and the buttons on the panel's top edge.
class ContactEditing : public QObject {
    Q_OBJECT
public:
    enum EditModeValue { Add = 0, Modify = 1 };
    enum class Activity { Browsing, Adding, Modifying, SearchEntry };

    ContactEditing(ContactView& view, QObject* parent);

    // Add or Modify: set by the commands of that name only, and outliving the editing it was
    // set for.
    int editMode() const { return editMode_; }
    Activity activity() const { return activity_; }

    void mnuAdd_Click();
    // The Add command's preparation; the caller identification uses it without moving the
    // focus while the window is hidden.
    void startAdding(bool takeFocus);
    void mnuModify_Click();
    void cmdSave_Click();
    void cmdCancel_Click();
    // Warns when a new contact's name is already in use.
    void FamilyName_Text_LostFocus();

    // Search entry: the panel is emptied and unlocked, Search and Cancel show.
    void mnuFind_Click();
    // The Search button ends search entry: Search, Save and Cancel are hidden, the panel locked.
    void endSearchEntry();
    // A click on a contact list row ends any addition, modification or search entry without a
    // question; after a modification the name box stays disabled until Save, Cancel, Add or Find.
    void rowClicked();

    // "此名字已经存在:" and, each after a carriage return, the twelve fields of the row as held.
    static QString duplicateWarning(const ContactStore& store, int row);
    static QString noContactToModifyMessage();
    // The sentence naming the characters that the contact file cannot hold, and what to do.
    static QString unstorableMessage(const QString& sentence);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool panelGone_ = false; // the panel is being destroyed: its boxes are asked nothing
    void saveModification();
    void saveAddition();
    void reportWriteFailure(const QString& error);
    // Another desk changed or deleted the contact being saved: the user chooses, told what changed.
    void settleConflict(int contact, const ContactRecord& typed);
    static QString notSavedMessage();
    // Tells the user, once, of characters the contact file cannot hold; true when there are any.
    bool refuseUnstorable(const ContactRecord& boxes);

    ContactView& view_;
    int editMode_ = Add;
    Activity activity_ = Activity::Browsing;
    int modifiedRow_ = 0; // the table row shown when Modify began
};

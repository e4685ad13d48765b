#include "contacts/ContactEditing.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "core/Cp936.h"
#include "core/TextUtil.h"
#include "contacts/ContactConflict.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

ContactEditing::ContactEditing(ContactView& view, QObject* parent) : QObject(parent), view_(view) {
    view_.panel().nameBox()->installEventFilter(this);
    connect(&view_.panel(), &RecordPanel::destroying, this, [this] { panelGone_ = true; });
}

QString ContactEditing::duplicateWarning(const ContactStore& store, int row) {
    QString text = QStringLiteral("此名字已经存在:");
    for (const QString& field : store.fields(row))
        text += u'\r' + field;
    return text;
}

QString ContactEditing::noContactToModifyMessage() {
    return QStringLiteral(
        "没有可修改的联系人，资料没有保存。\n请先在列表中点击要修改的联系人，再选择“修改”。");
}

void ContactEditing::mnuAdd_Click() {
    startAdding(true);
}

void ContactEditing::startAdding(bool takeFocus) {
    RecordPanel& panel = view_.panel();
    editMode_ = Add;
    activity_ = Activity::Adding;
    // Search entry ends here: the Search button would cover the Save button this needs.
    panel.cmdSearch->hide();
    panel.UnlockPanel();
    view_.clearPanel();
    panel.nameBox()->setEnabled(true);
    if (takeFocus)
        panel.nameBox()->setFocus();
}

void ContactEditing::mnuModify_Click() {
    RecordPanel& panel = view_.panel();
    editMode_ = Modify;
    // Set before the name box loses the focus by being disabled: no duplicate-name warning.
    activity_ = Activity::Modifying;
    modifiedRow_ = view_.shownRow();
    panel.cmdSearch->hide();
    panel.UnlockPanel();
    panel.nameBox()->setEnabled(false);
}

void ContactEditing::cmdSave_Click() {
    if (editMode_ == Modify)
        saveModification();
    else
        saveAddition();
}

void ContactEditing::saveModification() {
    RecordPanel& panel = view_.panel();
    ListView& list = view_.list();
    ContactStore& store = view_.store();
    const ContactRecord boxes = panel.trimmedTexts();

    if (refuseUnstorable(boxes))
        return;
    // The contact the modification began on is the one changed, even when another contact has
    // the same name; a panel that shows another one by now (or none) changes nothing.
    const int n = view_.shownRow() == modifiedRow_ ? modifiedRow_ : 0;
    if (n == 0) {
        // There is no record 0: nothing is written and the modification stays open for Cancel.
        Dialogs::instance().message(view_.window(), noContactToModifyMessage(), Dialogs::Icon::Stop);
        return;
    }

    // The name identifies the contact's history and reminders: it never changes here.
    const StoreResult written = store.modify(n, view_.shownVersion(), boxes);
    if (written.conflict) {
        settleConflict(n, boxes);
        return;
    }
    if (!written.ok && !store.holdsFailedWrites()) {
        // Nothing was changed anywhere: what was typed stays open in the panel for another try.
        Dialogs::instance().message(view_.window(), written.error + u'\n' + notSavedMessage(), Dialogs::Icon::Stop);
        return;
    }
    panel.nameBox()->setEnabled(true);
    int index = view_.listRowOfTableRow(n);
    if (index == 0 && list.selectedCount() > 0)
        index = list.currentRow();
    if (index != 0) {
        list.setRowText(index, boxes[kName]);
        for (int k = 1; k < kContactFieldCount; ++k)
            list.setSubItem(index, k, boxes[k]);
    }
    panel.LockPanel();
    activity_ = Activity::Browsing;
    if (!written.ok)
        reportWriteFailure(written.error);
}

void ContactEditing::saveAddition() {
    RecordPanel& panel = view_.panel();
    const ContactRecord boxes = panel.trimmedTexts();

    if (boxes[kName].isEmpty()) {
        Dialogs::instance().message(view_.window(), QStringLiteral("请输入该联系人的姓名"),
                                    Dialogs::Icon::None);
        return;
    }
    if (refuseUnstorable(boxes))
        return;
    // A full book keeps the panel open with what was typed.
    const ContactStore::Added added = view_.store().add(boxes);
    if (added.id == 0) {
        Dialogs::instance().message(view_.window(), added.result.error, Dialogs::Icon::Stop);
        return;
    }
    const StoreResult& written = added.result;
    view_.appendListRow(QStringList(boxes.begin(), boxes.end()), added.id);
    panel.nameBox()->setFocus();
    view_.list().ItemsUpdate();
    view_.clearPanel();
    panel.LockPanel();
    activity_ = Activity::Browsing;
    if (!written.ok)
        reportWriteFailure(written.error);
}

QString ContactEditing::notSavedMessage() {
    return QStringLiteral("您输入的资料仍在窗口中，尚未保存；待服务器恢复后请再次点击“保存”。");
}

void ContactEditing::settleConflict(ContactId contact, const ContactRecord& typed) {
    ContactStore& store = view_.store();
    // The message tells what the other desk did as the book stands now, not as this desk last heard.
    store.refresh(contact);
    if (store.version(contact) == 0) {
        const int answer = Dialogs::instance().choose(view_.window(), ContactConflict::removedMessage(),
                                                      Dialogs::Icon::Stop, ContactConflict::removedButtons());
        if (answer == ContactConflict::SaveAsNew) {
            editMode_ = Add;
            view_.panel().nameBox()->setEnabled(true);
            saveAddition();
        } else if (answer == ContactConflict::DropTyped) {
            cmdCancel_Click();
        }
        return;
    }
    const ContactRecord now = store.fields(contact);
    const int answer =
        Dialogs::instance().choose(view_.window(), ContactConflict::changedMessage(view_.shownFields(), now, typed),
                                   Dialogs::Icon::Stop, ContactConflict::changedButtons());
    if (answer == ContactConflict::ShowCurrent) {
        cmdCancel_Click();
        view_.showCustomer(store.listRow(contact), contact);
    } else if (answer == ContactConflict::KeepTyped) {
        const ContactRecord boxes = ContactConflict::merged(view_.shownFields(), now, typed);
        view_.panel().setTexts(QStringList(boxes.begin(), boxes.end()));
        view_.rebase();
    }
}

bool ContactEditing::refuseUnstorable(const ContactRecord& boxes) {
    QList<Cp936::Box> named;
    for (int k = 0; k < kContactFieldCount; ++k)
        named.append({view_.panel().boxName(k), boxes[k]});
    const QString sentence = Cp936::unencodableInBoxes(named);
    if (sentence.isEmpty())
        return false;
    // Stored as "?", such a name would lose its history and reminders and could merge with
    // another customer's: the user corrects the boxes, which stay open.
    Dialogs::instance().message(view_.window(), unstorableMessage(sentence), Dialogs::Icon::Stop);
    return true;
}

QString ContactEditing::unstorableMessage(const QString& sentence) {
    return sentence + QStringLiteral("\n请修改这些字符后再保存，本次输入的资料尚未保存。");
}

void ContactEditing::reportWriteFailure(const QString& error) {
    Dialogs::instance().message(
        view_.window(),
        error + QStringLiteral("\n联系人资料已保留在程序中，退出时将再次尝试写入该文件。"),
        Dialogs::Icon::Stop);
}

void ContactEditing::cmdCancel_Click() {
    RecordPanel& panel = view_.panel();
    panel.LockPanel();
    panel.nameBox()->setEnabled(true);
    view_.clearPanel();
    panel.cmdSave->hide();
    panel.cmdCancel->hide();
    panel.cmdSearch->hide();
    activity_ = Activity::Browsing;
}

void ContactEditing::FamilyName_Text_LostFocus() {
    if (activity_ != Activity::Adding)
        return;
    const ContactStore& store = view_.store();
    const int n = store.firstNamed(view_.panel().shownName());
    if (n != 0)
        Dialogs::instance().message(view_.window(), duplicateWarning(store, n), Dialogs::Icon::Stop);
}

void ContactEditing::mnuFind_Click() {
    RecordPanel& panel = view_.panel();
    activity_ = Activity::SearchEntry;
    view_.clearPanel();
    panel.nameBox()->setEnabled(true);
    panel.nameBox()->setFocus();
    panel.cmdSearch->show();
    panel.cmdCancel->show();
    panel.UnlockPanel();
}

void ContactEditing::endSearchEntry() {
    RecordPanel& panel = view_.panel();
    panel.cmdSearch->hide();
    panel.cmdSave->hide();
    panel.cmdCancel->hide();
    panel.LockPanel();
    activity_ = Activity::Browsing;
}

void ContactEditing::rowClicked() {
    view_.panel().cmdSearch->hide();
    activity_ = Activity::Browsing;
}

bool ContactEditing::eventFilter(QObject* watched, QEvent* event) {
    if (!panelGone_ && event->type() == QEvent::FocusOut && watched == view_.panel().nameBox()) {
        // Only a move to another control of the window counts; switching windows or opening a
        // menu leaves the box where it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason)
            FamilyName_Text_LostFocus();
    }
    return QObject::eventFilter(watched, event);
}

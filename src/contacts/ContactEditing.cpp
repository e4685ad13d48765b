#include "contacts/ContactEditing.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "core/Cp936.h"
#include "core/TextUtil.h"
#include "contacts/ContactCommands.h"
#include "contacts/RecordPanel.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

ContactEditing::ContactEditing(ContactCommands* commands) : QObject(commands), commands_(commands) {
    commands_->panel().nameBox()->installEventFilter(this);
    connect(&commands_->panel(), &RecordPanel::destroying, this, [this] { panelGone_ = true; });
}

QString ContactEditing::duplicateWarning(const ContactTable& table, int row) {
    QString text = QStringLiteral("此名字已经存在:");
    for (int k = 0; k < kContactFieldCount; ++k)
        text += u'\r' + table.field(row, k);
    return text;
}

QString ContactEditing::tableFullMessage() {
    return QStringLiteral("客户资料已达 %1 条的上限，无法再增加联系人，本次输入的资料没有保存。\n"
                          "本次运行中删除的联系人也占用名额，重新启动程序后才会释放。")
        .arg(ContactTable::kCapacity);
}

QString ContactEditing::noContactToModifyMessage() {
    return QStringLiteral(
        "没有可修改的联系人，资料没有保存。\n请先在列表中点击要修改的联系人，再选择“修改”。");
}

void ContactEditing::mnuAdd_Click() {
    startAdding(true);
}

void ContactEditing::startAdding(bool takeFocus) {
    RecordPanel& panel = commands_->panel();
    editMode_ = Add;
    activity_ = Activity::Adding;
    // Search entry ends here: the Search button would cover the Save button this needs.
    panel.cmdSearch->hide();
    panel.UnlockPanel();
    commands_->clearPanel();
    panel.nameBox()->setEnabled(true);
    if (takeFocus)
        panel.nameBox()->setFocus();
}

void ContactEditing::mnuModify_Click() {
    RecordPanel& panel = commands_->panel();
    editMode_ = Modify;
    // Set before the name box loses the focus by being disabled: no duplicate-name warning.
    activity_ = Activity::Modifying;
    modifiedRow_ = commands_->shownRow();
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
    RecordPanel& panel = commands_->panel();
    ListView& list = commands_->list();
    ContactBook& book = commands_->book();
    ContactTable& table = book.table();
    const ContactRecord boxes = panel.trimmedTexts();

    if (refuseUnstorable(boxes))
        return;
    // The contact the modification began on is the one changed, even when another contact has
    // the same name; a panel that shows another one by now (or none) changes nothing.
    const int n = commands_->shownRow() == modifiedRow_ ? modifiedRow_ : 0;
    if (n == 0) {
        // There is no record 0: nothing is written and the modification stays open for Cancel.
        Dialogs::instance().message(commands_->window(), noContactToModifyMessage(), Dialogs::Icon::Stop);
        return;
    }

    panel.nameBox()->setEnabled(true);
    int index = commands_->listRowOfTableRow(n);
    if (index == 0 && list.selectedCount() > 0)
        index = list.currentRow();
    if (index != 0) {
        list.setRowText(index, boxes[kName]);
        for (int k = 1; k < kContactFieldCount; ++k)
            list.setSubItem(index, k, boxes[k]);
    }
    // The name identifies the contact's history and reminders: it never changes here.
    for (int k = 1; k < kContactFieldCount; ++k)
        table.setField(n, k, boxes[k]);
    const ContactBook::WriteResult written = book.WriteRow(n);
    panel.LockPanel();
    activity_ = Activity::Browsing;
    if (!written.ok)
        reportWriteFailure(written.error);
}

void ContactEditing::saveAddition() {
    RecordPanel& panel = commands_->panel();
    ContactBook& book = commands_->book();
    const ContactRecord boxes = panel.trimmedTexts();

    if (boxes[kName].isEmpty()) {
        Dialogs::instance().message(commands_->window(), QStringLiteral("请输入该联系人的姓名"),
                                    Dialogs::Icon::None);
        return;
    }
    if (refuseUnstorable(boxes))
        return;
    // A full table keeps the panel open with what was typed.
    if (!book.AppendContactRow(boxes)) {
        Dialogs::instance().message(commands_->window(), tableFullMessage(), Dialogs::Icon::Stop);
        return;
    }
    const int n = book.table().count();
    commands_->appendListRow(QStringList(boxes.begin(), boxes.end()), n);
    panel.nameBox()->setFocus();
    commands_->list().ItemsUpdate();
    const ContactBook::WriteResult written = book.WriteRow(n);
    commands_->clearPanel();
    panel.LockPanel();
    activity_ = Activity::Browsing;
    if (!written.ok)
        reportWriteFailure(written.error);
}

bool ContactEditing::refuseUnstorable(const ContactRecord& boxes) {
    QList<Cp936::Box> named;
    for (int k = 0; k < kContactFieldCount; ++k)
        named.append({commands_->panel().boxName(k), boxes[k]});
    const QString sentence = Cp936::unencodableInBoxes(named);
    if (sentence.isEmpty())
        return false;
    // Stored as "?", such a name would lose its history and reminders and could merge with
    // another customer's: the user corrects the boxes, which stay open.
    Dialogs::instance().message(commands_->window(), unstorableMessage(sentence), Dialogs::Icon::Stop);
    return true;
}

QString ContactEditing::unstorableMessage(const QString& sentence) {
    return sentence + QStringLiteral("\n请修改这些字符后再保存，本次输入的资料尚未保存。");
}

void ContactEditing::reportWriteFailure(const QString& error) {
    Dialogs::instance().message(
        commands_->window(),
        error + QStringLiteral("\n联系人资料已保留在程序中，退出时将再次尝试写入该文件。"),
        Dialogs::Icon::Stop);
}

void ContactEditing::cmdCancel_Click() {
    RecordPanel& panel = commands_->panel();
    panel.LockPanel();
    panel.nameBox()->setEnabled(true);
    commands_->clearPanel();
    panel.cmdSave->hide();
    panel.cmdCancel->hide();
    panel.cmdSearch->hide();
    activity_ = Activity::Browsing;
}

void ContactEditing::FamilyName_Text_LostFocus() {
    if (activity_ != Activity::Adding)
        return;
    const ContactTable& table = commands_->book().table();
    const int n = table.FindContactRow(commands_->panel().shownName());
    if (n != 0)
        Dialogs::instance().message(commands_->window(), duplicateWarning(table, n), Dialogs::Icon::Stop);
}

void ContactEditing::mnuFind_Click() {
    RecordPanel& panel = commands_->panel();
    activity_ = Activity::SearchEntry;
    commands_->clearPanel();
    panel.nameBox()->setEnabled(true);
    panel.nameBox()->setFocus();
    panel.cmdSearch->show();
    panel.cmdCancel->show();
    panel.UnlockPanel();
}

void ContactEditing::endSearchEntry() {
    RecordPanel& panel = commands_->panel();
    panel.cmdSearch->hide();
    panel.cmdSave->hide();
    panel.cmdCancel->hide();
    panel.LockPanel();
    activity_ = Activity::Browsing;
}

void ContactEditing::rowClicked() {
    commands_->panel().cmdSearch->hide();
    activity_ = Activity::Browsing;
}

bool ContactEditing::eventFilter(QObject* watched, QEvent* event) {
    if (!panelGone_ && event->type() == QEvent::FocusOut && watched == commands_->panel().nameBox()) {
        // Only a move to another control of the window counts; switching windows or opening a
        // menu leaves the box where it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason)
            FamilyName_Text_LostFocus();
    }
    return QObject::eventFilter(watched, event);
}

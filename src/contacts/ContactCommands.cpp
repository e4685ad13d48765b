#include "contacts/ContactCommands.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "gui/WriteRecovery.h"
#include "core/TextUtil.h"
#include "contacts/ContactEditing.h"
#include "contacts/FindContacts.h"
#include "contacts/FrmSearch.h"
#include "contacts/RecordPanel.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

ContactCommands::ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu,
                                 ContactBook* book)
    : QObject(window), window_(window), panel_(panel), list_(list), customerMenu_(customerMenu), book_(book),
      editing_(new ContactEditing(this)) {
    connect(list_, &ListView::ItemClick, this, &ContactCommands::ListView1_ItemClick);
    connect(list_, &ListView::MouseUp, this, &ContactCommands::ListView1_MouseUp);
    connect(panel_->cmdSave, &QPushButton::clicked, editing_, &ContactEditing::cmdSave_Click);
    connect(panel_->cmdCancel, &QPushButton::clicked, editing_, &ContactEditing::cmdCancel_Click);
    connect(panel_->cmdSearch, &QPushButton::clicked, this, &ContactCommands::cmdSearch_Click);

    const auto attach = [this](const char* name, auto* receiver, auto handler) {
        if (auto* action = customerMenu_->findChild<QAction*>(QString::fromLatin1(name))) {
            connect(action, &QAction::triggered, receiver, handler);
            action->setEnabled(true);
        }
    };
    attach("mnuAdd", editing_, &ContactEditing::mnuAdd_Click);
    attach("mnuModify", editing_, &ContactEditing::mnuModify_Click);
    attach("mnuDelete", this, &ContactCommands::mnuDelete_Click);
    attach("mnuFind", this, &ContactCommands::mnuFind_Click);
}

void ContactCommands::AddContactColumns() {
    for (int k = 0; k < kContactFieldCount; ++k)
        list_->addColumn(contactCaption(k), kContactFields[k].columnTwips);
}

bool ContactCommands::LoadContacts(std::optional<ContactBook::FileRead> early) {
    const ContactBook::LoadResult result = early ? book_->LoadContacts(std::move(*early)) : book_->LoadContacts();
    if (!result.ok) {
        Dialogs::instance().message(window_, result.error, Dialogs::Icon::Stop);
        return false;
    }
    // The rows are decoded as they are drawn: the window shows as fast with thousands of contacts.
    list_->addPendingRows(book_->table().listedRows(),
                          [book = book_](int tableRow) { return book->listRow(tableRow); });
    if (result.droppedRecords > 0)
        Dialogs::instance().message(
            window_,
            QStringLiteral("客户资料文件 %1 中的记录超过 %2 条，只显示了前 %2 条。\n其余 %3 "
                           "条记录仍保存在文件中，本次运行不会改写该文件，也不能删除或导入联系人。")
                .arg(QDir::toNativeSeparators(book_->path()))
                .arg(ContactTable::kCapacity)
                .arg(result.droppedRecords),
            Dialogs::Icon::Information);
    return true;
}

bool ContactCommands::ReloadContacts() {
    editing_->cmdCancel_Click();
    list_->clearRows();
    book_->clearModified();
    if (!LoadContacts())
        return false;
    list_->ItemsUpdate();
    return true;
}

void ContactCommands::SaveContacts() {
    const ContactBook::WriteResult result = book_->SaveContacts(list_->rowCount());
    if (!result.ok)
        WriteRecovery::failedAtExit(window_, book_->path(), book_->fileBytes(), result.error);
}

void ContactCommands::showCustomer(const QStringList& cells) {
    panel_->setTexts(cells);
    shownRow_ = book_->table().FindContactRow(panel_->shownName());
    emit customerShown(panel_->shownName());
}

void ContactCommands::showCustomer(const QStringList& cells, int tableRow) {
    panel_->setTexts(cells);
    shownRow_ = tableRow;
    emit customerShown(panel_->shownName());
}

void ContactCommands::showListRow(int index) {
    // A row listed without its table row stands for the first table row of its name.
    const int tag = list_->rowTag(index);
    if (tag == 0)
        showCustomer(list_->rowCells(index));
    else
        showCustomer(list_->rowCells(index), tag);
}

void ContactCommands::clearPanel() {
    panel_->ClearPanel();
    shownRow_ = 0;
    // Lists left showing the previous customer would let their commands rewrite the wrong file.
    emit panelCleared();
}

int ContactCommands::appendListRow(const QStringList& cells, int tableRow) {
    const int index = list_->addRow(cells.value(kName));
    for (int k = 1; k < kContactFieldCount; ++k)
        list_->setSubItem(index, k, cells.value(k));
    list_->setRowTag(index, tableRow);
    return index;
}

int ContactCommands::listRowOfTableRow(int tableRow) const {
    if (tableRow == 0)
        return 0;
    for (int i = 1; i <= list_->rowCount(); ++i)
        if (list_->rowTag(i) == tableRow)
            return i;
    return 0;
}

void ContactCommands::ListView1_ItemClick(int index) {
    panel_->LockPanel();
    editing_->rowClicked();
    showListRow(index);
}

void ContactCommands::ListView1_MouseUp(int button, int, int x, int y) {
    if (button == 2)
        customerMenu_->popup(list_->viewport()->mapToGlobal(QPoint(x, y)));
}

void ContactCommands::mnuDelete_Click() {
    int remaining = list_->selectedCount();
    if (remaining == 0)
        return;
    if (book_->overCapacity()) {
        Dialogs::instance().message(window_, book_->readOnlyMessage(), Dialogs::Icon::Stop);
        return;
    }
    if (!beforeBulkChange(QStringLiteral("删除")))
        return;
    ContactTable& table = book_->table();
    QStringList deleted;
    QSet<QString> seen;
    // From the last row up, so the rows still to visit keep their indexes.
    for (int i = list_->rowCount(); i >= 1 && remaining > 0; --i) {
        if (!list_->isRowSelected(i))
            continue;
        const QString name = TextUtil::TrimTrailing(list_->rowText(i));
        int n = list_->rowTag(i);
        if (n == 0)
            n = table.FindContactRow(name);
        if (!seen.contains(name)) {
            seen.insert(name);
            deleted.append(name);
        }
        list_->removeRow(i);
        if (n != 0)
            table.MarkContactDeleted(n);
        --remaining;
    }
    // Contacts that share a name share its history and reminders: they go only with the last
    // contact of that name.
    QSet<QString> remainingNames;
    for (const int row : table.listedRows())
        remainingNames.insert(TextUtil::TrimBlanks(table.name(row)));
    for (const QString& name : std::as_const(deleted))
        if (!remainingNames.contains(TextUtil::TrimBlanks(name)))
            emit customerDeleted(name, remainingNames);
    book_->setModified();
    clearPanel();
    RewriteContacts();
}

void ContactCommands::RewriteContacts() {
    const ContactBook::WriteResult result = book_->RewriteContacts();
    if (!result.ok)
        Dialogs::instance().message(window_, result.error, Dialogs::Icon::Stop);
}

void ContactCommands::mnuFind_Click() {
    editing_->mnuFind_Click();
}

void ContactCommands::cmdSearch_Click() {
    editing_->endSearchEntry();
    QList<QStringList> rows;
    rows.reserve(list_->rowCount());
    for (int i = 1; i <= list_->rowCount(); ++i)
        rows.append(list_->rowCells(i));
    const ContactSearchResult found = FindContacts(panel_->texts(), rows);
    switch (found.outcome) {
    case ContactSearchResult::Outcome::NoCriteria:
        Dialogs::instance().message(window_, QStringLiteral("请输入要查找的某些信息"), Dialogs::Icon::None);
        return;
    case ContactSearchResult::Outcome::NoMatch:
        Dialogs::instance().message(window_, QStringLiteral("没有找到记录"), Dialogs::Icon::Stop);
        return;
    case ContactSearchResult::Outcome::Matches:
        break;
    }
    QList<int> tags;
    tags.reserve(found.positions.size());
    for (int position : found.positions)
        tags.append(list_->rowTag(position + 1));
    FrmSearch results(window_);
    results.Form_Load();
    results.addResults(found.rows, tags);
    connect(&results, &FrmSearch::resultClicked, this,
            qOverload<const QStringList&, int>(&ContactCommands::showCustomer));
    results.exec();
}

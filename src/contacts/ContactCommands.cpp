#include "contacts/ContactCommands.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "gui/WriteRecovery.h"
#include "core/TextUtil.h"
#include "contacts/ContactEditing.h"
#include "contacts/ContactView.h"
#include "contacts/FindContacts.h"
#include "contacts/FrmSearch.h"
#include "contacts/RecordPanel.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

ContactCommands::ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu,
                                 ContactStore* store)
    : QObject(window), view_(new ContactView(window, panel, list, store, this)), panel_(panel), list_(list),
      customerMenu_(customerMenu), store_(store), editing_(new ContactEditing(*view_, this)) {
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

bool ContactCommands::LoadContacts() {
    return view_->fillList(store_->load());
}

bool ContactCommands::ReloadContacts() {
    editing_->cmdCancel_Click();
    list_->clearRows();
    if (!view_->fillList(store_->reload()))
        return false;
    list_->ItemsUpdate();
    return true;
}

void ContactCommands::SaveContacts() {
    const StoreResult result = store_->saveAtExit();
    if (result.ok)
        return;
    if (const std::optional<ContactStore::Unsaved> unsaved = store_->unsaved())
        WriteRecovery::failedAtExit(view_->window(), unsaved->name, unsaved->bytes, result.error);
    else
        Dialogs::instance().message(view_->window(), result.error, Dialogs::Icon::Stop);
}

void ContactCommands::ListView1_ItemClick(int index) {
    panel_->LockPanel();
    editing_->rowClicked();
    view_->showListRow(index);
}

void ContactCommands::ListView1_MouseUp(int button, int, int x, int y) {
    if (button == 2)
        customerMenu_->popup(list_->viewport()->mapToGlobal(QPoint(x, y)));
}

void ContactCommands::mnuDelete_Click() {
    int remaining = list_->selectedCount();
    if (remaining == 0)
        return;
    if (const QString refusal = store_->wholeBookChangeRefusal(); !refusal.isEmpty()) {
        Dialogs::instance().message(view_->window(), refusal, Dialogs::Icon::Stop);
        return;
    }
    if (!beforeBulkChange(QStringLiteral("删除")))
        return;
    QList<ContactId> ids;
    // From the last row up, so the rows still to visit keep their indexes.
    for (int i = list_->rowCount(); i >= 1 && remaining > 0; --i) {
        if (!list_->isRowSelected(i))
            continue;
        int id = list_->rowTag(i);
        if (id == 0)
            id = store_->firstNamed(TextUtil::TrimTrailing(list_->rowText(i)));
        list_->removeRow(i);
        if (id != 0)
            ids.append(id);
        --remaining;
    }
    const ContactStore::Removed removed = store_->remove(ids);
    // Contacts that share a name share its history and reminders: they go only with the last
    // contact of that name.
    for (const QString& name : removed.namesGone)
        emit customerDeleted(name, removed.remainingNames);
    view_->clearPanel();
    if (!removed.result.ok)
        Dialogs::instance().message(view_->window(), removed.result.error, Dialogs::Icon::Stop);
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
        Dialogs::instance().message(view_->window(), QStringLiteral("请输入要查找的某些信息"), Dialogs::Icon::None);
        return;
    case ContactSearchResult::Outcome::NoMatch:
        Dialogs::instance().message(view_->window(), QStringLiteral("没有找到记录"), Dialogs::Icon::Stop);
        return;
    case ContactSearchResult::Outcome::Matches:
        break;
    }
    QList<int> tags;
    tags.reserve(found.positions.size());
    for (int position : found.positions)
        tags.append(list_->rowTag(position + 1));
    FrmSearch results(view_->window());
    results.Form_Load();
    results.addResults(found.rows, tags);
    connect(&results, &FrmSearch::resultClicked, view_,
            qOverload<const QStringList&, ContactId>(&ContactView::showCustomer));
    results.exec();
}

/*
 * Connects the customer list, the record panel and the customer menu to the handlers that load,
 * show, search, delete and save contacts. view_ ties window, panel, list and store together, while
 * adding, changing and cancelling are passed on to editing_. A list row carries its contact's id
 * as a tag, 0 meaning none, and that tag is how deleting and searching get from a row to the
 * stored contact. List rows count from 1, search positions from 0.
 */
#include "contacts/ContactCommands.h"

#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "gui/WriteRecovery.h"
#include "core/TextUtil.h"
#include "contacts/ContactEditing.h"
#include "contacts/ContactView.h"
#include "contacts/FindContacts.h"
#include "contacts/FrmSearch.h"
#include "search/ContactKeyCache.h"
#include "contacts/RecordPanel.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

// editing_ is built from *view_, so view_ has to be declared before it in the class: members are
// initialised in declaration order, whatever the order written here.
ContactCommands::ContactCommands(QWidget* window, RecordPanel* panel, ListView* list, QMenu* customerMenu,
                                 ContactStore* store)
    : QObject(window), view_(new ContactView(window, panel, list, store, this)), customerMenu_(customerMenu),
      editing_(new ContactEditing(*view_, this)), searchKeys_(new ContactKeyCache(store, this)) {
    connect(&view_->list(), &ListView::ItemClick, this, &ContactCommands::ListView1_ItemClick);
    connect(&view_->list(), &ListView::MouseUp, this, &ContactCommands::ListView1_MouseUp);
    connect(view_->panel().cmdSave, &QPushButton::clicked, editing_, &ContactEditing::cmdSave_Click);
    connect(view_->panel().cmdCancel, &QPushButton::clicked, editing_, &ContactEditing::cmdCancel_Click);
    connect(view_->panel().cmdSearch, &QPushButton::clicked, this, &ContactCommands::cmdSearch_Click);

    // Finds the action by its object name and enables it once its handler is connected. A name the
    // menu does not have is passed over without a message, so renaming an action there leaves it
    // unconnected.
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
    return view_->fillList(view_->store().load());
}

bool ContactCommands::ReloadContacts() {
    // An entry under way is cancelled while the old rows are still in the list.
    editing_->cmdCancel_Click();
    view_->list().clearRows();
    if (!view_->fillList(view_->store().reload()))
        return false;
    view_->list().ItemsUpdate();
    return true;
}

void ContactCommands::SaveContacts() {
    const StoreResult result = view_->store().saveAtExit();
    if (result.ok)
        return;
    // When the store still holds bytes it could not write, they go to the recovery step with their
    // name; otherwise there is just the error to show.
    if (const std::optional<ContactStore::Unsaved> unsaved = view_->store().unsaved())
        WriteRecovery::failedAtExit(view_->window(), unsaved->name, unsaved->bytes, result.error);
    else
        Dialogs::instance().message(view_->window(), result.error, Dialogs::Icon::Stop);
}

void ContactCommands::ListView1_ItemClick(int index) {
    view_->panel().LockPanel();
    editing_->rowClicked();
    view_->showListRow(index);
}

void ContactCommands::ListView1_MouseUp(int button, int, int x, int y) {
    // x and y are relative to the list's viewport, while popup() wants screen coordinates.
    if (button == 2)
        customerMenu_->popup(view_->list().viewport()->mapToGlobal(QPoint(x, y)));
}

void ContactCommands::mnuDelete_Click() {
    // Counts down with each removed row, so the walk stops at the last selected one instead of
    // visiting the whole list.
    int remaining = view_->list().selectedCount();
    if (remaining == 0)
        return;
    if (const QString refusal = view_->store().wholeBookChangeRefusal(); !refusal.isEmpty()) {
        Dialogs::instance().message(view_->window(), refusal, Dialogs::Icon::Stop);
        return;
    }
    // A false answer ends the deletion before a row or a contact has been touched.
    if (!beforeBulkChange(QStringLiteral("删除")))
        return;
    QList<ContactId> ids;
    // From the last row up, so the rows still to visit keep their indexes.
    for (int i = view_->list().rowCount(); i >= 1 && remaining > 0; --i) {
        if (!view_->list().isRowSelected(i))
            continue;
        int id = view_->list().rowTag(i);
        // A row without a tag is matched by its name, trailing blanks cut. The name must be read
        // before removeRow; if no contact is found the id stays 0 and just the row goes.
        if (id == 0)
            id = view_->store().firstNamed(TextUtil::TrimTrailing(view_->list().rowText(i)));
        view_->list().removeRow(i);
        if (id != 0)
            ids.append(id);
        --remaining;
    }
    const ContactStore::Removed removed = view_->store().remove(ids);
    // Contacts that share a name share its history and reminders: they go only with the last
    // contact of that name.
    for (const QString& name : removed.namesGone)
        emit customerDeleted(name, removed.remainingNames);
    // Done whatever the store answered, as the rows have already left the list.
    view_->clearPanel();
    if (!removed.result.ok)
        Dialogs::instance().message(view_->window(), removed.result.error, Dialogs::Icon::Stop);
}

void ContactCommands::mnuFind_Click() {
    editing_->mnuFind_Click();
}

void ContactCommands::cmdSearch_Click() {
    editing_->endSearchEntry();
    ListView& list = view_->list();
    // Set before the first keys are fetched; the untagged rows and FindContacts get the same code,
    // so both sides of a number comparison follow one rule.
    searchKeys_->setOwnAreaCode(ownAreaCode());
    QList<const ContactKeys*> rows;
    std::vector<ContactKeys> untagged; // rows without a contact behind them (none in a loaded book)
    // Must stay: rows keeps pointers into this vector, and growing it would move the elements and
    // leave those pointers dangling. Each row adds at most one element, so rowCount() is enough.
    untagged.reserve(static_cast<std::size_t>(list.rowCount()));
    rows.reserve(list.rowCount());
    for (int i = 1; i <= list.rowCount(); ++i) {
        const ContactId id = list.rowTag(i);
        // Passed as a function, so a row's cells need not be fetched unless the cache calls for
        // them.
        const auto cells = [&list, i] { return list.rowCells(i); };
        rows.append(id != 0 ? &searchKeys_->keys(id, cells)
                            : &untagged.emplace_back(cells(), searchKeys_->ownAreaCode()));
    }
    const ContactSearchResult found = FindContacts(view_->panel().texts(), rows, searchKeys_->ownAreaCode());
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
    // Position 0 is list row 1. The tags keep the order of found.rows, so each result row stays
    // paired with its contact's id.
    for (int position : found.positions)
        tags.append(view_->list().rowTag(position + 1));
    FrmSearch results(view_->window());
    results.Form_Load();
    results.addResults(found.rows, tags);
    // Connected before exec(), which returns only when the result window closes; a click made
    // meanwhile shows that customer through view_.
    connect(&results, &FrmSearch::resultClicked, view_,
            qOverload<const QStringList&, ContactId>(&ContactView::showCustomer));
    results.exec();
}

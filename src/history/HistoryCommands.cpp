#include "history/HistoryCommands.h"

#include "gui/Dialogs.h"
#include "gui/ListBoxes.h"
#include "core/Cp936.h"
#include "core/TextUtil.h"
#include "contacts/RecordPanel.h"

#include <QAction>
#include <algorithm>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

HistoryCommands::HistoryCommands(QWidget* window, const RecordPanel* panel, const Controls& controls,
                                 HistoryStore& store)
    : QObject(window), window_(window), panel_(panel), store_(store), list_(controls.lstHistory),
      memo_(controls.txtMemo), add_(controls.cmdAddHistory), menu_(controls.mnuSubMenu) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The right button belongs to mnuSubMenu; no other context menu may open beside it.
    list_->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(add_, &QPushButton::clicked, this, &HistoryCommands::cmdAddHistory_Click);
    connect(controls.mnuSModify, &QAction::triggered, this, &HistoryCommands::mnuSModify_Click);
    connect(controls.mnuSDelete, &QAction::triggered, this, &HistoryCommands::mnuSDelete_Click);
    controls.mnuSModify->setEnabled(true);
    controls.mnuSDelete->setEnabled(true);
    memo_->installEventFilter(this);
    listViewport_ = list_->viewport();
    listViewport_->installEventFilter(this);
    connect(&store_, &HistoryStore::historyChanged, this, [this](const QString& name, bool ours) {
        if (ours || !listedName_ || !(name.isEmpty() || name == *listedName_))
            return;
        // Another desk's entry: the list is read again, quietly; one that cannot be read stays.
        const HistoryStore::Entries result = store_.historyOf(*listedName_);
        if (!result.ok)
            return;
        const int row = list_->currentRow();
        while (list_->count() > 0)
            delete list_->takeItem(list_->count() - 1);
        list_->addItems(result.entries);
        list_->setCurrentRow(std::min(row, list_->count() - 1));
    });
}

void HistoryCommands::report(const QString& error) {
    Dialogs::instance().message(window_, error, Dialogs::Icon::Stop);
}

void HistoryCommands::ClearHistory() {
    for (int i = list_->count() - 1; i >= 0; --i)
        delete list_->takeItem(i);
    listedName_.reset();
}

void HistoryCommands::LoadHistory(const QString& trimmedName) {
    ClearHistory();
    const HistoryStore::Entries result = store_.historyOf(trimmedName);
    if (!result.ok) {
        report(result.error);
        return;
    }
    list_->addItems(result.entries);
    listedName_ = trimmedName;
}

void HistoryCommands::RemoveHistoryFile(const QString& name) {
    const StoreResult result = store_.removeCustomer(name);
    if (!result.ok)
        report(result.error);
}

bool HistoryCommands::AppendHistory(const QString& trimmedName, const QString& entry) {
    const StoreResult result = store_.addEntry(trimmedName, entry);
    if (!result.ok)
        report(result.error);
    return result.ok;
}

void HistoryCommands::cmdAddHistory_Click() {
    const QString name = panel_->shownName();
    const QString memo = memo_->text();
    if (name.isEmpty() || memo.isEmpty()) {
        Dialogs::instance().message(window_, QStringLiteral("请输入历史描述或选择对应的客户记录"),
                                    Dialogs::Icon::Stop);
        return;
    }
    // The history file holds code page 936 and is named after the stored name: a character
    // either cannot hold would be lost, or would put the entry under a name no contact has.
    if (const QString sentence =
            Cp936::unencodableInBoxes({{panel_->boxName(kName), name}, {QStringLiteral("历史描述"), memo}});
        !sentence.isEmpty()) {
        Dialogs::instance().message(window_, unstorableMessage(sentence), Dialogs::Icon::Stop);
        return;
    }
    const QString entry = HistoryStore::makeEntry(QDate::currentDate(), memo);
    // The entry joins the entries of the file it goes to (a name typed for a new contact has
    // none on screen yet).
    if (listedName_ != name) {
        LoadHistory(name);
        if (listedName_ != name)
            return;
    }
    // The memo stays in its box when the file cannot take it, so nothing typed is lost.
    if (!AppendHistory(name, entry))
        return;
    list_->addItem(entry);
    memo_->clear();
    memo_->setFocus();
}

QString HistoryCommands::unstorableMessage(const QString& sentence) {
    return sentence + QStringLiteral("\n请修改这些字符后再保存，该历史记录尚未保存。");
}

void HistoryCommands::lstHistory_DblClick() {
    const int index = SelectedIndex(list_);
    Dialogs::instance().message(window_, index >= 0 ? list_->item(index)->text() : QString(),
                                Dialogs::Icon::Information, QStringLiteral("历史纪录"));
}

void HistoryCommands::lstHistory_MouseDown(int button, QPoint position) {
    if (button == 2)
        menu_->popup(list_->viewport()->mapToGlobal(position));
}

void HistoryCommands::mnuSModify_Click() {
    const int index = listedName_ ? SelectedIndex(list_) : -1;
    if (index < 0) {
        Dialogs::instance().message(window_, QStringLiteral("请选择有效记录"), Dialogs::Icon::Stop);
        return;
    }
    QListWidgetItem* item = list_->item(index);
    const QString was = item->text();
    QString proposed = was;
    QString now = was;
    for (;;) {
        const std::optional<QString> answer = Dialogs::instance().input(
            window_, QStringLiteral("请输入更改内容"), QStringLiteral("更改历史明细"), proposed);
        const QString text = TextUtil::TrimBlanks(answer.value_or(QString()));
        if (text.isEmpty())
            break;
        // The box comes back with the answer, so the user corrects only the named characters.
        if (const QString sentence = Cp936::unencodableInBoxes({{QStringLiteral("更改内容"), text}});
            !sentence.isEmpty()) {
            Dialogs::instance().message(window_, unstorableMessage(sentence), Dialogs::Icon::Stop);
            proposed = text;
            continue;
        }
        now = text;
        break;
    }
    // The entries on screen are the listed customer's, whatever the panel holds by now. An
    // answer left empty writes the entry back as it was.
    const StoreResult result = store_.modifyEntry(*listedName_, index, was, now);
    if (!result.ok) {
        report(result.error);
        return;
    }
    item->setText(now);
}

void HistoryCommands::mnuSDelete_Click() {
    const int index = listedName_ ? SelectedIndex(list_) : -1;
    if (index < 0) {
        Dialogs::instance().message(window_, QStringLiteral("请选择将要删除的记录"), Dialogs::Icon::Stop);
        return;
    }
    const StoreResult result = store_.deleteEntry(*listedName_, index, list_->item(index)->text());
    if (!result.ok) {
        report(result.error);
        return;
    }
    delete list_->takeItem(index);
}

bool HistoryCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            add_->click();
            return true;
        }
    } else if (watched == listViewport_) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // The right button only opens the menu: the commands act on the entry selected before.
                lstHistory_MouseDown(2, mouse->position().toPoint());
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                lstHistory_DblClick();
        }
    }
    return QObject::eventFilter(watched, event);
}

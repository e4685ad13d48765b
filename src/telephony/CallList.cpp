/*
 * Keeps a list widget and the day's call log in step, and serves the list's menu, clicks and tool
 * tips. OpenCallLog replays the stored entries and then opens the log; after that AppendCallEntry
 * adds each entry to the list first and to the log second. Everything that needs a number takes it
 * back out of the row's text with entryNumber, so the layout of an entry is shared by replay,
 * append, dial back and tips. Dialling and showing a caller are left to the receivers of the
 * signals.
 */
#include "telephony/CallList.h"

#include "gui/DesktopOpen.h"
#include "gui/Dialogs.h"
#include "core/TextUtil.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QUrl>

namespace {

// An entry is one line of the log: nothing in it may end the line early.
QString oneLine(const QString& text) {
    // Unprintable characters are dropped, not replaced by a blank: "L-123" followed by CR LF
    // becomes "L-123". Blanks count as printable and stay.
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.isPrint())
            out.append(c);
    return out;
}

} // namespace

CallList::CallList(QListWidget* lstStatus, CallLogStore& log, const QString& logFolder, QObject* parent)
    : QObject(parent), lstStatus_(lstStatus), logFolder_(logFolder), log_(log),
      mnuCallList_(new QMenu(lstStatus)), ownMenu_(mnuCallList_) {
    mnuCallList_->setObjectName(QStringLiteral("mnuCallList"));
    mnuCallList_->setTitle(QStringLiteral("CallList"));
    QAction* dialBack = mnuCallList_->addAction(QStringLiteral("回拨"), this, &CallList::mnuDialBack_Click);
    dialBack->setObjectName(QStringLiteral("mnuDialBack"));
    mnuCallList_->addSeparator();
    QAction* print = mnuCallList_->addAction(QStringLiteral("打印列表"), this, &CallList::mnuPrint_Click);
    print->setObjectName(QStringLiteral("mnuPrint"));
    QAction* old = mnuCallList_->addAction(QStringLiteral("以往记录"), this, &CallList::mnuOldRecords_Click);
    old->setObjectName(QStringLiteral("mnuOldRecords"));
    listViewport_ = lstStatus_->viewport();
    // An item view gets its mouse and tool tip events on the viewport, so a filter on the list
    // widget itself would miss them.
    listViewport_->installEventFilter(this);
    connect(lstStatus_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString entry = item->text();
        // Clicking an entry of another kind, such as "B-", only selects it.
        if (!entry.startsWith(QStringLiteral("L-")))
            return;
        if (const auto number = entryNumber(entry))
            emit callerEntryClicked(*number);
    });
}

// The log is held by reference and outlives this object, so it is closed here but not deleted.
CallList::~CallList() {
    log_.close();
}

void CallList::useMenu(QMenu* menu, QAction* dialBack, QAction* print, QAction* oldRecords) {
    // Without this check, passing the list's own menu back in would delete it just below while it
    // is still in use.
    if (menu == mnuCallList_)
        return;
    // The three actions made in the constructor are children of this menu and go with it, along
    // with their connections. On a later call the pointer is null and the delete does nothing.
    delete ownMenu_;
    ownMenu_ = nullptr;
    mnuCallList_ = menu;
    const std::pair<QAction*, void (CallList::*)()> items[] = {
        {dialBack, &CallList::mnuDialBack_Click},
        {print, &CallList::mnuPrint_Click},
        {oldRecords, &CallList::mnuOldRecords_Click},
    };
    for (const auto& [action, handler] : items) {
        connect(action, &QAction::triggered, this, handler);
        action->setEnabled(true);
    }
}

QWidget* CallList::window() const {
    return lstStatus_->window();
}

void CallList::OpenCallLog() {
    const CallLogStore::Calls existing = log_.todaysCalls();
    if (!existing.ok) {
        // Never appended to: the lines it holds would end up behind entries it cannot show.
        Dialogs::instance().message(window(), existing.error, Dialogs::Icon::Stop);
        return;
    }
    if (!existing.entries.isEmpty()) {
        lstStatus_->addItems(existing.entries);
        QCoreApplication::processEvents();
    }
    // Opened only after the replay has succeeded, so new entries follow the ones already shown.
    const QString error = log_.open();
    if (!error.isEmpty())
        Dialogs::instance().message(window(), error, Dialogs::Icon::Stop);
}

void CallList::AppendCallEntry(const QString& text) {
    const QString entry = oneLine(text) + u' ' + CallLogStore::timeText(QTime::currentTime());
    lstStatus_->addItem(entry);
    lstStatus_->setCurrentRow(lstStatus_->count() - 1);
    lstStatus_->scrollToItem(lstStatus_->item(lstStatus_->count() - 1));
    // The row is already in the list, so a failed write costs the log line but the call stays
    // visible.
    if (const QString error = log_.append(entry); !error.isEmpty())
        reportWriteFailure(error);
}

void CallList::reportWriteFailure(const QString& error) {
    // Once per run: a log that cannot be written should not bring up a box at every call.
    if (writeFailureShown_)
        return;
    // Set before the box appears, so an entry that fails while the box is open does not bring up a
    // second one.
    writeFailureShown_ = true;
    Dialogs::instance().message(window(), error, Dialogs::Icon::Stop);
}

void CallList::CloseCallLog() {
    log_.close();
}

// For "L-01065881234 9:05:07" the first blank is at index 13; the 13 characters before it lose
// "L-" and leave "01065881234". The prefix is not checked, and an entry with nothing between
// prefix and blank gives an empty string, not nullopt.
std::optional<QString> CallList::entryNumber(const QString& entry) {
    const qsizetype blank = entry.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    return entry.left(blank).mid(2);
}

void CallList::mnuDialBack_Click() {
    const QList<QListWidgetItem*> selected = lstStatus_->selectedItems();
    // With nothing selected the text is empty and has no blank, so it ends in the same message as
    // an entry without a number.
    const QString text = selected.isEmpty() ? QString() : selected.first()->text();
    const auto number = entryNumber(text);
    if (!number) {
        Dialogs::instance().message(window(), QStringLiteral("请选择记录"), Dialogs::Icon::Stop);
        return;
    }
    emit dialBackRequested(*number);
}

void CallList::mnuPrint_Click() {
    if (lstStatus_->count() == 0) {
        Dialogs::instance().message(window(), QStringLiteral("当前没有记录可以打印"), Dialogs::Icon::Stop);
        return;
    }
    QStringList lines;
    for (int i = 0; i < lstStatus_->count(); ++i)
        lines.append(lstStatus_->item(i)->text());
    const PrintQueue::Outcome outcome =
        Dialogs::instance().printLines(window(), QStringLiteral("Velmora 来电与去电列表"), lines);
    // An empty text means there is nothing to tell the user; otherwise the icon separates a queued
    // job from one that was not.
    if (!outcome.text.isEmpty())
        Dialogs::instance().message(window(), outcome.text,
                                    outcome.queued ? Dialogs::Icon::Information : Dialogs::Icon::Stop);
}

void CallList::mnuOldRecords_Click() {
    openWithDesktop(window(), QUrl::fromLocalFile(logFolder_));
}

QString CallList::entryTipText(int row) const {
    const QListWidgetItem* item = lstStatus_->item(row);
    // item() returns null for a row out of range, and calling an unset entryTip_ would throw.
    if (!item || !entryTip_)
        return QString();
    const auto number = entryNumber(item->text());
    return number ? entryTip_(*number) : QString();
}

bool CallList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listViewport_ && event->type() == QEvent::ToolTip) {
        // Filled in now, so that the list view shows it as the item's own tip.
        const auto* help = static_cast<QHelpEvent*>(event);
        // The event was sent to the viewport, so its position is already in the coordinates itemAt
        // expects. The event is not consumed, which lets the view go on to show the tip.
        if (QListWidgetItem* item = lstStatus_->itemAt(help->pos()))
            item->setToolTip(entryTipText(lstStatus_->row(item)));
    }
    if (watched == listViewport_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The selection stays as it was: dial back takes the item chosen with the left button.
            mnuCallList_->popup(mouse->globalPosition().toPoint());
            // Consuming the press keeps it from the view, which would otherwise select the row
            // under the mouse.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

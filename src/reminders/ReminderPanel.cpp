/*
 * Connects the main window's reminder list and menus to book_, which holds the reminder table and
 * its file. LoadReminders has to run before BuildTodayList, which picks the day's lines from the
 * loaded table. ShowReminders fills the list for the customer in the record panel and notes the
 * name in listedName_; adding and deleting rely on that name to keep lines and records together.
 * BuildTodayList and mnuToday_Click write the settings that Form_Resize later reads to decide on a
 * prompt.
 */
#include "reminders/ReminderPanel.h"

#include "app/Dialogs.h"
#include "app/FrmMain.h"
#include "app/ListBoxes.h"
#include "app/Settings.h"
#include "common/Cp936.h"
#include "common/TextUtil.h"
#include "contacts/RecordPanel.h"
#include "reminders/FrmAddDate.h"
#include "reminders/TodayList.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

// The file paths, list and menu are taken from the window here, so it must have created its
// controls and data before this object is constructed.
ReminderPanel::ReminderPanel(FrmMain* window)
    : QObject(window), window_(window), book_(window->data().reminderFile(), window->data().reminderBackup()),
      list_(window->lstRemind), menu_(window->mnuReminder) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The right button belongs to mnuReminder; no other context menu may open beside it.
    list_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Mouse presses on a list view arrive at its viewport, so the filter is installed there and
    // not on the list.
    listViewport_ = list_->viewport();
    listViewport_->installEventFilter(this);
    // Two pairs of actions share their work: mnuAddDate and mnuAddR open the same window,
    // mnudeletedate and mnuDeleteR both end in DeleteReminder.
    const std::pair<QAction*, void (ReminderPanel::*)()> commands[] = {
        {window->mnuAddDate, &ReminderPanel::mnuAddDate_Click},
        {window->mnudeletedate, &ReminderPanel::mnudeletedate_Click},
        {window->mnuAddR, &ReminderPanel::mnuAddR_Click},
        {window->mnuDeleteR, &ReminderPanel::mnuDeleteR_Click},
        {window->mnuToday, &ReminderPanel::mnuToday_Click},
    };
    for (const auto& [action, handler] : commands) {
        connect(action, &QAction::triggered, this, handler);
        action->setEnabled(true);
    }
}

void ReminderPanel::report(const QString& error) {
    Dialogs::instance().message(window_, error, Dialogs::Icon::Stop);
}

// A failed write is reported but not returned, so callers carry on with their next step.
void ReminderPanel::saveSetting(const QString& key, const QString& value) {
    const Settings settings;
    if (!settings.SaveSetting(key, value))
        report(QStringLiteral("无法写入设置文件：%1").arg(QDir::toNativeSeparators(settings.fileName())));
}

void ReminderPanel::LoadReminders() {
    const ReminderBook::LoadResult result = book_.LoadReminders();
    if (!result.ok)
        report(result.error);
    // Tested apart from result.ok, so one load can show both messages. The user is told that the
    // surplus reminders remain only in the backup, which the next rewrite of the file replaces.
    if (result.beyondLimit > 0)
        Dialogs::instance().message(
            window_,
            QStringLiteral(
                "提醒文件 %1 中的提醒超过 %2 条，其余 %3 条没有载入，已不在提醒文件中。\n"
                "它们仍保存在备份文件 %4 中，该备份会在下一次改写提醒文件时被替换，请先将其另行保存。")
                .arg(QDir::toNativeSeparators(book_.path()))
                .arg(ReminderTable::kLoadLimit)
                .arg(result.beyondLimit)
                .arg(QDir::toNativeSeparators(book_.backupPath())),
            Dialogs::Icon::Information);
}

// The list is emptied before the read, so no line from the old table stays on screen. Until
// ShowReminders runs again, DeleteReminder finds no listed customer and refuses.
void ReminderPanel::ReloadReminders() {
    ClearReminders();
    const ReminderBook::LoadResult result = book_.ReloadReminders();
    if (!result.ok)
        report(result.error);
}

void ReminderPanel::BuildTodayList() {
    const TodayList::WriteResult result =
        TodayList::write(window_->data().todayList(), TodayList::lines(book_.table(), QDate::currentDate()));
    if (!result.ok)
        report(result.error);
    // "N" is stored only when a list was written; Form_Resize hands this value to
    // TodayList::promptDue.
    if (result.written)
        saveSetting(Settings::kViewRemind, QStringLiteral("N"));
}

// takeItem gives up ownership of the item, hence the delete. Counting down keeps the remaining row
// numbers valid.
void ReminderPanel::ClearReminders() {
    for (int i = list_->count() - 1; i >= 0; --i)
        delete list_->takeItem(i);
    listedName_.reset();
}

void ReminderPanel::ShowReminders() {
    ClearReminders();
    const QString name = window_->panel->shownName();
    list_->addItems(book_.table().linesFor(name));
    // Set last, because ClearReminders resets it. An empty name still counts as listed, unlike the
    // reset state.
    listedName_ = name;
}

// Returns whether the window may close. Month "03", day "05" and memo " call " give the date
// "03月05日", a record with the memo "call", and a list line with date, tab and the memo as typed.
bool ReminderPanel::AddReminder(const QString& month, const QString& day, const QString& memo) {
    if (month.isEmpty() || day.isEmpty()) {
        Dialogs::instance().message(window_, QStringLiteral("请选择需要提示的月和日"),
                                    Dialogs::Icon::Information);
        return false;
    }
    // No correction of the entry could help here, so true lets the window close although nothing
    // was stored.
    if (book_.table().isFull()) {
        report(ReminderBook::fullError());
        return true;
    }
    const QString date = month + u'月' + day + u'日';
    const QString name = window_->panel->shownName();
    // The window stays open with what was typed, so the user corrects only the named characters.
    if (const QStringList characters = Cp936::unencodable(name + date + memo); !characters.isEmpty()) {
        report(Cp936::unencodableSentence(characters) +
               QStringLiteral("\n请修改这些字符后再保存，提醒尚未保存。"));
        return false;
    }
    // Any ShowReminders call must come before the record enters the book; afterwards the refilled
    // list would already hold it and addItem would show it twice. With no customer listed, the
    // comparison below is unequal for every name, so the list is filled then too.
    const ReminderRecord record = ReminderRecord::make(name, date, TextUtil::TrimBlanks(memo));
    // The new line joins the reminders of the customer it belongs to.
    if (listedName_ != name)
        ShowReminders();
    // Stored first, listed after: a reminder the file did not take is not shown as if it were.
    const ReminderBook::Result result = book_.AddReminder(record);
    if (!result.ok) {
        report(result.error);
        return false;
    }
    // The tab matters: DeleteReminder takes the text before it as the date.
    list_->addItem(date + u'\t' + memo);
    return true;
}

// Without a listed customer the index is forced to -1, so a deletion always has a name to go with
// the date. The record is looked up by these two; the description takes no part.
void ReminderPanel::DeleteReminder() {
    const int index = listedName_ ? SelectedIndex(list_) : -1;
    if (index < 0) {
        Dialogs::instance().message(window_, QStringLiteral("请先选择提醒纪录"), Dialogs::Icon::Stop);
        return;
    }
    // A line added in this run shows the date as typed; the record holds it cut to its width.
    const QString lineDate = list_->item(index)->text().section(u'\t', 0, 0);
    const QString date =
        TextUtil::TrimBlanks(ReminderRecord::fixedChars(lineDate, ReminderRecord::kDateWidth));
    // The lines on screen are the listed customer's, whatever the panel holds by now.
    book_.table().markDeleted(*listedName_, date);
    // The line goes only after its date has been read, since this frees the item. The flag set in
    // the table reaches the file through the rewrite that follows.
    delete list_->takeItem(index);
    RewriteReminderFile();
}

// Works on the book alone; the lines on screen are not touched here.
void ReminderPanel::DeleteCustomerReminders(const QString& name) {
    const ReminderBook::Result result = book_.DeleteCustomerReminders(TextUtil::TrimBlanks(name));
    if (!result.ok)
        report(result.error);
}

void ReminderPanel::RewriteReminderFile() {
    const ReminderBook::Result result = book_.RewriteReminderFile();
    if (!result.ok)
        report(result.error);
}

// Button 2 stands for the right button, as eventFilter passes it. The position is relative to the
// viewport, so the viewport has to map it to the screen.
void ReminderPanel::lstRemind_MouseDown(int button, QPoint position) {
    if (button == 2)
        menu_->popup(list_->viewport()->mapToGlobal(position));
}

void ReminderPanel::mnuAddDate_Click() {
    if (window_->panel->nameBox()->text().isEmpty()) {
        Dialogs::instance().message(window_, QStringLiteral("请先选择客户资料"), Dialogs::Icon::Stop);
        return;
    }
    FrmAddDate frmAddDate(this, window_);
    // exec blocks until the window closes, which keeps the local dialog alive while it calls back
    // into AddReminder.
    frmAddDate.exec();
}

void ReminderPanel::mnudeletedate_Click() {
    DeleteReminder();
}

void ReminderPanel::mnuAddR_Click() {
    mnuAddDate_Click();
}

void ReminderPanel::mnuDeleteR_Click() {
    DeleteReminder();
}

// Both settings are saved before the file is looked for, so today counts as viewed even when there
// is no list to open.
void ReminderPanel::mnuToday_Click() {
    saveSetting(Settings::kViewRemind, QStringLiteral("Y"));
    saveSetting(Settings::kRemindDate, TodayList::remindDateText(QDate::currentDate()));
    const QString path = window_->data().todayList();
    if (QFileInfo::exists(path)) {
        // The stored list stays in code page 936; the desktop's editor gets a UTF-8 copy.
        const TodayList::CopyResult copy = TodayList::writeViewingCopy(path, TodayList::viewingFolder());
        if (copy.ok)
            Dialogs::instance().openUrl(QUrl::fromLocalFile(copy.path));
        else
            report(copy.error);
    } else
        Dialogs::instance().message(window_, QStringLiteral("今日没有提醒记录"), Dialogs::Icon::Information);
}

void ReminderPanel::Form_Resize() {
    const Settings settings;
    // Until the settings are first written, "N" and an empty date are passed on.
    const QString viewRemind = settings.GetSetting(Settings::kViewRemind, QStringLiteral("N"));
    const QString remindDate = settings.GetSetting(Settings::kRemindDate, QString());
    if (TodayList::promptDue(viewRemind, remindDate, QDate::currentDate()))
        Dialogs::instance().message(window_, QStringLiteral("请查看“今日提醒”"), Dialogs::Icon::Information);
}

bool ReminderPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listViewport_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The right button only opens the menu: the commands act on the line selected before.
            lstRemind_MouseDown(2, mouse->position().toPoint());
            // True stops the press here, so the list does not move its selection to the line under
            // the pointer. Other events go on to the base class.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

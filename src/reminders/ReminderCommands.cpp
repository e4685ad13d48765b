#include "reminders/ReminderCommands.h"

#include "gui/DesktopOpen.h"
#include "gui/Dialogs.h"
#include "core/DataDir.h"
#include "gui/ListBoxes.h"
#include "core/SettingValue.h"
#include "core/Cp936.h"
#include "core/TextUtil.h"
#include "contacts/RecordPanel.h"
#include "reminders/FrmAddDate.h"
#include "reminders/ReminderRecord.h"
#include "reminders/TodayList.h"

#include <QAction>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

ReminderCommands::ReminderCommands(QWidget* window, const RecordPanel* panel, const Controls& controls,
                                   ReminderStore& store, const DataDir& data)
    : QObject(window), window_(window), panel_(panel), todayListPath_(data.todayList()), store_(store), list_(controls.lstRemind), menu_(controls.mnuReminder) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The right button belongs to mnuReminder; no other context menu may open beside it.
    list_->setContextMenuPolicy(Qt::PreventContextMenu);
    listViewport_ = list_->viewport();
    listViewport_->installEventFilter(this);
    const std::pair<QAction*, void (ReminderCommands::*)()> commands[] = {
        {controls.mnuAddDate, &ReminderCommands::mnuAddDate_Click},
        {controls.mnudeletedate, &ReminderCommands::mnudeletedate_Click},
        {controls.mnuAddR, &ReminderCommands::mnuAddR_Click},
        {controls.mnuDeleteR, &ReminderCommands::mnuDeleteR_Click},
        {controls.mnuToday, &ReminderCommands::mnuToday_Click},
    };
    for (const auto& [action, handler] : commands) {
        connect(action, &QAction::triggered, this, handler);
        action->setEnabled(true);
    }
    connect(&store_, &ReminderStore::remindersChanged, this, [this](const QString& name, bool ours) {
        if (!ours)
            followOtherDesk(name);
    });
}

void ReminderCommands::followOtherDesk(const QString& filedName) {
    if (listedName_ && (filedName.isEmpty() || ReminderRecord::filedName(*listedName_) == filedName)) {
        const int row = list_->currentRow();
        ShowReminders();
        list_->setCurrentRow(std::min(row, list_->count() - 1));
    }
    // Today's list follows too; the user is asked to look at it again only when it changed.
    const QStringList due = store_.dueOn(QDate::currentDate());
    if (due == todayLines_)
        return;
    const TodayList::WriteResult result = TodayList::write(todayListPath_, due);
    if (!result.ok)
        return; // told at the start; the list on disk stays as it was
    todayLines_ = due;
    if (result.written)
        saveSetting(ConfigSettings::viewRemind, QStringLiteral("N"));
}

void ReminderCommands::report(const QString& error) {
    Dialogs::instance().message(window_, error, Dialogs::Icon::Stop);
}

void ReminderCommands::saveSetting(const SettingValue<QString>& setting, const QString& value) {
    const Settings settings;
    if (!setting.set(value, settings))
        report(QStringLiteral("无法写入设置文件：%1").arg(QDir::toNativeSeparators(settings.fileName())));
}

void ReminderCommands::LoadReminders() {
    const ReminderStore::LoadResult result = store_.load();
    if (!result.ok)
        report(result.error);
    if (!result.notice.isEmpty())
        Dialogs::instance().message(window_, result.notice, Dialogs::Icon::Information);
}

void ReminderCommands::ReloadReminders() {
    ClearReminders();
    const ReminderStore::LoadResult result = store_.reload();
    if (!result.ok)
        report(result.error);
}

void ReminderCommands::BuildTodayList() {
    todayLines_ = store_.dueOn(QDate::currentDate());
    const TodayList::WriteResult result = TodayList::write(todayListPath_, todayLines_);
    if (!result.ok)
        report(result.error);
    if (result.written)
        saveSetting(ConfigSettings::viewRemind, QStringLiteral("N"));
}

void ReminderCommands::ClearReminders() {
    for (int i = list_->count() - 1; i >= 0; --i)
        delete list_->takeItem(i);
    listedName_.reset();
}

void ReminderCommands::ShowReminders() {
    ClearReminders();
    const QString name = panel_->shownName();
    list_->addItems(store_.remindersOf(name));
    listedName_ = name;
}

bool ReminderCommands::AddReminder(const QString& month, const QString& day, const QString& memo) {
    if (month.isEmpty() || day.isEmpty()) {
        Dialogs::instance().message(window_, QStringLiteral("请选择需要提示的月和日"),
                                    Dialogs::Icon::Information);
        return false;
    }
    if (store_.isFull()) {
        report(store_.fullMessage());
        return true;
    }
    const QString date = month + u'月' + day + u'日';
    const QString name = panel_->shownName();
    // The window stays open with what was typed, so the user corrects only the named characters.
    const QString unstorable = Cp936::unencodableInBoxes({{panel_->boxName(kName), name},
                                                          {QStringLiteral("所选日期（月）"), month},
                                                          {QStringLiteral("所选日期（日）"), day},
                                                          {QStringLiteral("事件说明"), memo}});
    if (!unstorable.isEmpty()) {
        report(unstorable + QStringLiteral("\n请修改这些字符后再保存，提醒尚未保存。"));
        return false;
    }
    // The name field keeps 10 bytes: the user decides, before anything is stored, whether the
    // reminder may go under the shortened name, which every customer whose name begins so shares.
    if (const QString filed = ReminderRecord::filedName(name);
        filed != name && !Dialogs::instance().question(window_, filedUnderMessage(name, filed)))
        return false;
    // The new line joins the reminders of the customer it belongs to.
    if (listedName_ != name)
        ShowReminders();
    // Stored first, listed after: a reminder the file did not take is not shown as if it were.
    const StoreResult result = store_.add(name, date, TextUtil::TrimBlanks(memo));
    if (!result.ok) {
        report(result.error);
        return false;
    }
    list_->addItem(date + u'\t' + memo);
    return true;
}

QString ReminderCommands::filedUnderMessage(const QString& name, const QString& filed) {
    return QStringLiteral("提醒文件中的客户姓名最多 %1 个字节（%2 个汉字），"
                          "客户“%3”的提醒将保存在姓名“%4”之下。\n"
                          "姓名截短后同为“%4”的客户共用这些提醒。\n是否保存该提醒？")
        .arg(ReminderRecord::kNameWidth)
        .arg(ReminderRecord::kNameWidth / 2)
        .arg(name, filed);
}

void ReminderCommands::DeleteReminder() {
    const int index = listedName_ ? SelectedIndex(list_) : -1;
    if (index < 0) {
        Dialogs::instance().message(window_, QStringLiteral("请先选择提醒纪录"), Dialogs::Icon::Stop);
        return;
    }
    // A line added in this run shows the date as typed; the record holds it cut to its width.
    const QString lineDate = list_->item(index)->text().section(u'\t', 0, 0);
    const QString date =
        TextUtil::TrimBlanks(ReminderRecord::fieldText(lineDate, ReminderRecord::kDateWidth));
    // The lines on screen are the listed customer's, whatever the panel holds by now.
    const StoreResult result = store_.removeOn(*listedName_, date);
    delete list_->takeItem(index);
    if (!result.ok)
        report(result.error);
}

void ReminderCommands::DeleteCustomerReminders(const QString& name, const QSet<QString>& remainingNames) {
    const StoreResult result = store_.removeCustomer(TextUtil::TrimBlanks(name), remainingNames);
    if (!result.ok)
        report(result.error);
}

void ReminderCommands::lstRemind_MouseDown(int button, QPoint position) {
    if (button == 2)
        menu_->popup(list_->viewport()->mapToGlobal(position));
}

void ReminderCommands::mnuAddDate_Click() {
    if (panel_->nameBox()->text().isEmpty()) {
        Dialogs::instance().message(window_, QStringLiteral("请先选择客户资料"), Dialogs::Icon::Stop);
        return;
    }
    FrmAddDate frmAddDate(this, window_);
    frmAddDate.exec();
}

void ReminderCommands::mnudeletedate_Click() {
    DeleteReminder();
}

void ReminderCommands::mnuAddR_Click() {
    mnuAddDate_Click();
}

void ReminderCommands::mnuDeleteR_Click() {
    DeleteReminder();
}

void ReminderCommands::mnuToday_Click() {
    saveSetting(ConfigSettings::viewRemind, QStringLiteral("Y"));
    saveSetting(ConfigSettings::remindDate, TodayList::remindDateText(QDate::currentDate()));
    const QString path = todayListPath_;
    if (QFileInfo::exists(path)) {
        // The stored list stays in code page 936; the desktop's editor gets a UTF-8 copy.
        const TodayList::CopyResult copy = TodayList::writeViewingCopy(path, TodayList::viewingFolder());
        if (copy.ok)
            openWithDesktop(window_, QUrl::fromLocalFile(copy.path));
        else
            report(copy.error);
    } else
        Dialogs::instance().message(window_, QStringLiteral("今日没有提醒记录"), Dialogs::Icon::Information);
}

void ReminderCommands::Form_Resize() {
    const Settings settings;
    const QString viewRemind = ConfigSettings::viewRemind.get(settings);
    const QString remindDate = ConfigSettings::remindDate.get(settings);
    if (TodayList::promptDue(viewRemind, remindDate, QDate::currentDate()))
        Dialogs::instance().message(window_, QStringLiteral("请查看“今日提醒”"), Dialogs::Icon::Information);
}

bool ReminderCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listViewport_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The right button only opens the menu: the commands act on the line selected before.
            lstRemind_MouseDown(2, mouse->position().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

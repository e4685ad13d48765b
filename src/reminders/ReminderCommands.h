#pragma once

#include "store/ReminderStore.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <optional>

class DataDir;
template <typename T>
class SettingValue;
class QAction;
class RecordPanel;
class QListWidget;
class QMenu;
class QWidget;

// The reminder side of the main window: the reminders, lstRemind with its pop-up
// menu mnuReminder, the menu "&R提醒", today's list and the prompt to look at it.
class ReminderCommands : public QObject {
    Q_OBJECT
public:
    // The main window's controls this side works with.
    struct Controls {
        QListWidget* lstRemind;
        QMenu* mnuReminder;
        QAction* mnuAddDate;
        QAction* mnudeletedate;
        QAction* mnuAddR;
        QAction* mnuDeleteR;
        QAction* mnuToday;
    };

    // Attaches to the controls and enables the commands; the customer is the one the record
    // panel shows. Messages go to window, which owns this object.
    ReminderCommands(QWidget* window, const RecordPanel* panel, const Controls& controls,
                     ReminderStore& store, const DataDir& data);

    ReminderStore& store() { return store_; }
    // The customer whose reminders lstRemind holds; nullopt after ClearReminders.
    const std::optional<QString>& listedName() const { return listedName_; }

    // At the main window's load (a read taken ahead is used); the user is told what went wrong.
    void LoadReminders();
    // After the data files were put back from a backup: the reminders as they now stand, the
    // list emptied.
    void ReloadReminders();
    // At the end of the main window's load: writes today's list and sets ViewRemind when it has lines.
    void BuildTodayList();

public slots:
    // ClearReminders, then the reminders of the customer in the panel, in table order.
    void ShowReminders();
    void ClearReminders();
    // Flags every reminder of a deleted customer and rewrites the file; reminders that one of
    // the remaining customers (trimmed names) has filed under the same name stay.
    void DeleteCustomerReminders(const QString& name, const QSet<QString>& remainingNames = {});
    // The window was shown in its normal state: asks the user to look at today's list while due.
    void Form_Resize();

public:
    // cmdSave on frmAddDate. False while the window should stay open.
    bool AddReminder(const QString& month, const QString& day, const QString& memo);
    void DeleteReminder();

    void lstRemind_MouseDown(int button, QPoint position);
    void mnuAddDate_Click();
    void mnudeletedate_Click();
    void mnuAddR_Click();
    void mnuDeleteR_Click();
    void mnuToday_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& error);
    // The question asked before a reminder goes under a name shorter than the customer's.
    static QString filedUnderMessage(const QString& name, const QString& filed);
    void saveSetting(const SettingValue<QString>& setting, const QString& value);
    // Another desk changed the reminders filed under this name (every name when empty).
    void followOtherDesk(const QString& filedName);

    QWidget* window_;
    const RecordPanel* panel_;
    QString todayListPath_;
    ReminderStore& store_;
    QListWidget* list_;
    // Kept from construction: the filter still sees the viewport's last events while the list is
    // destroyed, when the list itself can no longer be asked for it.
    QWidget* listViewport_ = nullptr;
    QMenu* menu_;
    std::optional<QString> listedName_;
    QStringList todayLines_; // today's list as last written
};

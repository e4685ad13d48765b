#pragma once

#include "app/AppLayer.h"

#include "app/EarlyReads.h"

#include "core/DataDir.h"
#include "telephony/Telephony.h"

#include <QMainWindow>
#include <memory>

class BackupCommands;
class CSysTray;
class CallerDisplay;
class DialButtons;
class ContactCommands;
class HistoryCommands;
class ListView;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class RecordPanel;
class SharedBookLink;
class ReminderCommands;

// The main window. It owns the controls and puts the subsystems together in a fixed order when
// it loads; the subsystems' own objects handle their controls' events.
class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit FrmMain(DataDir data, QWidget* parent = nullptr);
    ~FrmMain() override;

    // The load sequence. False when the program cannot go on (the user has been told).
    bool Form_Load();
    bool isLoaded() const { return loaded_; }

    const DataDir& data() const { return data_; }
    // What the load would read itself, read ahead of it for this data folder; before Form_Load.
    void setEarlyReads(EarlyReads reads) { earlyReads_ = std::move(reads); }
    // How telephony is set up (--modem-port, --phone); before Form_Load.
    void setTelephonyOptions(TelephonyOptions options) { telephonyOptions_ = std::move(options); }
    Telephony& telephony() { return *telephony_; }
    ContactCommands& contacts() { return *contacts_; }
    ReminderCommands& reminders() { return *reminders_; }
    HistoryCommands& history() { return *history_; }
    CallerDisplay* callerDisplay() const { return callerDisplay_; }
    // The desk's link to a shared book's server; nullptr for a folder's book.
    SharedBookLink* sharedBookLink() const;
    DialButtons* dialButtons() const { return dialButtons_; }

    static QString caption();

    // Opens the group mail window over this window; it mails the contact list's rows.
    void mnuEmail_Click();
    BackupCommands& backup() { return *backup_; }
    // The stored files were put back from a backup: the book, reminders, history and today's
    // list are read again.
    void reloadAfterRestore();

signals:
    // The window was shown or restored in its normal state.
    void shownNormal();
    // The window was minimised.
    void minimised();
    // Telephony cannot start: the program is to end at once, without its shutdown steps.
    void endProgramRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Controls, named as the rest of the program knows them; tests find them by these names.
    RecordPanel* panel = nullptr;
    ListView* ListView1 = nullptr;
    QLabel* lblRemind = nullptr;
    QListWidget* lstRemind = nullptr;
    QLabel* lblHistory = nullptr;
    QListWidget* lstHistory = nullptr;
    QLineEdit* txtMemo = nullptr;
    QPushButton* cmdAddHistory = nullptr;
    QLabel* lblStatus = nullptr;
    QListWidget* lstStatus = nullptr;
    QLineEdit* hiddenTextBox = nullptr;
    CSysTray* cSysTray1 = nullptr;

    // Menu bar.
    QMenu* mnuCustomer = nullptr;
    QAction* mnuAdd = nullptr;
    QAction* mnuModify = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuImport = nullptr;
    QAction* mnuOutport = nullptr;
    QAction* mnuImportVCard = nullptr;
    QAction* mnuOutportVCard = nullptr;
    QAction* mnuEmail = nullptr;
    QMenu* mnuSettings = nullptr;
    QAction* mnuModem = nullptr;
    QAction* mnuIP = nullptr;
    QAction* mnuStartUp = nullptr;
    QAction* mnuMailServer = nullptr;
    QAction* mnuSharedBook = nullptr;
    QMenu* mnuRemind = nullptr;
    QAction* mnuToday = nullptr;
    QAction* mnuAddR = nullptr;
    QAction* mnuDeleteR = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuIntroduction = nullptr;
    QAction* mnuBackup = nullptr;

    // Pop-up menus that never show in the menu bar.
    QMenu* mnuSubMenu = nullptr;
    QAction* mnuSModify = nullptr;
    QAction* mnuSDelete = nullptr;
    QMenu* mnuReminder = nullptr;
    QAction* mnuAddDate = nullptr;
    QAction* mnudeletedate = nullptr;
    QMenu* mnuCallList = nullptr;
    QAction* mnuDialBack = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuOldRecords = nullptr;

    void buildControls();
    void buildMenus();
    void fitToScreen();
    void Form_Resize();
    void Form_QueryUnload();
    void Form_Unload();
    // Dials number with the phone box's button, as the call list's "回拨" does.
    void dialBack(const QString& number);

    DataDir data_;
    std::unique_ptr<CustomerBook> book_;
    ContactCommands* contacts_ = nullptr;
    ReminderCommands* reminders_ = nullptr;
    HistoryCommands* history_ = nullptr;
    CallerDisplay* callerDisplay_ = nullptr;
    DialButtons* dialButtons_ = nullptr;
    BackupCommands* backup_ = nullptr;
    TelephonyOptions telephonyOptions_;
    EarlyReads earlyReads_;
    std::unique_ptr<Telephony> telephony_;
    bool loaded_ = false;
    bool unloaded_ = false;
};

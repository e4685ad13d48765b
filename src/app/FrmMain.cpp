#include "app/FrmMain.h"

#include "book/FrmSharedBook.h"

#include "app/CallerDisplay.h"
#include "backup/BackupCommands.h"
#include "book/FrmSharedBook.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/DuplicateCommands.h"
#include "store/ContactRecord.h"
#include "contacts/RecordPanel.h"
#include "core/SettingValue.h"
#include "core/TextUtil.h"
#include "desktop/CSysTray.h"
#include "desktop/DesktopCommands.h"
#include "desktop/ProductLinks.h"
#include "directory/FrmZipCode.h"
#include "exchange/ExchangeCommands.h"
#include "gui/DataPrivacy.h"
#include "gui/Dialogs.h"
#include "gui/ListView.h"
#include "gui/ProgramIcon.h"
#include "gui/Twips.h"
#include "gui/WindowPlacement.h"
#include "gui/WriteRecovery.h"
#include "history/HistoryCommands.h"
#include "mail/FrmMailServer.h"
#include "mail/FrmMailto.h"
#include "reminders/ReminderCommands.h"
#include "telephony/CallHistoryCommands.h"
#include "telephony/CallList.h"
#include "telephony/DialButtons.h"
#include "telephony/TelephonySettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(tw(left), tw(top));
    label->setBuddy(buddy);
    return label;
}

QListWidget* makeList(QWidget* parent, const char* name, QRect geometry) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(geometry);
    list->setSortingEnabled(false);
    return list;
}

QAction* addMenuItem(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QMenu* makeMenu(QWidget* parent, const char* name, const QString& title) {
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

FrmMain::FrmMain(DataDir data, QWidget* parent) : QMainWindow(parent), data_(std::move(data)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(caption());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon::icon());
    buildControls();
    buildMenus();
    fitToScreen();
}

FrmMain::~FrmMain() {
    // Everything that works on the book goes before it: the call list, then the controllers
    // (children of this window, which Qt would delete only after the members).
    telephony_.reset();
    delete callerDisplay_;
    delete dialButtons_;
    delete history_;
    delete reminders_;
    delete contacts_;
}

QString FrmMain::caption() {
    return ProductLinks::mainWindowCaption();
}

void FrmMain::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(tw(11910), tw(8340));
    // On a screen too small for the window (a high scale factor), the controls scroll.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("clientScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(client);
    setCentralWidget(scroll);

    panel = new RecordPanel(client);
    panel->setGeometry(twRect(45, 90, 4185, 3510));

    ListView1 = new ListView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twRect(60, 3690, 11805, 4590));
    ListView1->setGridLines(true);

    lstRemind = makeList(client, "lstRemind", twRect(4320, 300, 4830, 780));
    lblRemind = makeLabel(client, "lblRemind", QStringLiteral("日期提醒："), lstRemind, 4320, 60);

    lstHistory = makeList(client, "lstHistory", twRect(4320, 1395, 4815, 1860));
    lstHistory->setToolTip(QStringLiteral("双击鼠标显示详细内容"));
    lblHistory = makeLabel(client, "lblHistory", QStringLiteral("客戶历史事件："), lstHistory, 4320, 1155);

    txtMemo = new QLineEdit(client);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setAccessibleName(QStringLiteral("txtMemo"));
    txtMemo->setGeometry(twRect(4320, 3315, 3870, 285));

    cmdAddHistory = new QPushButton(QStringLiteral("加入历史"), client);
    cmdAddHistory->setObjectName(QStringLiteral("cmdAddHistory"));
    cmdAddHistory->setGeometry(twRect(8265, 3300, 870, 315));
    cmdAddHistory->setAutoDefault(false);

    lstStatus = makeList(client, "lstStatus", twRect(9210, 300, 2655, 3300));
    QPalette grey = lstStatus->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Button));
    lstStatus->setPalette(grey);
    lblStatus = makeLabel(client, "lblStatus", QStringLiteral("来电与去电号码列表："), lstStatus, 9210, 60);

    hiddenTextBox = new QLineEdit(client);
    hiddenTextBox->setObjectName(QStringLiteral("txtTemp0"));
    hiddenTextBox->setAccessibleName(QStringLiteral("txtTemp0"));
    hiddenTextBox->setMaxLength(10);
    hiddenTextBox->hide();

    cSysTray1 = new CSysTray(this);
    cSysTray1->setObjectName(QStringLiteral("cSysTray1"));
    cSysTray1->setTrayIcon(ProgramIcon::icon());
    cSysTray1->setTrayTip(QStringLiteral("Velmora维摩通软件"));
}

void FrmMain::buildMenus() {
    QMenuBar* bar = menuBar();

    mnuCustomer = makeMenu(this, "mnuCustomer", QStringLiteral("&M客戶管理"));
    mnuAdd = addMenuItem(mnuCustomer, "mnuAdd", QStringLiteral("&A增加"));
    mnuModify = addMenuItem(mnuCustomer, "mnuModify", QStringLiteral("&M修改"));
    mnuDelete = addMenuItem(mnuCustomer, "mnuDelete", QStringLiteral("&D删除"));
    mnuCustomer->addSeparator();
    mnuFind = addMenuItem(mnuCustomer, "mnuFind", QStringLiteral("&F查找"));
    addMenuItem(mnuCustomer, "mnuDuplicates", QStringLiteral("查找重复客户"));
    addMenuItem(mnuCustomer, "mnuCallHistory", QStringLiteral("通话记录"));
    mnuCustomer->addSeparator();
    mnuImport = addMenuItem(mnuCustomer, "mnuImport", QStringLiteral("&I导入"));
    mnuOutport = addMenuItem(mnuCustomer, "mnuOutport", QStringLiteral("&O导出"));
    mnuImportVCard = addMenuItem(mnuCustomer, "mnuImportVCard", QStringLiteral("导入 vCard…"));
    mnuOutportVCard = addMenuItem(mnuCustomer, "mnuOutportVCard", QStringLiteral("导出 vCard…"));
    mnuCustomer->addSeparator();
    mnuEmail = addMenuItem(mnuCustomer, "mnuEmail", QStringLiteral("&E群发邮件"));
    bar->addMenu(mnuCustomer);

    mnuSettings = makeMenu(this, "mnuSettings", QStringLiteral("&P参数设置"));
    mnuModem = addMenuItem(mnuSettings, "mnuModem", QStringLiteral("M&odem设置"));
    mnuIP = addMenuItem(mnuSettings, "mnuIP", QStringLiteral("&IP电话拨号"));
    mnuSettings->addSeparator();
    mnuStartUp = addMenuItem(mnuSettings, "mnuStartUp", QStringLiteral("随系统启动"));
    mnuStartUp->setCheckable(true);
    mnuSettings->addSeparator();
    mnuMailServer = addMenuItem(mnuSettings, "mnuMailServer", QStringLiteral("邮件服务器设置…"));
    mnuSharedBook = addMenuItem(mnuSettings, "mnuSharedBook", QStringLiteral("共享资料库设置…"));
    bar->addMenu(mnuSettings);

    mnuRemind = makeMenu(this, "mnuRemind", QStringLiteral("&R提醒"));
    mnuToday = addMenuItem(mnuRemind, "mnuToday", QStringLiteral("&T查看提醒"));
    mnuRemind->addSeparator();
    mnuAddR = addMenuItem(mnuRemind, "mnuAddR", QStringLiteral("&A增加提醒"));
    mnuDeleteR = addMenuItem(mnuRemind, "mnuDeleteR", QStringLiteral("&D删除提醒"));
    bar->addMenu(mnuRemind);

    mnuHelp = makeMenu(this, "mnuHelp", QStringLiteral("&H帮助"));
    mnuAbout = addMenuItem(mnuHelp, "mnuAbout", QStringLiteral("&A关于Velmora"));
    mnuIntroduction = addMenuItem(mnuHelp, "mnuIntroduction", QStringLiteral("&I功能简介"));
    mnuHelp->addSeparator();
    mnuBackup = addMenuItem(mnuHelp, "mnuBackup", QStringLiteral("数据备份与恢复"));
    bar->addMenu(mnuHelp);

    mnuSubMenu = makeMenu(this, "mnuSubMenu", QStringLiteral("SubMenu"));
    mnuSModify = addMenuItem(mnuSubMenu, "mnuSModify", QStringLiteral("修改"));
    mnuSDelete = addMenuItem(mnuSubMenu, "mnuSDelete", QStringLiteral("删除"));

    mnuReminder = makeMenu(this, "mnuReminder", QStringLiteral("Reminder"));
    mnuAddDate = addMenuItem(mnuReminder, "mnuAddDate", QStringLiteral("增加提醒"));
    mnudeletedate = addMenuItem(mnuReminder, "mnudeletedate", QStringLiteral("删除提醒"));

    mnuCallList = makeMenu(this, "mnuCallList", QStringLiteral("CallList"));
    mnuDialBack = addMenuItem(mnuCallList, "mnuDialBack", QStringLiteral("回拨"));
    mnuCallList->addSeparator();
    mnuPrint = addMenuItem(mnuCallList, "mnuPrint", QStringLiteral("打印列表"));
    mnuOldRecords = addMenuItem(mnuCallList, "mnuOldRecords", QStringLiteral("以往记录"));

    // Every command starts disabled; the subsystem that carries it out enables it when it is
    // attached to the window.
    for (QMenu* menu : {mnuCustomer, mnuSettings, mnuRemind, mnuHelp, mnuSubMenu, mnuReminder, mnuCallList})
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                action->setEnabled(false);
}

bool FrmMain::Form_Load() {
    // 1. Data folders.
    if (const auto failed = data_.ensureFolders()) {
        Dialogs::instance().message(
            this, QStringLiteral("无法创建数据目录：%1").arg(QDir::toNativeSeparators(*failed)),
            Dialogs::Icon::Stop);
        return false;
    }
    DataPrivacy(data_.root()).checkAtStart(this, Settings(), earlyReads_.takeDataOpenToOthers());
    // What the last end could not write is offered before anything of the folder is read.
    if (WriteRecovery::offerAtStart(this, data_.root()))
        earlyReads_ = EarlyReads(); // read before a copy was put back
    book_ = earlyReads_.takeBook(data_);
    // A shared book whose server cannot be reached: the user retries or quits, and never works
    // on an empty book.
    for (QString unreachable = book_->reach(); !unreachable.isEmpty(); unreachable = book_->reach()) {
        const int choice = Dialogs::instance().choose(this, unreachable, Dialogs::Icon::Stop,
                                                      {QStringLiteral("重试"), QStringLiteral("退出")});
        if (choice != 0)
            return false;
        earlyReads_ = EarlyReads(); // what was read ahead came from the server that was away
        book_ = earlyReads_.takeBook(data_);
    }
    // From here on, the day's first change to a stored file is preceded by a snapshot.
    backup_ = new BackupCommands(this, data_);
    // 2. The day's call log, replayed into the call list (telephony).
    telephony_ = std::make_unique<Telephony>(telephonyOptions_, this);
    connect(telephony_.get(), &Telephony::endProgramRequested, this, &FrmMain::endProgramRequested);
    telephony_->OpenCallLog(lstStatus, book_->calls(), data_.logFiles());
    telephony_->useCallListMenu(mnuCallList, mnuDialBack, mnuPrint, mnuOldRecords);

    // 3. The record panel starts read-only.
    panel->LockPanel();

    // 4-6. The contact list's columns, the contact file, the list's update.
    contacts_ = new ContactCommands(this, panel, ListView1, mnuCustomer, &book_->contacts());
    contacts_->view().AddContactColumns();
    if (!contacts_->LoadContacts())
        return false;
    ListView1->ItemsUpdate();
    // Import, export and the directory lookup work on the loaded book and need no other step.
    auto* exchange = new ExchangeCommands(contacts_, mnuImport, mnuOutport, data_.parentFolder());
    exchange->attachVCard(mnuImportVCard, mnuOutportVCard);
    connect(panel->directoryButton, &QPushButton::clicked, this, [this] { FrmZipCode::showModal(this); });
    mnuEmail->setEnabled(true);
    connect(mnuEmail, &QAction::triggered, this, &FrmMain::mnuEmail_Click);
    // Mail can be set up before the first group mail.
    mnuMailServer->setEnabled(true);
    connect(mnuMailServer, &QAction::triggered, this, [this] {
        FrmMailServer settings(this);
        WindowPlacement::centreOnOwner(&settings, this);
        settings.exec();
    });
    mnuSharedBook->setEnabled(true);
    connect(mnuSharedBook, &QAction::triggered, this, [this] {
        FrmSharedBook settings(this, book_->link());
        WindowPlacement::centreOnOwner(&settings, this);
        settings.exec();
    });

    // 7. The notification-area icon.
    cSysTray1->setInTray(true);
    QCoreApplication::processEvents();

    // 8. Reminders: loaded, backed up and compacted. Reminders are connected before history, so a
    // customer's reminders are listed before the history, and deleting a customer flags the
    // reminders before the history file goes.
    reminders_ = new ReminderCommands(
        this, panel, {lstRemind, mnuReminder, mnuAddDate, mnudeletedate, mnuAddR, mnuDeleteR, mnuToday},
        book_->reminders(), data_);
    reminders_->LoadReminders();
    history_ = new HistoryCommands(this, panel,
                                   {lstHistory, txtMemo, cmdAddHistory, mnuSubMenu, mnuSModify, mnuSDelete},
                                   book_->histories());
    connect(&contacts_->view(), &ContactView::customerShown, reminders_, &ReminderCommands::ShowReminders);
    connect(&contacts_->view(), &ContactView::customerShown, history_, &HistoryCommands::LoadHistory);
    connect(&contacts_->view(), &ContactView::panelCleared, reminders_, &ReminderCommands::ClearReminders);
    connect(&contacts_->view(), &ContactView::panelCleared, history_, &HistoryCommands::ClearHistory);
    connect(contacts_, &ContactCommands::customerDeleted, reminders_,
            &ReminderCommands::DeleteCustomerReminders);
    connect(contacts_, &ContactCommands::customerDeleted, history_, &HistoryCommands::RemoveHistoryFile);
    connect(this, &FrmMain::shownNormal, reminders_, &ReminderCommands::Form_Resize);

    // 9-11. Telephony: lines reset and started, the modem window loaded hidden, the chosen line opened.
    // Caller display and the dial buttons are attached first: a call may arrive once a line is open.
    callerDisplay_ = new CallerDisplay(*contacts_, this, cSysTray1);
    connect(telephony_.get(), &Telephony::identifyCaller, callerDisplay_, &CallerDisplay::IdentifyCaller);
    connect(telephony_->callList(), &CallList::callerEntryClicked, callerDisplay_,
            &CallerDisplay::showCaller);
    telephony_->callList()->setEntryTip(
        [display = callerDisplay_](const QString& number) { return display->entryTip(number); });
    dialButtons_ = new DialButtons(*telephony_, *panel, this);
    if (cSysTray1)
        telephony_->setNotifier([tray = cSysTray1](const QString& title, const QString& text) {
            tray->showMessage(title, text);
        });
    if (!telephony_->StartLines())
        return false;
    connect(telephony_->callList(), &CallList::dialBackRequested, this, &FrmMain::dialBack);
    auto* callHistory = new CallHistoryCommands(
        *panel, telephony_->callList()->log(), mnuCustomer->findChild<QAction*>(QStringLiteral("mnuCallHistory")),
        [] { return TelephonySettings::areaCode(Settings()); }, this);
    connect(callHistory, &CallHistoryCommands::dialBackRequested, this, &FrmMain::dialBack);
    connect(mnuModem, &QAction::triggered, telephony_.get(), &Telephony::mnuModem_Click);
    connect(mnuIP, &QAction::triggered, telephony_.get(), &Telephony::mnuIP_Click);
    mnuModem->setEnabled(true);
    mnuIP->setEnabled(true);

    // 12. Start with the system.
    new DesktopCommands(this, data_, mnuStartUp, mnuAbout, mnuIntroduction, mnuBackup);
    // Connected after the backup pointer, so the restore is offered after its message and folder.
    connect(mnuBackup, &QAction::triggered, backup_, &BackupCommands::offerRestore);
    contacts_->setBeforeBulkChange(
        [this](const QString& what) { return backup_->snapshotBeforeChange(what); });
    contacts_->setOwnAreaCode([] { return TelephonySettings::areaCode(Settings()); });
    new DuplicateCommands(contacts_, mnuCustomer->findChild<QAction*>(QStringLiteral("mnuDuplicates")),
                          &book_->histories(), &book_->reminders());
    connect(backup_, &BackupCommands::restored, this, &FrmMain::reloadAfterRestore);
    const qint64 startUp = ConfigSettings::startUp.get();
    if (startUp == 1)
        setWindowState(Qt::WindowMinimized); // the first showing hides it into the notification area
    mnuStartUp->setChecked(startUp != 0);

    // 13. Today's reminder list.
    reminders_->BuildTodayList();

    // 14. The IP prefix.
    telephony_->ReadIpPrefix();

    // 15. A shared book: from here on the other desks' changes arrive, and the desk says once when
    // it works without the server and once when the server is back.
    if (SharedBookLink* link = book_->follow()) {
        const auto tell = [this, link] { cSysTray1->showMessage(Dialogs::applicationTitle(), link->noticeText()); };
        connect(link, &SharedBookLink::stateChanged, this, tell);
        if (link->state() == SharedBookLink::State::Away)
            tell();
    }

    loaded_ = true;
    return true;
}

SharedBookLink* FrmMain::sharedBookLink() const {
    return book_ ? book_->link() : nullptr;
}

void FrmMain::reloadAfterRestore() {
    contacts_->ReloadContacts();
    reminders_->ReloadReminders();
    history_->ClearHistory();
    reminders_->BuildTodayList();
}

void FrmMain::mnuEmail_Click() {
    // The addresses are read when the user sends, from the contacts the list shows then.
    FrmMailto mail([this] { return book_->contacts().listColumn(kEMail); }, this);
    mail.setAttachmentFolder(data_.parentFolder());
    mail.exec();
}

void FrmMain::fitToScreen() {
    const auto* scroll = static_cast<QScrollArea*>(centralWidget());
    WindowPlacement::fitToScreen(this, scroll->widget()->size() + QSize(0, menuBar()->sizeHint().height()));
    // The controls take their places now, not only when the window is first shown.
    layout()->activate();
}

void FrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        if (!property("centred").toBool()) {
            fitToScreen();
            WindowPlacement::centreOnScreen(this);
            setProperty("centred", true);
        }
        // Once the window is on screen, so that a message it brings stands over the window.
        QMetaObject::invokeMethod(this, &FrmMain::Form_Resize, Qt::QueuedConnection);
    }
}

void FrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible())
        Form_Resize();
}

void FrmMain::Form_Resize() {
    if (windowState() & Qt::WindowMinimized)
        emit minimised();
    else
        emit shownNormal();
}

void FrmMain::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    Form_Unload();
    event->accept();
    // The process ends when no window is left: close every other top-level window too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
}

void FrmMain::Form_QueryUnload() {
    // 1. The notification-area icon is taken out.
    cSysTray1->setInTray(false);
    QCoreApplication::processEvents();
    // 2. Telephony lines closed and the service shut down.
    if (telephony_)
        telephony_->CloseLines();
    // 3. Open files closed (the call log).
    if (telephony_)
        telephony_->CloseFiles();
}

void FrmMain::Form_Unload() {
    if (unloaded_ || !loaded_)
        return;
    unloaded_ = true;
    contacts_->SaveContacts();
}

void FrmMain::dialBack(const QString& number) {
    // A disabled button ignores a click: the user is told why nothing is dialled.
    if (!panel->cmdDialPhone->isEnabled()) {
        Dialogs::instance().message(this, QStringLiteral("线路正忙（正在拨打另一个号码），请先挂断再回拨"),
                                    Dialogs::Icon::Stop);
        return;
    }
    panel->box(kPhone)->setText(number);
    panel->cmdDialPhone->click();
}

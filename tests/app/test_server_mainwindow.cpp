// The main window on a shared book on the test's own PostgreSQL server: what a desk does in the
// window reaches the server, and a start while the server is away offers to retry or to quit.

#include "app/CallerDisplay.h"
#include "app/FrmMain.h"
#include "book/CustomerBook.h"
#include "book/ServerBookAdmin.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "core/Cp936.h"
#include "core/Settings.h"
#include "gui/ListView.h"
#include "history/HistoryCommands.h"
#include "reminders/ReminderCommands.h"
#include "support/MainWindowControls.h"
#include "support/OtherDeskRun.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"
#include "support/TestPostgres.h"
#include "telephony/IncomingCaller.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs FrmMain against a book on a PostgreSQL server that the tests can stop and start, and checks
// both what the window shows and what the server holds. Each test makes its own database, so
// contacts don't carry over, but they share one server instance: a test that stops it has to start
// it again for those that follow. Another desk's changes go in through runOtherDesk and reach the
// window asynchronously, so the tests wait for them with a timeout. The server's contents are read
// through a second CustomerBook, not through the window. Answers to dialogs must be queued before
// the click that brings the dialog.
QStringList listNames(const FrmMain& w) {
    QStringList names;
    for (int i = 1; i <= controls(w).ListView1->rowCount(); ++i)
        names << controls(w).ListView1->rowText(i);
    return names;
}

// ListView1 numbers its rows from 1 and indexOf counts from 0, hence the + 1: with 张三 and 李四
// listed, 李四 gives 2. A name that is not listed gives -1 + 1 = 0, which is no row. Of two equal
// names the first is taken.
int rowOf(const FrmMain& w, const QString& name) {
    return static_cast<int>(listNames(w).indexOf(name)) + 1;
}

} // namespace

// Qt Test runs the private slots in the order declared here, except that initTestCase comes before
// the others wherever it stands. The helpers under plain private are not run as tests.
class TestServerMainWindow : public QObject {
    Q_OBJECT
private slots:
    void anotherDesksChangesShow();
    void aConcurrentChangeIsNeverOverwritten();
    void aDeleteAgainstAModify();
    void theServerStopsWhileEditing();
    void initTestCase();
    void aDeskWorksOnTheServer();
    void startWhileTheServerIsAway();

private:
    // The folder is the same on every call; the address passed in is what sets one test's desk
    // apart from another's.
    DataDir desk(const ServerAddress& server) const {
        DataDir data(tmp_.filePath(u"Data"_qs));
        data.setServerBook(server.url());
        return data;
    }
    // The book as another desk reads it now.
    std::unique_ptr<CustomerBook> fromServer(const ServerAddress& server) const {
        // A new book is opened on each call, so the result shows the server at this moment and not
        // an earlier load. The failures here and in bookWithZhang end the run with qFatal, because
        // QVERIFY returns without a value and so cannot stand in a function that returns one.
        std::unique_ptr<CustomerBook> book = CustomerBook::openServer(server, QDate::currentDate(), u"other"_qs);
        if (!book->contacts().load().ok)
            qFatal("the other desk cannot read the book");
        return book;
    }

    // A desk showing 张三 (company 甲, phone 1) from its own list, in the middle of a modification
    // that typed this company.
    void startModifying(FrmMain& w, const QString& typedCompany) {
        // The row has to be shown before mnuModify is triggered, since the modification is of the
        // contact in the panel. Nothing is sent to the server here: the typed company stays in the
        // box until a test clicks cmdSave.
        w.contacts().view().showListRow(rowOf(w, u"张三"_qs));
        controls(w).mnuModify->trigger();
        controls(w).panel->box(kCompany)->setText(typedCompany);
    }
    // The contact is added through a book that is closed on return, so a test starts with 张三 on
    // the server and no desk connected from here.
    ServerAddress bookWithZhang() const {
        const ServerAddress server = TestPostgres::instance().createDatabase();
        if (!ServerBookAdmin::init(server).ok)
            qFatal("book init failed");
        std::unique_ptr<CustomerBook> book = fromServer(server);
        ContactRecord zhang;
        zhang[kName] = u"张三"_qs;
        zhang[kCompany] = u"甲"_qs;
        zhang[kPhone] = u"1"_qs;
        if (!book->contacts().add(zhang).result.ok)
            qFatal("cannot add");
        return server;
    }
    // The desk's main window on the book, loaded and shown; nullptr when the load failed.
    std::unique_ptr<FrmMain> openWindow(const ServerAddress& server) const {
        // Callers make their ScriptedDialogs first, so that it is there for what Form_Load may ask
        // and is destroyed after the window.
        auto w = std::make_unique<FrmMain>(desk(server));
        if (!w->Form_Load())
            return nullptr;
        w->show();
        return w;
    }
    // Reads 张三's field through a fresh book, so a value that got no further than the window's own
    // list cannot pass for a saved one. The contact has to exist when this is called.
    QString serverCell(const ServerAddress& server, int field) const {
        const std::unique_ptr<CustomerBook> other = fromServer(server);
        return other->contacts().listCell(other->contacts().firstNamed(u"张三"_qs), field);
    }

    // Holds the desks' Data folder, the backup folder, the import file and the path used as an
    // absent host; it is removed together with the test object.
    QTemporaryDir tmp_;
};

// A failure here makes Qt Test skip the test functions, so a missing server is reported once, with
// its own error text. The homes are reset before the settings are saved, or the reset could take
// the settings with it.
void TestServerMainWindow::initTestCase() {
    TestData::resetUserHomes();
    Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
    Settings().SaveSetting(u"Folder"_qs, tmp_.filePath(u"Backups"_qs), u"Backup"_qs);
    if (!TestPostgres::instance().running())
        QFAIL(qPrintable(TestPostgres::instance().error()));
}

// The steps build on one another: the phone given to 张三 at the start is what the caller is matched
// by, and the expected lists count on the additions, the deletion and the import having happened
// in this order.
void TestServerMainWindow::aDeskWorksOnTheServer() {
    const ServerAddress server = TestPostgres::instance().createDatabase();
    QVERIFY(ServerBookAdmin::init(server).ok);
    ScriptedDialogs dialogs;
    FrmMain w(desk(server));
    QVERIFY(w.Form_Load());
    w.show();
    QCOMPARE(listNames(w), QStringList());

    // Add, through the record panel.
    for (const QString& name : {u"张三"_qs, u"李四"_qs, u"王五"_qs}) {
        controls(w).mnuAdd->trigger();
        controls(w).panel->box(kName)->setText(name);
        // Typed with a dash and a space on purpose: the caller ID step below gives the same number
        // as 01065881234, so it has to match regardless of punctuation.
        controls(w).panel->box(kPhone)->setText(name == u"张三"_qs ? u"010-6588 1234"_qs : QString());
        controls(w).panel->cmdSave->click();
    }
    QCOMPARE(listNames(w), (QStringList{u"张三"_qs, u"李四"_qs, u"王五"_qs}));
    QCOMPARE(fromServer(server)->contacts().listColumn(kName), (QStringList{u"张三"_qs, u"李四"_qs, u"王五"_qs}));

    // Modify.
    w.contacts().view().showListRow(rowOf(w, u"李四"_qs));
    controls(w).mnuModify->trigger();
    controls(w).panel->box(kCompany)->setText(u"海天贸易"_qs);
    controls(w).panel->cmdSave->click();
    {
        // The scope closes this second book before the next step, which opens its own.
        const std::unique_ptr<CustomerBook> other = fromServer(server);
        QCOMPARE(other->contacts().listCell(other->contacts().firstNamed(u"李四"_qs), kCompany), u"海天贸易"_qs);
    }

    // History and reminders of the shown customer.
    w.contacts().view().showListRow(rowOf(w, u"张三"_qs));
    // The memo and the reminder go to the contact shown in the panel, so 张三 has to be shown first.
    controls(w).txtMemo->setText(u"来访"_qs);
    controls(w).cmdAddHistory->click();
    // Month, day and text are passed separately and come back from the server as one line: 3, 5
    // and 生日 become "3月5日", a tab and "生日".
    QVERIFY(w.reminders().AddReminder(u"3"_qs, u"5"_qs, u"生日"_qs));
    QCOMPARE(controls(w).lstHistory->count(), 1);
    QCOMPARE(controls(w).lstRemind->count(), 1);
    {
        const std::unique_ptr<CustomerBook> other = fromServer(server);
        // The expected entry is built with makeEntry, so the test does not repeat how an entry
        // writes its date.
        QCOMPARE(other->histories().historyOf(u"张三"_qs).entries,
                 QStringList{HistoryStore::makeEntry(QDate::currentDate(), u"来访"_qs)});
        QCOMPARE(other->reminders().remindersOf(u"张三"_qs), QStringList{u"3月5日\t生日"_qs});
    }

    // Delete.
    controls(w).ListView1->clearSelection();
    // Deletion goes by the selected rows. The selection was cleared first, so that a row left
    // selected by the earlier steps is not deleted along with 王五.
    controls(w).ListView1->setRowSelected(rowOf(w, u"王五"_qs), true);
    dialogs.questionAnswers.enqueue(true);
    controls(w).mnuDelete->trigger();
    QCOMPARE(listNames(w), (QStringList{u"张三"_qs, u"李四"_qs}));
    QCOMPARE(fromServer(server)->contacts().contacts().size(), 2);

    // Import.
    const QString csv = tmp_.filePath(u"in.csv"_qs);
    // The file is written in code page 936. Its first line, "h", is a header and must not become a
    // contact; 钱七 has an empty second field and must still come in.
    QVERIFY(TestData::writeFile(csv, Cp936::encode(u"h\r\n赵六,星河公司\r\n钱七,\r\n"_qs)));
    // The import asks for a file and then for a confirmation, and both answers have to be waiting
    // before the menu is triggered.
    dialogs.fileAnswers.enqueue(csv);
    dialogs.questionAnswers.enqueue(true);
    controls(w).mnuImport->trigger();
    QCOMPARE(listNames(w), (QStringList{u"张三"_qs, u"李四"_qs, u"赵六"_qs, u"钱七"_qs}));
    QCOMPARE(fromServer(server)->contacts().listColumn(kName), listNames(w));

    // Caller ID finds the customer by the number as the line gives it.
    w.contacts().view().showListRow(rowOf(w, u"钱七"_qs));
    // The panel was moved to 钱七 just before, so finding 张三 in it afterwards can only come from the
    // call.
    w.callerDisplay()->IdentifyCaller({0, u"01065881234"_qs, QString(), QDateTime::currentDateTime()});
    QCOMPARE(controls(w).panel->box(kName)->text().trimmed(), u"张三"_qs);
    // The one entry is 来访 from above: identifying a caller shows the customer's history without
    // adding to it.
    QCOMPARE(controls(w).lstHistory->count(), 1);

    // Nothing went wrong on the way, and the exit writes nothing more.
    const QStringList problems = [&dialogs] {
        // Messages with other icons are let through. Comparing the texts instead of a count puts
        // the message itself into the failure report.
        QStringList stops;
        for (const ScriptedDialogs::Message& m : dialogs.messages)
            if (m.icon == Dialogs::Icon::Stop)
                stops << m.text;
        return stops;
    }();
    QCOMPARE(problems, QStringList());
    w.close();
    // Three added, one deleted and two imported leave 3 - 1 + 2 = 4.
    QCOMPARE(fromServer(server)->contacts().contacts().size(), 4);
}

void TestServerMainWindow::startWhileTheServerIsAway() {
    ServerAddress server = TestPostgres::instance().createDatabase();
    QVERIFY(ServerBookAdmin::init(server).ok);
    // A PostgreSQL client takes an absolute path as the folder of the server's socket. This one
    // does not exist, so connecting fails while the real server keeps running.
    ServerAddress away = server;
    away.host = tmp_.filePath(u"no-server"_qs);
    ScriptedDialogs dialogs;
    {
        // Quit: no window, no empty book.
        dialogs.choiceAnswers.enqueue(1);
        FrmMain w(desk(away));
        QVERIFY(!w.Form_Load());
        QCOMPARE(dialogs.choices.size(), 1);
        QVERIFY(dialogs.choices[0].text.contains(away.display()));
        // Queued answers are positions in this list: the 1 above is 退出, and the 0 below is 重试.
        QCOMPARE(dialogs.choices[0].buttons, (QStringList{u"重试"_qs, u"退出"_qs}));
    }
    {
        // Retry once the server is back: the book loads.
        QVERIFY(TestPostgres::instance().stop());
        // Drops the choice recorded by the first start, so that the size and choices[0] below
        // speak of this start alone.
        dialogs.choices.clear();
        dialogs.choiceAnswers.enqueue(0);
        // The server comes back while the question is up: any earlier and Form_Load would not have
        // to ask, any later and the retry would fail too. It also leaves the server running for
        // whatever follows.
        dialogs.onChoice = [](const ScriptedDialogs::Choice&) { QVERIFY(TestPostgres::instance().start()); };
        FrmMain w(desk(server));
        QVERIFY(w.Form_Load());
        QCOMPARE(dialogs.choices.size(), 1);
        QVERIFY(dialogs.choices[0].text.contains(u"无法连接服务器"_qs));
        w.close();
    }
}

void TestServerMainWindow::anotherDesksChangesShow() {
    const ServerAddress server = bookWithZhang();
    ScriptedDialogs dialogs;
    const std::unique_ptr<FrmMain> window = openWindow(server);
    QVERIFY(window);
    FrmMain& w = *window;
    // Without a connected link the other desk's changes would not arrive, and the waits below
    // would merely time out.
    QVERIFY(w.sharedBookLink() && w.sharedBookLink()->state() == SharedBookLink::State::Connected);
    w.contacts().view().showListRow(rowOf(w, u"张三"_qs));

    QCOMPARE(runOtherDesk(server, {u"add"_qs, u"李四"_qs, u"乙"_qs}), QString());
    // The wait keeps the event loop running, which the window needs to take in the change; a plain
    // QCOMPARE here would look too early.
    QTRY_COMPARE_WITH_TIMEOUT(listNames(w), (QStringList{u"张三"_qs, u"李四"_qs}), 5000);
    // The panel nobody is editing shows the other desk's change, and the shown customer's history.
    QCOMPARE(runOtherDesk(server, {u"set"_qs, u"张三"_qs, QString::number(kCompany), u"丙"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(controls(w).panel->box(kCompany)->text().trimmed(), u"丙"_qs, 5000);
    QCOMPARE(controls(w).ListView1->subItem(rowOf(w, u"张三"_qs), kCompany), u"丙"_qs);
    QCOMPARE(runOtherDesk(server, {u"history"_qs, u"张三"_qs, u"来电"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(controls(w).lstHistory->count(), 1, 5000);
    QCOMPARE(runOtherDesk(server, {u"remind"_qs, u"张三"_qs, u"3月5日"_qs, u"生日"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(controls(w).lstRemind->count(), 1, 5000);
    // Deleted elsewhere: the row goes and the panel no longer shows a contact that is not there.
    QCOMPARE(runOtherDesk(server, {u"delete"_qs, u"张三"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listNames(w), QStringList{u"李四"_qs}, 5000);
    QCOMPARE(controls(w).panel->box(kName)->text().trimmed(), QString());
    // Row 0 means that no contact is shown.
    QCOMPARE(w.contacts().view().shownRow(), 0);
    QCOMPARE(dialogs.messages.size(), 0);
}

void TestServerMainWindow::aConcurrentChangeIsNeverOverwritten() {
    const ServerAddress server = bookWithZhang();
    ScriptedDialogs dialogs;
    const std::unique_ptr<FrmMain> window = openWindow(server);
    QVERIFY(window);
    FrmMain& w = *window;
    startModifying(w, u"甲改"_qs);
    // Another desk changes the phone meanwhile; the panel being edited keeps what was typed.
    QCOMPARE(runOtherDesk(server, {u"set"_qs, u"张三"_qs, QString::number(kPhone), u"2"_qs}), QString());
    // Waits until the list has the new phone, so the save below meets a change the window already
    // knows about, while the panel has been left alone.
    QTRY_COMPARE_WITH_TIMEOUT(controls(w).ListView1->subItem(rowOf(w, u"张三"_qs), kPhone), u"2"_qs, 5000);
    QCOMPARE(controls(w).panel->box(kCompany)->text(), u"甲改"_qs);

    dialogs.choiceAnswers.enqueue(1); // keep what was typed
    controls(w).panel->cmdSave->click();
    QCOMPARE(dialogs.choices.size(), 1);
    const QString told = dialogs.choices[0].text;
    // The question lists what the other desk changed, here the phone. The company differs just
    // because it was typed on this desk, so it must not appear.
    QVERIFY2(told.contains(u"电话：“1” → “2”"_qs) && !told.contains(u"公司"_qs), qPrintable(told));
    QCOMPARE(dialogs.choices[0].buttons, (QStringList{u"显示现有资料"_qs, u"保留我的输入"_qs}));
    // Nothing was saved; the boxes hold the typed company and the other desk's phone.
    QCOMPARE(serverCell(server, kCompany), u"甲"_qs);
    QCOMPARE(controls(w).panel->box(kCompany)->text().trimmed(), u"甲改"_qs);
    QCOMPARE(controls(w).panel->box(kPhone)->text().trimmed(), u"2"_qs);
    // The panel stays open for editing, because keeping the input merges the two records without
    // saving them; that takes a second click.
    QVERIFY(!controls(w).panel->isLocked());
    controls(w).panel->cmdSave->click();
    // Still one choice: the other desk's phone has been taken in, so the second save has no
    // difference left to ask about.
    QCOMPARE(dialogs.choices.size(), 1);
    QCOMPARE(serverCell(server, kCompany), u"甲改"_qs);
    QCOMPARE(serverCell(server, kPhone), u"2"_qs);

    // Showing the current record instead drops what was typed, and only that.
    startModifying(w, u"不要"_qs);
    // There is no wait this time, so the save may come before the window has heard of the change;
    // it has to be noticed either way.
    QCOMPARE(runOtherDesk(server, {u"set"_qs, u"张三"_qs, QString::number(kCompany), u"丁"_qs}), QString());
    dialogs.choiceAnswers.enqueue(0);
    controls(w).panel->cmdSave->click();
    // Both desks changed the same field, so the text gives three values: 甲改 as saved above, 丁 from
    // the other desk and 不要 as typed here.
    QVERIFY(dialogs.choices[1].text.contains(u"公司：“甲改” → “丁”（您也改动了此项，您输入的是“不要”）"_qs));
    QCOMPARE(controls(w).panel->box(kCompany)->text().trimmed(), u"丁"_qs);
    QVERIFY(controls(w).panel->isLocked());
    QCOMPARE(serverCell(server, kCompany), u"丁"_qs);
}

void TestServerMainWindow::aDeleteAgainstAModify() {
    const ServerAddress server = bookWithZhang();
    ScriptedDialogs dialogs;
    const std::unique_ptr<FrmMain> window = openWindow(server);
    QVERIFY(window);
    FrmMain& w = *window;
    startModifying(w, u"新公司"_qs);
    QCOMPARE(runOtherDesk(server, {u"delete"_qs, u"张三"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listNames(w), QStringList(), 5000);
    // The row is gone from the list, but the panel keeps the typed text because a modification is
    // under way.
    QCOMPARE(controls(w).panel->box(kCompany)->text(), u"新公司"_qs);
    dialogs.choiceAnswers.enqueue(0); // save as a new contact
    controls(w).panel->cmdSave->click();
    QCOMPARE(dialogs.choices.size(), 1);
    QVERIFY(dialogs.choices[0].text.contains(u"另一台电脑删除了此联系人"_qs));
    QCOMPARE(listNames(w), QStringList{u"张三"_qs});
    QCOMPARE(serverCell(server, kCompany), u"新公司"_qs);
    // The phone was not typed in this test; it comes from the record that was open, so the new
    // contact is the whole panel and not just the changed field.
    QCOMPARE(serverCell(server, kPhone), u"1"_qs);
}

void TestServerMainWindow::theServerStopsWhileEditing() {
    const ServerAddress server = bookWithZhang();
    ScriptedDialogs dialogs;
    const std::unique_ptr<FrmMain> window = openWindow(server);
    QVERIFY(window);
    FrmMain& w = *window;
    SharedBookLink* link = w.sharedBookLink();
    startModifying(w, u"停电前输入"_qs);
    QVERIFY(TestPostgres::instance().stop());
    controls(w).panel->cmdSave->click();
    // A server that cannot be reached gives a message and not a choice, and the panel stays
    // unlocked with its text, so the same save can be repeated later.
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.contains(server.display()) && dialogs.messages[0].text.contains(u"尚未保存"_qs),
             qPrintable(dialogs.messages[0].text));
    QVERIFY(!controls(w).panel->isLocked());
    QCOMPARE(controls(w).panel->box(kCompany)->text(), u"停电前输入"_qs);
    // The link notices the loss on its own, apart from the failed save, hence the separate and
    // longer wait.
    QTRY_COMPARE_WITH_TIMEOUT(link->state(), SharedBookLink::State::Away, 15000);
    QVERIFY(link->stateText().contains(u"离线"_qs));
    QCOMPARE(listNames(w), QStringList{u"张三"_qs});

    QVERIFY(TestPostgres::instance().start());
    // The window reconnects by itself. Saving before the link is back could fail again and add a
    // second message.
    QTRY_COMPARE_WITH_TIMEOUT(link->state(), SharedBookLink::State::Connected, 45000);
    controls(w).panel->cmdSave->click();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(controls(w).panel->isLocked());
    QCOMPARE(serverCell(server, kCompany), u"停电前输入"_qs);
}

QTEST_MAIN(TestServerMainWindow)
#include "test_server_mainwindow.moc"

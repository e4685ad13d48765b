/*
 * Drives the main form through the life of reminders: loading, listing, adding, deleting, the list
 * of today's reminders and the prompt to view it. For each test and data row, init builds a fresh
 * data folder with three contacts and installs scripted dialogs; start then writes a reminder file
 * and loads the form on it. Tests act through menu actions, signals or the reminder commands and
 * compare three results: the bytes of the file, the lines of lstRemind, and the messages or
 * questions the scripted dialogs recorded. Settings live outside that folder, so init removes
 * their file first.
 */
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "core/Settings.h"
#include "core/Cp936.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "gui/ListView.h"
#include "reminders/FrmAddDate.h"
#include "reminders/ReminderCommands.h"
#include "reminders/TodayList.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using TestData::gbk;
using TestData::readFile;
using TestData::writeFile;

namespace {

const QString kZhang = u"张三"_qs;
const QString kLi = u"李四"_qs;
const QString kLong = u"abcdefghijk"_qs; // longer than the reminder's name field
const QByteArray kFFFF("\xFF\xFF", 2);

// Builds one record as the file stores it: 10 bytes of name, 8 of date, 40 of memo and 2 of flag,
// 60 in all. The widths count code page 936 bytes, so 13月01日 (four digits and two Chinese
// characters) fills the 8 exactly. kFFFF has to be defined above the fixtures, because constants
// in one source file are initialised in the order of their definition.
QByteArray raw(const QString& name, const QString& date, const QString& memo, bool deleted = false) {
    return Cp936::fixedField(name, 10) + Cp936::fixedField(date, 8) + Cp936::fixedField(memo, 40) +
           (deleted ? kFFFF : QByteArray(2, '\0'));
}

// The flag follows the 58 bytes of name, date and memo. The record is taken by value, so the
// fixture passed in stays unflagged and can be used again.
QByteArray flagged(QByteArray record) {
    return record.replace(58, 2, kFFFF);
}

// Month 13 never comes, so these fixtures never fall on the day the test runs.
const QByteArray kZhang1 = raw(kZhang, u"13月01日"_qs, u"生日"_qs);
// Same name and date as kZhang1, so a deletion by date has to hit both records.
const QByteArray kZhang2 = raw(kZhang, u"13月01日"_qs, u"纪念"_qs);
const QByteArray kZhang3 = raw(kZhang, u"13月02日"_qs, u"签约"_qs);
// Shares its date with kZhang1 but not its name: it shows that deleting 张三's date leaves other
// customers alone.
const QByteArray kLi1 = raw(kLi, u"13月01日"_qs, u"回访"_qs);
const QByteArray kGone = raw(kZhang, u"13月03日"_qs, u"旧"_qs, true);
// The flagged record sits between live ones, so dropping it on load has to move the later ones up:
// 5 records of 60 bytes become 4, in the same order, which is kCompacted.
const QByteArray kFixture = kZhang1 + kGone + kZhang2 + kZhang3 + kLi1;
const QByteArray kCompacted = kZhang1 + kZhang2 + kZhang3 + kLi1;

const QString kPrompt = u"请查看“今日提醒”"_qs;

} // namespace

// QtTest runs every private slot as a test, apart from init, cleanup and the slots ending in
// _data, which it pairs by name with the test they supply. Helpers therefore belong in the plain
// private section, where they aren't run by themselves.
class TestReminderCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadCompactsAndRowClickShows();
    void commandsAreEnabled();
    void addDateWindow_data();
    void addDateWindow();
    void addNeedsACustomer();
    void closeBoxDiscards();
    void unstorableCharactersAreCorrectedInTheWindow();
    void memoBoxHoldsWhatTheFileKeeps_data();
    void memoBoxHoldsWhatTheFileKeeps();
    void longNameIsFiledUnderItsCutName_data();
    void longNameIsFiledUnderItsCutName();
    void deleteFlagsTheDate_data();
    void deleteFlagsTheDate();
    void deleteAJustAddedLine_data();
    void deleteAJustAddedLine();
    void rightClickKeepsTheSelection();
    void fullTableRefusesWithAMessage();
    void deletingAContactTakesRemindersAndHistory();
    void deletingKeepsWhatARemainingContactClaims_data();
    void deletingKeepsWhatARemainingContactClaims();
    void todayListAtLoad();
    void noReminderTodayRemovesTheList();
    void viewCommand_data();
    void viewCommand();
    void promptOnEveryNormalShowing_data();
    void promptOnEveryNormalShowing();

private:
    // Null reminders leave the file as it is, which is how a test restarts on what the last form
    // stored; right after init it means that there is no reminder file. Anything not null replaces
    // the file before the form loads.
    bool start(const QByteArray& reminders);
    // Replaces the contact file of init with contacts of these names, in this order.
    bool writeContacts(const QStringList& names);
    // Rows count from 1 in the order of the contact file: with the contacts of init, 1 is 张三, 2 is
    // 李四 and 3 is the long name.
    void show(int row) { frm_->contacts().ListView1_ItemClick(row); }
    // The lines as the user sees them, date and memo parted by a tab.
    QStringList remindLines() const;
    // Opens frmAddDate with the command and runs step inside it; the window is closed afterwards
    // whatever step did.
    void withAddDate(QAction* command, const std::function<void(FrmAddDate*)>& step);

    // Declared so that destruction runs backwards through them: the form goes first, then the
    // dialogs it talks to, then the folder it works on. cleanup keeps the same order.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FrmMain> frm_;
    QString data_;
    QString file_;
};

// Runs before each data row too, so no row sees files or settings left by another.
void TestReminderCommands::init() {
    // Several tests save settings, and a value left behind would change whether the next form
    // prompts.
    QFile::remove(Settings().fileName());
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    data_ = dir_->path() + u"/Data"_qs;
    file_ = data_ + u"/Reminder"_qs;
    // Creates Data and History in one call; both must exist before the contact and history files
    // are written.
    QVERIFY(QDir().mkpath(data_ + u"/History"_qs));
    QVERIFY(writeFile(data_ + u"/Person.txt"_qs, TestData::contactRecord({kZhang}) +
                                                     TestData::contactRecord({kLi}) +
                                                     TestData::contactRecord({kLong})));
    dialogs_ = std::make_unique<ScriptedDialogs>();
}

// One test object serves all tests, so the members have to be released here rather than by its
// destructor.
void TestReminderCommands::cleanup() {
    frm_.reset();
    dialogs_.reset();
    dir_.reset();
}

// Returns false when the reminder file can't be written or the form fails to load, so callers wrap
// it in QVERIFY.
bool TestReminderCommands::start(const QByteArray& reminders) {
    if (!reminders.isNull() && !writeFile(file_, reminders))
        return false;
    frm_ = std::make_unique<FrmMain>(DataDir(data_));
    return frm_->Form_Load();
}

bool TestReminderCommands::writeContacts(const QStringList& names) {
    QByteArray records;
    for (const QString& name : names)
        records += TestData::contactRecord({name});
    return writeFile(data_ + u"/Person.txt"_qs, records);
}

QStringList TestReminderCommands::remindLines() const {
    QStringList lines;
    for (int i = 0; i < controls(frm_).lstRemind->count(); ++i)
        lines << controls(frm_).lstRemind->item(i)->text();
    return lines;
}

// The command blocks inside the modal window's own event loop, so the step must be queued before
// the trigger: the zero timer fires once that loop runs and finds the window as the active modal
// widget. Capturing by reference works because trigger returns only after the window has closed.
void TestReminderCommands::withAddDate(QAction* command, const std::function<void(FrmAddDate*)>& step) {
    bool opened = false;
    QTimer::singleShot(0, this, [&] {
        auto* window = qobject_cast<FrmAddDate*>(QApplication::activeModalWidget());
        opened = window != nullptr;
        if (!window)
            return;
        step(window);
        // A step that leaves the window open would otherwise keep trigger from returning and hang
        // the test.
        if (window->isVisible())
            window->reject();
    });
    command->trigger();
    QVERIFY(opened);
}

// Loading drops the flagged record from the file and keeps the file as it was before in
// Reminder.bk. After that the list follows the contact shown: three lines for 张三, one for 李四, none
// once the panel is cleared.
void TestReminderCommands::loadCompactsAndRowClickShows() {
    QVERIFY(start(kFixture));
    QCOMPARE(readFile(file_), kCompacted);
    QCOMPARE(readFile(data_ + u"/Reminder.bk"_qs), kFixture);
    show(1);
    QCOMPARE(remindLines(), (QStringList{u"13月01日\t生日"_qs, u"13月01日\t纪念"_qs, u"13月02日\t签约"_qs}));
    show(2);
    QCOMPARE(remindLines(), QStringList{u"13月01日\t回访"_qs});
    emit frm_->contacts().view().panelCleared();
    QVERIFY(remindLines().isEmpty());
    QVERIFY(dialogs_->messages.isEmpty());
}

// Started without a reminder file and without a contact shown: the commands stay enabled and
// answer with a message when they can't act, as addNeedsACustomer and deleteFlagsTheDate check.
void TestReminderCommands::commandsAreEnabled() {
    QVERIFY(start(QByteArray()));
    for (QAction* a :
         {controls(frm_).mnuToday, controls(frm_).mnuAddR, controls(frm_).mnuDeleteR, controls(frm_).mnuAddDate, controls(frm_).mnudeletedate})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
}

void TestReminderCommands::addDateWindow_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("pop-up menu") << u"mnuAddDate"_qs;
    QTest::newRow("main menu") << u"mnuAddR"_qs;
}

// Checks the same window from both menus. What it shows is collected inside the step and compared
// after it has closed, since a failed QCOMPARE in the lambda would leave only the lambda and not
// the test.
void TestReminderCommands::addDateWindow() {
    QFETCH(QString, command);
    QVERIFY(start(kFixture));
    show(1);
    struct Seen {
        QString objectName, title, monthText, dayText, save;
        QStringList months, days;
        // The starting values differ from the expected ones (0 against -1 and 40, true against
        // false), so a step that never ran can't pass the checks below.
        int monthIndex = 0, dayIndex = 0, memoMax = 0;
        bool editable = false, minimise = true, stayedOpen = false, closedAfterSave = false;
        QStringList messages;
    } seen;
    withAddDate(frm_->findChild<QAction*>(command), [&](FrmAddDate* w) {
        seen.objectName = w->objectName();
        seen.title = w->windowTitle();
        for (int i = 0; i < w->comMonth->count(); ++i)
            seen.months << w->comMonth->itemText(i);
        for (int i = 0; i < w->comDate->count(); ++i)
            seen.days << w->comDate->itemText(i);
        seen.monthIndex = w->comMonth->currentIndex();
        seen.dayIndex = w->comDate->currentIndex();
        seen.monthText = w->comMonth->currentText();
        seen.dayText = w->comDate->currentText();
        seen.editable = w->comMonth->isEditable() && w->comDate->isEditable();
        seen.memoMax = w->txtMemo->maxLength();
        seen.save = w->cmdSave->text();
        seen.minimise = w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        // Index 2 is month 03. The day is still empty, so the first save must be refused with a
        // message and leave the window open.
        w->comMonth->setCurrentIndex(2);
        w->cmdSave->click();
        seen.stayedOpen = w->isVisible();
        seen.messages = dialogs_->messageTexts();
        w->comDate->lineEdit()->setText(u"7"_qs); // typed, not picked
        w->txtMemo->setText(u"  生日 "_qs);
        w->cmdSave->click();
        seen.closedAfterSave = !w->isVisible();
    });
    QCOMPARE(seen.objectName, u"frmAddDate"_qs);
    QCOMPARE(seen.title, u"增加提醒日期"_qs);
    // The first loop puts 01 to 12 into months and 13 to 31 into days; the second inserts 01 to 12
    // at positions 0 to 11 of days, which makes it run from 01 to 31.
    QStringList months, days;
    for (int i = 1; i <= 31; ++i)
        (i <= 12 ? months : days) << QStringLiteral("%1").arg(i, 2, 10, QChar(u'0'));
    for (int i = 1; i <= 12; ++i)
        days.insert(i - 1, QStringLiteral("%1").arg(i, 2, 10, QChar(u'0')));
    QCOMPARE(seen.months, months);
    QCOMPARE(seen.days, days);
    // Nothing is preselected, so a date has to be chosen or typed before a save can succeed.
    QCOMPARE(seen.monthIndex, -1);
    QCOMPARE(seen.dayIndex, -1);
    QCOMPARE(seen.monthText, QString());
    QCOMPARE(seen.dayText, QString());
    QVERIFY(seen.editable);
    QCOMPARE(seen.memoMax, 40);
    QCOMPARE(seen.save, u"保存"_qs);
    QVERIFY(!seen.minimise);
    QVERIFY(seen.stayedOpen);
    QCOMPARE(seen.messages, QStringList{u"请选择需要提示的月和日"_qs});
    QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Information);
    QVERIFY(seen.closedAfterSave);
    // Still the one message of the refused save: the second save stored without a word.
    QCOMPARE(dialogs_->messages.size(), 1);

    // Shown at once as typed; stored trimmed and cut; listed trimmed when refilled.
    QCOMPARE(remindLines().last(), u"03月7日\t  生日 "_qs);
    QCOMPARE(readFile(file_), kCompacted + raw(kZhang, u"03月7日"_qs, u"生日"_qs));
    // Going to another contact and back refills the list from the stored records, so the blanks
    // typed around the memo are gone.
    show(2);
    show(1);
    QCOMPARE(remindLines().last(), u"03月7日\t生日"_qs);
}

// No contact has been shown, so the name box is empty and the command stops with a message instead
// of opening the window.
void TestReminderCommands::addNeedsACustomer() {
    QVERIFY(start(kFixture));
    controls(frm_).mnuAddR->trigger();
    QCOMPARE(dialogs_->messageTexts(), QStringList{u"请先选择客户资料"_qs});
    QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Stop);
    // Blanks pass: the name box is tested untrimmed.
    controls(frm_).panel->nameBox()->setText(u"  "_qs);
    // The empty step only proves that the window opens; withAddDate then rejects it, so nothing is
    // stored.
    withAddDate(controls(frm_).mnuAddDate, [](FrmAddDate*) {});
    QCOMPARE(readFile(file_), kCompacted);
}

// Everything needed for a save is filled in, so only the way of closing the window can be what
// keeps the reminder out of the list and the file.
void TestReminderCommands::closeBoxDiscards() {
    QVERIFY(start(kFixture));
    show(1);
    withAddDate(controls(frm_).mnuAddDate, [](FrmAddDate* w) {
        w->comMonth->setCurrentIndex(0);
        w->comDate->setCurrentIndex(0);
        w->txtMemo->setText(u"x"_qs);
        w->close();
    });
    QCOMPARE(remindLines().size(), 3);
    QCOMPARE(readFile(file_), kCompacted);
}

// Characters the reminder file cannot hold are named once; the window stays open with what was
// typed, and the reminder is stored only once they are corrected.
void TestReminderCommands::unstorableCharactersAreCorrectedInTheWindow() {
    QVERIFY(start(kFixture));
    show(1);
    bool stayedOpen = false;
    bool closedAfterCorrection = false;
    QStringList messagesWhileOpen;
    withAddDate(controls(frm_).mnuAddDate, [&](FrmAddDate* w) {
        // Indexes 0 and 1 are month 01 and day 02, hence the 01月02日 expected in the file.
        w->comMonth->setCurrentIndex(0);
        w->comDate->setCurrentIndex(1);
        // The first character comes twice but is to be named once, in the order of first
        // appearance. It also takes two QChars, so the message has to work by whole code points to
        // report U+1F600.
        w->txtMemo->setText(u"生日😀䶮😀"_qs);
        w->cmdSave->click();
        stayedOpen = w->isVisible();
        messagesWhileOpen = dialogs_->messageTexts();
        QCOMPARE(w->txtMemo->text(), u"生日😀䶮😀"_qs);
        w->txtMemo->setText(u"生日"_qs);
        w->cmdSave->click();
        closedAfterCorrection = !w->isVisible();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(messagesWhileOpen.size(), 1);
    // The box is named and each character has its code: a font without it shows an empty box.
    QVERIFY2(messagesWhileOpen[0].contains(u"“事件说明”框中：😀、䶮（U+1F600、U+4DAE）"_qs),
             qPrintable(messagesWhileOpen[0]));
    // Only the box at fault may be named; the name 张三 can be stored.
    QVERIFY2(!messagesWhileOpen[0].contains(u"姓 名"_qs), qPrintable(messagesWhileOpen[0]));
    QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Stop);
    QVERIFY(closedAfterCorrection);
    // The corrected save adds no second message.
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(readFile(file_), kCompacted + raw(kZhang, u"01月02日"_qs, u"生日"_qs));
}

void TestReminderCommands::memoBoxHoldsWhatTheFileKeeps_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("kept");
    // 25 Chinese characters are 50 bytes in code page 936. They would pass the box's maxLength of
    // 40, which counts characters, so these rows depend on a limit counted in bytes: 20 characters
    // fill the 40.
    const QString twentyFive = QString(25, u'事');
    QTest::newRow("typed") << u"type"_qs << twentyFive << QString(20, u'事');
    QTest::newRow("pasted") << u"paste"_qs << twentyFive << QString(20, u'事');
    QTest::newRow("input method") << u"ime"_qs << twentyFive << QString(20, u'事');
    // One letter and 19 Chinese characters make 39 bytes. The next character would need bytes 40
    // and 41, so it is left out whole and one byte stays unused.
    QTest::newRow("mixed, never half a character")
        << u"paste"_qs << (u"a"_qs + twentyFive) << (u"a"_qs + QString(19, u'事'));
    QTest::newRow("latin fits forty") << u"type"_qs << QString(45, u'x') << QString(40, u'x');
}

// The description box takes no more than the 40 bytes the reminder file keeps (20 Chinese
// characters), so what the user sees in it is what is stored and listed.
void TestReminderCommands::memoBoxHoldsWhatTheFileKeeps() {
    QFETCH(QString, how);
    QFETCH(QString, arriving);
    QFETCH(QString, kept);
    QVERIFY(start(QByteArray()));
    show(1);
    QString inBox;
    withAddDate(controls(frm_).mnuAddDate, [&](FrmAddDate* w) {
        w->comMonth->setCurrentIndex(0);
        w->comDate->setCurrentIndex(1);
        w->txtMemo->setFocus();
        // The three ways reach the line edit by different routes: one key event per character, the
        // clipboard with Ctrl+V, and a single commit from an input method. The limit has to hold
        // on each of them.
        if (how == u"type") {
            for (const QChar c : arriving)
                QTest::sendKeyEvent(QTest::Click, w->txtMemo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        } else if (how == u"paste") {
            QApplication::clipboard()->setText(arriving);
            QTest::keyClick(w->txtMemo, Qt::Key_V, Qt::ControlModifier);
        } else {
            QInputMethodEvent commit(QString(), {});
            commit.setCommitString(arriving);
            QApplication::sendEvent(w->txtMemo, &commit);
        }
        // Read before saving, to show that the text was cut on arrival and not only when stored.
        inBox = w->txtMemo->text();
        w->cmdSave->click();
    });
    QCOMPARE(inBox, kept);
    QCOMPARE(readFile(file_), raw(kZhang, u"01月02日"_qs, kept));
    QCOMPARE(remindLines(), QStringList{u"01月02日\t"_qs + kept});
    // The first comparison saw the line added by the save; this one sees it refilled from the
    // store. Both must read the same.
    show(2);
    show(1);
    QCOMPARE(remindLines(), QStringList{u"01月02日\t"_qs + kept});
    QVERIFY(dialogs_->messages.isEmpty());
}

// The first two names take 20 and 12 bytes and are cut after five characters, the third loses its
// last letter. The last one is cut to ab and eight blanks, and the trailing blanks are dropped,
// which leaves ab.
void TestReminderCommands::longNameIsFiledUnderItsCutName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filed");
    QTest::newRow("ten Chinese characters") << u"欧阳一二三四五六七八"_qs << u"欧阳一二三"_qs;
    QTest::newRow("six Chinese characters") << u"欧阳一二三四"_qs << u"欧阳一二三"_qs;
    QTest::newRow("eleven letters") << kLong << u"abcdefghij"_qs;
    QTest::newRow("cut ends in a blank") << u"ab        cd"_qs << u"ab"_qs;
}

// The reminder file keeps 10 bytes of a name. The user is asked before a reminder goes under the
// shortened name; once stored it is listed for the customer, before and after the next start,
// and for every customer whose name is shortened alike.
void TestReminderCommands::longNameIsFiledUnderItsCutName() {
    QFETCH(QString, name);
    QFETCH(QString, filed);
    // Row 1 has the long name, row 2 has exactly the name it is cut to, and row 3 has no reminders
    // and must stay empty.
    QVERIFY(writeContacts({name, filed, kZhang}));
    QVERIFY(start(QByteArray()));
    show(1);
    bool stayedOpen = false;
    withAddDate(controls(frm_).mnuAddDate, [&](FrmAddDate* w) {
        w->comMonth->setCurrentIndex(0);
        w->comDate->setCurrentIndex(1);
        w->txtMemo->setText(u"生日"_qs);
        // The answers are queued before each click because the question comes up during it. The
        // refusal keeps the window open with its input; the second click asks again and, once
        // accepted, stores the reminder.
        dialogs_->questionAnswers.enqueue(false);
        w->cmdSave->click();
        stayedOpen = w->isVisible();
        dialogs_->questionAnswers.enqueue(true);
        w->cmdSave->click();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(dialogs_->questions.size(), 2);
    // The question shows both the full name and the shortened one, so the user can see what will
    // be filed.
    const QString asked = dialogs_->questions[0].text;
    QVERIFY2(asked.contains(u"“"_qs + name + u"”"_qs) && asked.contains(u"“"_qs + filed + u"”"_qs),
             qPrintable(asked));
    QVERIFY(dialogs_->messages.isEmpty());
    const QByteArray stored = raw(filed, u"01月02日"_qs, u"生日"_qs);
    QCOMPARE(readFile(file_), stored);
    const QStringList line{u"01月02日\t生日"_qs};
    QCOMPARE(remindLines(), line);
    // The first turn checks the form that added the reminder, the second one that read it from the
    // file. Each turn ends with a restart that must leave the file unchanged.
    for (int run = 0; run < 2; ++run) {
        show(3);
        QVERIFY(remindLines().isEmpty());
        show(1);
        QCOMPARE(remindLines(), line);
        show(2);
        QCOMPARE(remindLines(), line);
        // The next start reads the same from the file.
        frm_.reset();
        QVERIFY(start(QByteArray()));
        QCOMPARE(readFile(file_), stored);
    }
    // A name that fits is stored without a question.
    show(2);
    QVERIFY(frm_->reminders().AddReminder(u"02"_qs, u"03"_qs, u"x"_qs));
    QCOMPARE(dialogs_->questions.size(), 2);
    QCOMPARE(readFile(file_), stored + raw(filed, u"02月03日"_qs, u"x"_qs));
}

void TestReminderCommands::deleteFlagsTheDate_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("pop-up menu") << u"mnudeletedate"_qs;
    QTest::newRow("main menu") << u"mnuDeleteR"_qs;
}

// Deletion works on a customer's date, not on a single record, and it only sets the flag: the
// records keep their places until the next load drops them.
void TestReminderCommands::deleteFlagsTheDate() {
    QFETCH(QString, command);
    QVERIFY(start(kFixture));
    show(1);
    QAction* action = frm_->findChild<QAction*>(command);
    // No line is selected yet, so the command must stop with a message and leave the file alone.
    action->trigger();
    QCOMPARE(dialogs_->messageTexts(), QStringList{u"请先选择提醒纪录"_qs});
    QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Stop);
    QCOMPARE(readFile(file_), kCompacted);

    // Row 1, counted from 0 here, is the second reminder of 13月01日.
    controls(frm_).lstRemind->setCurrentRow(1);
    action->trigger();
    // Only the selected line leaves at once; the other of that date goes at the next refill.
    QCOMPARE(remindLines(), (QStringList{u"13月01日\t生日"_qs, u"13月02日\t签约"_qs}));
    // Both of 张三's records of that date are flagged, while 李四's record of the same date is kept.
    QCOMPARE(readFile(file_), flagged(kZhang1) + flagged(kZhang2) + kZhang3 + kLi1);
    // The backup now holds the file as it was just before the deletion, no longer the one made at
    // load.
    QCOMPARE(readFile(data_ + u"/Reminder.bk"_qs), kCompacted);
    show(1);
    QCOMPARE(remindLines(), QStringList{u"13月02日\t签约"_qs});
    QCOMPARE(dialogs_->messages.size(), 1);
}

// A new line is listed as typed, while the file keeps the date trimmed and cut to its field, so
// the two can differ. 123月4567日, for example, takes 11 bytes where the field has 8. Deleting the
// line must still find its record.
void TestReminderCommands::deleteAJustAddedLine_data() {
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::newRow("usual") << u"03"_qs << u"07"_qs;
    QTest::newRow("no leading zero") << u"3"_qs << u"7"_qs;
    QTest::newRow("typed blank") << u" 3"_qs << u"07 "_qs;
    QTest::newRow("longer than the field") << u"123"_qs << u"4567"_qs;
}

void TestReminderCommands::deleteAJustAddedLine() {
    QFETCH(QString, month);
    QFETCH(QString, day);
    QVERIFY(start(kFixture));
    show(1);
    QVERIFY(frm_->reminders().AddReminder(month, day, u"x"_qs));
    // New records go to the end of the file, so whatever follows the four loaded ones is the one
    // just added.
    const QByteArray added = readFile(file_).mid(kCompacted.size());
    QCOMPARE(added.size(), 60);
    // The new line is the last of the list as well. Selecting it without a refill in between is
    // the point of the test.
    controls(frm_).lstRemind->setCurrentRow(controls(frm_).lstRemind->count() - 1);
    controls(frm_).mnudeletedate->trigger();
    QCOMPARE(readFile(file_), kCompacted + flagged(added));
    QVERIFY(dialogs_->messages.isEmpty());
}

// A right click on another line opens the pop-up menu but must not move the selection, because the
// delete command acts on the selected line.
void TestReminderCommands::rightClickKeepsTheSelection() {
    QVERIFY(start(kFixture));
    // The form has to be on screen for the items to have real positions and for the menu to pop
    // up.
    frm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm_.get()));
    show(1);
    controls(frm_).lstRemind->setCurrentRow(0);
    const QRect third = controls(frm_).lstRemind->visualItemRect(controls(frm_).lstRemind->item(2));
    QVERIFY(third.isValid());
    QTest::mousePress(controls(frm_).lstRemind->viewport(), Qt::RightButton, {}, third.center());
    QTest::mouseRelease(controls(frm_).lstRemind->viewport(), Qt::RightButton, {}, third.center());
    // The menu may appear only after further events, so the check polls. It is hidden before the
    // selection is read so that it doesn't stay open over the rest of the test.
    QTRY_VERIFY(controls(frm_).mnuReminder->isVisible());
    controls(frm_).mnuReminder->hide();
    QCOMPARE(controls(frm_).lstRemind->currentRow(), 0);
    QVERIFY(!controls(frm_).lstRemind->item(2)->isSelected());
}

// After loading 20000 records there is room for one more; the 20001st fills the table and the next
// is refused. The filler records belong to the name x, so 张三's list shows only what is added here.
void TestReminderCommands::fullTableRefusesWithAMessage() {
    QByteArray many;
    const QByteArray r = raw(u"x"_qs, u"13月01日"_qs, QString());
    for (int i = 0; i < 20000; ++i)
        many += r;
    QVERIFY(start(many));
    show(1);
    QVERIFY(frm_->reminders().AddReminder(u"01"_qs, u"01"_qs, u"a"_qs));
    const QByteArray full = readFile(file_);
    QCOMPARE(full.size(), qsizetype(20001) * 60);
    QCOMPARE(remindLines().size(), 1);
    // The call answers true for the refused reminder as well: the refusal shows in the message and
    // in the unchanged list and file, not in the return value.
    QVERIFY(frm_->reminders().AddReminder(u"01"_qs, u"02"_qs, u"b"_qs));
    QCOMPARE(dialogs_->messageTexts(), QStringList{frm_->reminders().store().fullMessage()});
    QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Stop);
    QCOMPARE(remindLines().size(), 1);
    QCOMPARE(readFile(file_), full);
}

void TestReminderCommands::deletingAContactTakesRemindersAndHistory() {
    const QString history = data_ + u"/History/"_qs + kZhang;
    QVERIFY(writeFile(history, gbk(u"05年01月02日-x\r\n"_qs)));
    QVERIFY(start(kFixture));
    show(1);
    QCOMPARE(controls(frm_).lstHistory->count(), 1);
    // The signal carries the deleted name and the names that remain. It is emitted directly, so
    // the contact file keeps its three contacts and row 2 is still 李四 below. Clearing the panel is
    // what empties both lists.
    emit frm_->contacts().customerDeleted(kZhang, {kLi, kLong});
    emit frm_->contacts().view().panelCleared();
    QCOMPARE(readFile(file_), flagged(kZhang1) + flagged(kZhang2) + flagged(kZhang3) + kLi1);
    QVERIFY(!QFileInfo::exists(history));
    QVERIFY(remindLines().isEmpty());
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    show(2);
    QCOMPARE(remindLines(), QStringList{u"13月01日\t回访"_qs});
    QVERIFY(dialogs_->messages.isEmpty());
    // The next start drops the flagged records.
    frm_.reset();
    QVERIFY(start(QByteArray()));
    QCOMPARE(readFile(file_), kLi1);
}

// The selected rows count from 1: 1 and 2 are 张三, 3 the long name, 4 its cut name, 5 李四. The
// flagged indexes count from 0: 张三's reminder, the one filed under the cut name, 李四's.
void TestReminderCommands::deletingKeepsWhatARemainingContactClaims_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("flaggedAt"); // indexes into the reminders below
    QTest::addColumn<QStringList>("historyGone");
    const QString longName = u"欧阳一二三四五六七八"_qs;
    const QString cutName = u"欧阳一二三"_qs;
    QTest::newRow("one of two contacts of a name") << QList<int>{1} << QList<int>{} << QStringList{};
    QTest::newRow("both contacts of a name") << QList<int>{1, 2} << QList<int>{0} << QStringList{kZhang};
    // History files carry the full name, so the long name's history goes, while the reminder stays
    // because the cut name still claims it.
    QTest::newRow("long name, its cut name remains")
        << QList<int>{3} << QList<int>{} << QStringList{longName};
    QTest::newRow("cut name, a long name cut alike remains")
        << QList<int>{4} << QList<int>{} << QStringList{cutName};
    QTest::newRow("long and cut name") << QList<int>{3, 4} << QList<int>{1} << QStringList{longName, cutName};
    QTest::newRow("another contact") << QList<int>{5} << QList<int>{2} << QStringList{kLi};
}

// Contacts that share a name share its history and reminders, and a name cut to the reminder
// file's 10 bytes shares the reminders filed under it: deleting a contact takes them only when
// no remaining contact claims them.
void TestReminderCommands::deletingKeepsWhatARemainingContactClaims() {
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, flaggedAt);
    QFETCH(QStringList, historyGone);
    const QString longName = u"欧阳一二三四五六七八"_qs;
    const QString cutName = u"欧阳一二三"_qs;
    QVERIFY(writeContacts({kZhang, kZhang, longName, cutName, kLi}));
    const QList<QByteArray> reminders{kZhang1, raw(cutName, u"13月05日"_qs, u"签约"_qs), kLi1};
    QByteArray file;
    for (const QByteArray& r : reminders)
        file += r;
    const QStringList histories{kZhang, longName, cutName, kLi};
    for (const QString& name : histories)
        QVERIFY(writeFile(data_ + u"/History/"_qs + name, gbk(u"05年01月02日-x\r\n"_qs)));
    QVERIFY(start(file));

    // Drops any selection made while loading, so that only the rows of the test data are deleted.
    controls(frm_).ListView1->clearSelection();
    for (int row : selected)
        controls(frm_).ListView1->setRowSelected(row, true);
    controls(frm_).mnuDelete->trigger();
    QByteArray expected;
    for (int i = 0; i < reminders.size(); ++i)
        expected += flaggedAt.contains(i) ? flagged(reminders[i]) : reminders[i];
    QCOMPARE(readFile(file_), expected);
    // The two sides must differ: a history file exists exactly when its name isn't among those
    // expected to be gone.
    for (const QString& name : histories)
        QVERIFY2(QFileInfo::exists(data_ + u"/History/"_qs + name) != historyGone.contains(name),
                 qPrintable(name));
    QVERIFY(dialogs_->messages.isEmpty());
}

// Of four records, two are due: the one in month 13 and the flagged one of 王五 must stay out of the
// list, while a due record with an empty memo still gets its line.
void TestReminderCommands::todayListAtLoad() {
    const QDate today = QDate::currentDate();
    const QString key = TodayList::todayKey(today);
    QVERIFY(Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs));
    QVERIFY(start(raw(kZhang, key, u"生日"_qs) + raw(kLi, u"13月01日"_qs, u"x"_qs) +
                  raw(u"王五"_qs, key, u"旧"_qs, true) + raw(kLi, key, QString())));
    // The expected list was built for the date read at the start; past midnight the comparison
    // would mean nothing.
    if (QDate::currentDate() != today)
        QSKIP("the date changed while the test ran");
    // The list pads by characters, not bytes: the name to 10, the date to 8 and the memo to 40. 张三
    // is two characters and gets 8 blanks, the six characters of the date get 2, and 生日 gets 38.
    const QByteArray date = gbk(key) + "  ";
    QCOMPARE(readFile(data_ + u"/今日提醒.txt"_qs),
             gbk(kZhang) + QByteArray(8, ' ') + '\t' + date + '\t' + gbk(u"生日"_qs) + QByteArray(38, ' ') +
                 "\r\n" + gbk(kLi) + QByteArray(8, ' ') + '\t' + date + '\t' + QByteArray(40, ' ') + "\r\n");
    // A new list for today sets the setting back from Y to N, so it counts as not yet viewed.
    QCOMPARE(Settings().GetSetting(Settings::kViewRemind), u"N"_qs);
}

// A list left from an earlier day is removed when nothing is due, and the setting stays Y because
// there is nothing new to view.
void TestReminderCommands::noReminderTodayRemovesTheList() {
    QVERIFY(writeFile(data_ + u"/今日提醒.txt"_qs, QByteArray("yesterday\r\n")));
    QVERIFY(Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs));
    QVERIFY(start(kFixture));
    QVERIFY(!QFileInfo::exists(data_ + u"/今日提醒.txt"_qs));
    QCOMPARE(Settings().GetSetting(Settings::kViewRemind), u"Y"_qs);
}

void TestReminderCommands::viewCommand_data() {
    QTest::addColumn<bool>("listExists");
    QTest::addColumn<bool>("desktopOpens");
    QTest::newRow("list exists") << true << true;
    QTest::newRow("no program for text files") << true << false;
    QTest::newRow("no reminder today") << false << true;
}

void TestReminderCommands::viewCommand() {
    QFETCH(bool, listExists);
    QFETCH(bool, desktopOpens);
    dialogs_->desktopOpens = desktopOpens;
    QVERIFY(start(listExists ? raw(kZhang, TodayList::todayKey(QDate::currentDate()), u"m"_qs) : kFixture));
    const QString list = data_ + u"/今日提醒.txt"_qs;
    QCOMPARE(QFileInfo::exists(list), listExists);
    // The command records the current date. Taking the date on both sides of it accepts either
    // value if midnight falls in between.
    const QDate before = QDate::currentDate();
    controls(frm_).mnuToday->trigger();
    const QDate after = QDate::currentDate();
    QCOMPARE(Settings().GetSetting(Settings::kViewRemind), u"Y"_qs);
    const QString stored = Settings().GetSetting(Settings::kRemindDate);
    QVERIFY(stored == TodayList::remindDateText(before) || stored == TodayList::remindDateText(after));
    if (listExists) {
        // The stored list stays code page 936; the desktop's editor opens a UTF-8 copy in the
        // user's runtime folder that only the user can read.
        const QByteArray storedList = readFile(list);
        QCOMPARE(storedList,
                 gbk(frm_->reminders().store().dueOn(QDate::currentDate()).first()) +
                     "\r\n");
        const QString copy =
            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/velmora/今日提醒.txt"_qs;
        // The attempt to open the copy is recorded even in the row where the desktop refuses it,
        // so this holds for both outcomes.
        QCOMPARE(dialogs_->openedUrls, QList<QUrl>{QUrl::fromLocalFile(copy)});
        // Besides the encoding, the line ends change too, from CR LF to LF.
        QCOMPARE(readFile(copy), Cp936::decode(storedList).replace(u"\r\n"_qs, u"\n"_qs).toUtf8());
        QVERIFY(readFile(copy).contains(kZhang.toUtf8()));
        // Qt also reports the rights of the current user, which repeat the owner's here, so they
        // are masked out. Any right for the group, for others or to execute would make the
        // comparison fail.
        QCOMPARE(QFileInfo(copy).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readFile(list), storedList);
        if (desktopOpens) {
            QVERIFY(dialogs_->messages.isEmpty());
        } else {
            // Nothing would open: the user is told, with the file to open another way.
            QCOMPARE(dialogs_->messages.size(), 1);
            QVERIFY2(dialogs_->messages[0].text.contains(QDir::toNativeSeparators(copy)),
                     qPrintable(dialogs_->messages[0].text));
            QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
        }
    } else {
        QVERIFY(dialogs_->openedUrls.isEmpty());
        QCOMPARE(dialogs_->messageTexts(), QStringList{u"今日没有提醒记录"_qs});
        QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Information);
    }
}

void TestReminderCommands::promptOnEveryNormalShowing_data() {
    QTest::addColumn<QString>("viewRemind"); // null: absent
    QTest::addColumn<int>("remindDay");      // days from today; 1: absent
    QTest::addColumn<bool>("prompt");
    QTest::newRow("settings absent") << QString() << 1 << true;
    QTest::newRow("N, another date") << u"N"_qs << -1 << true;
    QTest::newRow("N, today") << u"N"_qs << 0 << false;
    QTest::newRow("Y, another date") << u"Y"_qs << -1 << false;
    QTest::newRow("Y, absent date") << u"Y"_qs << 1 << false;
}

// A prompt is due unless the list was marked as viewed (Y) or the stored date is today. It belongs
// to showing the window, not to loading, so no message may exist before show.
void TestReminderCommands::promptOnEveryNormalShowing() {
    QFETCH(QString, viewRemind);
    QFETCH(int, remindDay);
    QFETCH(bool, prompt);
    const QDate today = QDate::currentDate();
    if (!viewRemind.isNull())
        QVERIFY(Settings().SaveSetting(Settings::kViewRemind, viewRemind));
    if (remindDay != 1)
        QVERIFY(Settings().SaveSetting(Settings::kRemindDate,
                                       TodayList::remindDateText(today.addDays(remindDay))));
    QVERIFY(start(kFixture));
    QVERIFY(dialogs_->messages.isEmpty());
    frm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm_.get()));
    // Restoring a minimised window counts as another normal showing, so a row that prompts expects
    // the message twice. The window system may change the state late, hence the polling.
    frm_->showMinimized();
    QTRY_VERIFY(frm_->windowState() & Qt::WindowMinimized);
    frm_->showNormal();
    QTRY_VERIFY(!(frm_->windowState() & Qt::WindowMinimized));
    if (QDate::currentDate() != today)
        QSKIP("the date changed while the test ran");
    const QStringList expected = prompt ? QStringList{kPrompt, kPrompt} : QStringList();
    QCOMPARE(dialogs_->messageTexts(), expected);
    for (const ScriptedDialogs::Message& m : dialogs_->messages) {
        QCOMPARE(m.icon, Dialogs::Icon::Information);
        QCOMPARE(m.title, u"Velmora"_qs);
    }
    // Viewing the list ends the prompting.
    controls(frm_).mnuToday->trigger();
    // Nothing in the fixture is due today, so the command itself leaves a message, which has to go
    // before checking that the next showing stays silent.
    dialogs_->messages.clear();
    emit frm_->shownNormal();
    QVERIFY(dialogs_->messages.isEmpty());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestReminderCommands)
#include "test_reminder_commands.moc"

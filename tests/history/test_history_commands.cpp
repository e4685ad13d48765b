/*
 * Drives the history list of a real main window over a temporary data folder and compares the
 * list, the bytes on disk and the messages. Before each test row init() writes the fixture and
 * loads the window; show() then clicks a contact row, which fills the panel and the lists, and the
 * test works the widgets or emits the contact signals. ScriptedDialogs records messages and
 * answers input boxes, so an answer must be queued before the command that asks for it. Customer
 * files hold code page 936 text, one entry to a line.
 */
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "history/HistoryCommands.h"
#include "flatstore/HistoryFolder.h"
#include "reminders/ReminderRecord.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using TestData::gbk;
using TestData::readFile;
using TestData::writeFile;

namespace {

// The three contacts stand in Person.txt in this order, so they are rows 1, 2 and 3 for show().
const QString kZhang = u"张三"_qs;
const QString kLi = u"李四"_qs;
const QString kEvil = u"../evil"_qs;
// The two entries below as GBK bytes. The literals are split because a hex escape takes every hex
// digit that follows: "\xEA01" would be read as one number. The bare LF line ends are deliberate:
// commands that rewrite the file write CR LF, so a file still equal to this one was not rewritten.
const QByteArray kZhangFile("05\xC4\xEA"
                            "01\xD4\xC2"
                            "02\xC8\xD5-first\n05\xC4\xEA"
                            "01\xD4\xC2"
                            "03\xC8\xD5-second\n");
const QStringList kZhangEntries{u"05年01月02日-first"_qs, u"05年01月03日-second"_qs};
const QByteArray kZhangReminder = ReminderRecord::make(u"张三"_qs, u"03月07日"_qs, u"生日"_qs).toBytes();

// The bytes of a history file after a full rewrite: each entry in GBK, the last one ended by CR LF
// as well. No entries give no bytes.
QByteArray crlf(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& e : entries)
        bytes += gbk(e) + "\r\n";
    return bytes;
}

// Files named in code page 936 bytes, as a zip tool or a Samba share leaves them: Qt's file
// classes only speak UTF-8 names, so these go through the system calls.
bool writeNative(const QByteArray& path, const QByteArray& data) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure. The descriptor is closed in either case, because close()
    // stands before the && that looks at the result.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readNative(const QByteArray& path) {
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY);
    // AutoCloseHandle makes the QFile own the descriptor and close it when it goes out of scope. A
    // file that cannot be opened reads as empty, like one without content, so existence is checked
    // with existsNative().
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return f.readAll();
}

bool existsNative(const QByteArray& path) {
    return ::access(path.constData(), F_OK) == 0;
}

} // namespace

// Each test gets its own folder, dialogs and window, so changes on disk never reach the next one.
// Most tests use the real widgets; a few call a handler or emit a signal directly.
class TestHistoryCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowClickShowsTheCustomersHistory();
    void commandsAreEnabled();
    void add_data();
    void add();
    void modify_data();
    void modify();
    void modifyAndDeleteNeedASelection();
    void deleteRewritesAndTheLastOneRemovesTheFile();
    void doubleClickShowsTheEntry();
    void rightClickKeepsTheSelection();
    void hostileNameKeepsItsFileInsideHistory();
    void addThatCannotBeWrittenKeepsTheMemo();
    void unstorableCharactersAreNamedAndCorrected();
    void gbkNamedFilesFromWindows();
    void listsFollowThePanelsCustomer_data();
    void listsFollowThePanelsCustomer();

private:
    // Takes the name as it is on disk, already encoded where the customer's name needs it.
    QString historyFile(const QString& name) const { return data_ + u"/History/"_qs + name; }
    // Rows count from 1. The click handler is called directly, without a mouse event.
    void show(int row) { frm_->contacts().ListView1_ItemClick(row); }

    // Destroyed in reverse order, the window first and the folder last, just as cleanup() does it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FrmMain> frm_;
    QString data_;
};

void TestHistoryCommands::init() {
    // The settings file lies in the user's own configuration, outside the temporary folder, so
    // values from an earlier run would otherwise survive into this one.
    QFile::remove(QSettings(QSettings::IniFormat, QSettings::UserScope, u"test_history_commands"_qs,
                            u"test_history_commands"_qs)
                      .fileName());
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    data_ = dir_->path() + u"/Data"_qs;
    QVERIFY(QDir().mkpath(data_ + u"/History"_qs));
    // The first contact has a company as well; the second has no history file, and the third has a
    // name that is a path.
    QVERIFY(writeFile(data_ + u"/Person.txt"_qs, TestData::contactRecord({kZhang, u"甲公司"_qs}) +
                                                     TestData::contactRecord({kLi}) +
                                                     TestData::contactRecord({kEvil})));
    QVERIFY(writeFile(historyFile(kZhang), kZhangFile));
    QVERIFY(writeFile(data_ + u"/Reminder"_qs, kZhangReminder));
    // Must exist before the window, so that messages raised while it loads are caught as well.
    dialogs_ = std::make_unique<ScriptedDialogs>();
    frm_ = std::make_unique<FrmMain>(DataDir(data_));
    QVERIFY(frm_->Form_Load());
    frm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm_.get()));
    // Drops what loading reported, so the tests can count messages from zero.
    dialogs_->messages.clear();
}

void TestHistoryCommands::cleanup() {
    // The window goes first, while its dialogs and data folder still exist.
    frm_.reset();
    dialogs_.reset();
    dir_.reset();
}

void TestHistoryCommands::rowClickShowsTheCustomersHistory() {
    show(1);
    QCOMPARE(controls(frm_).panel->nameBox()->text(), kZhang);
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    QCOMPARE(controls(frm_).lstHistory->item(0)->text(), kZhangEntries[0]);
    QCOMPARE(controls(frm_).lstHistory->item(1)->text(), kZhangEntries[1]);
    show(2);
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    // Filled again first, so that the empty list below is the work of the signal and not left over
    // from row 2.
    show(1);
    emit frm_->contacts().view().panelCleared();
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    QVERIFY(dialogs_->messages.isEmpty());
}

// Nobody has been clicked yet: the commands stay enabled without a customer and answer a missing
// selection with a message, as modifyAndDeleteNeedASelection() checks.
void TestHistoryCommands::commandsAreEnabled() {
    QVERIFY(controls(frm_).mnuSModify->isEnabled());
    QVERIFY(controls(frm_).mnuSDelete->isEnabled());
}

void TestHistoryCommands::add_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<bool>("viaEnter");
    QTest::addColumn<QString>("entryText"); // empty: refused
    QTest::newRow("button") << kZhang << u"拜访"_qs << false << u"拜访"_qs;
    QTest::newRow("enter") << kZhang << u"拜访"_qs << true << u"拜访"_qs;
    // The entry must land in the file of the trimmed name, the one already on disk.
    QTest::newRow("memo and name trimmed") << u" 张三 "_qs << u"  送样品  "_qs << false << u"送样品"_qs;
    QTest::newRow("blank memo passes") << kZhang << u"   "_qs << false << QString(u""_qs);
    QTest::newRow("no memo") << kZhang << QString() << false << QString();
    QTest::newRow("no memo, enter") << kZhang << QString() << true << QString();
    QTest::newRow("no name") << QString() << u"x"_qs << false << QString();
    QTest::newRow("blank name") << u"   "_qs << u"x"_qs << true << QString();
}

void TestHistoryCommands::add() {
    QFETCH(QString, name);
    QFETCH(QString, memo);
    QFETCH(bool, viaEnter);
    QFETCH(QString, entryText);
    show(1);
    // Set after the row click, so the command meets the name in the box and not the one of the
    // clicked row.
    controls(frm_).panel->nameBox()->setText(name);
    controls(frm_).txtMemo->setText(memo);
    // Null, not merely empty, marks a refusal. That lets a row expect an accepted entry with no
    // text after its dash, as for the memo of blanks.
    const bool refused = entryText.isNull();
    // Taken on both sides of the click: if midnight falls between them, the stamp may carry either
    // day.
    const QDate before = QDate::currentDate();
    if (viaEnter)
        QTest::keyClick(controls(frm_).txtMemo, Qt::Key_Return);
    else
        controls(frm_).cmdAddHistory->click();
    const QDate after = QDate::currentDate();

    if (refused) {
        QCOMPARE(dialogs_->messageTexts(), QStringList{u"请输入历史描述或选择对应的客户记录"_qs});
        QCOMPARE(dialogs_->messages.first().icon, Dialogs::Icon::Stop);
        QCOMPARE(dialogs_->messages.first().title, u"Velmora"_qs);
        // A refusal changes nothing: list and file stay as they were, and the memo stays in its
        // box to be completed.
        QCOMPARE(controls(frm_).lstHistory->count(), 2);
        QCOMPARE(readFile(historyFile(kZhang)), kZhangFile);
        QCOMPARE(controls(frm_).txtMemo->text(), memo);
        return;
    }
    QVERIFY(dialogs_->messages.isEmpty());
    QCOMPARE(controls(frm_).lstHistory->count(), 3);
    const QString entry = controls(frm_).lstHistory->item(2)->text();
    QVERIFY2(entry == HistoryFolder::makeEntry(before, memo) || entry == HistoryFolder::makeEntry(after, memo),
             qPrintable(entry));
    // Shows the trimming on its own, since makeEntry() was given the memo with its blanks.
    QVERIFY(entry.endsWith(u'-' + entryText));
    // Adding appends: the two old lines keep their LF, and only the new one ends in CR LF.
    QCOMPARE(readFile(historyFile(kZhang)), kZhangFile + gbk(entry) + "\r\n");
    QVERIFY(controls(frm_).txtMemo->text().isEmpty());
}

void TestHistoryCommands::modify_data() {
    // No value stands for a cancelled input box, which differs from an empty answer although both
    // keep the entry.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("expected");
    // The answer replaces the whole entry, date included; nothing puts a stamp back in front.
    QTest::newRow("new text, stamp dropped") << std::optional<QString>(u"改过的内容"_qs) << u"改过的内容"_qs;
    QTest::newRow("answer trimmed") << std::optional<QString>(u"  05年01月02日-改  "_qs)
                                    << u"05年01月02日-改"_qs;
    QTest::newRow("empty answer keeps it") << std::optional<QString>(QString()) << kZhangEntries[0];
    QTest::newRow("blank answer keeps it") << std::optional<QString>(u"   "_qs) << kZhangEntries[0];
    QTest::newRow("cancel keeps it") << std::optional<QString>() << kZhangEntries[0];
}

void TestHistoryCommands::modify() {
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, expected);
    show(1);
    controls(frm_).lstHistory->setCurrentRow(0);
    dialogs_->inputAnswers.enqueue(answer);
    controls(frm_).mnuSModify->trigger();
    QCOMPARE(dialogs_->inputs.size(), 1);
    QCOMPARE(dialogs_->inputs[0].prompt, u"请输入更改内容"_qs);
    QCOMPARE(dialogs_->inputs[0].title, u"更改历史明细"_qs);
    // The box offers the whole entry, stamp included, so the user can keep the date by editing
    // around it.
    QCOMPARE(dialogs_->inputs[0].defaultText, kZhangEntries[0]);
    QCOMPARE(controls(frm_).lstHistory->item(0)->text(), expected);
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    // Rewritten in every case: the fixture's LF line ends become CR LF.
    QCOMPARE(readFile(historyFile(kZhang)), crlf({expected, kZhangEntries[1]}));
    QVERIFY(dialogs_->messages.isEmpty());
}

// A customer is shown but no entry is current. Both commands must stop before an input box opens
// or the file is touched; its LF line ends prove the latter.
void TestHistoryCommands::modifyAndDeleteNeedASelection() {
    show(1);
    controls(frm_).mnuSModify->trigger();
    controls(frm_).mnuSDelete->trigger();
    QCOMPARE(dialogs_->messageTexts(), (QStringList{u"请选择有效记录"_qs, u"请选择将要删除的记录"_qs}));
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs_->messages[1].icon, Dialogs::Icon::Stop);
    QVERIFY(dialogs_->inputs.isEmpty());
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    QCOMPARE(readFile(historyFile(kZhang)), kZhangFile);
}

void TestHistoryCommands::deleteRewritesAndTheLastOneRemovesTheFile() {
    show(1);
    controls(frm_).lstHistory->setCurrentRow(0);
    controls(frm_).mnuSDelete->trigger();
    QCOMPARE(controls(frm_).lstHistory->count(), 1);
    QCOMPARE(controls(frm_).lstHistory->item(0)->text(), kZhangEntries[1]);
    QCOMPARE(readFile(historyFile(kZhang)), crlf({kZhangEntries[1]}));
    // Deleting the remaining entry removes the file instead of leaving an empty one.
    controls(frm_).lstHistory->setCurrentRow(0);
    controls(frm_).mnuSDelete->trigger();
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    QVERIFY(!QFileInfo::exists(historyFile(kZhang)));
    // Going to another customer and back reads the history afresh, so the deletion is seen to hold
    // beyond the list on screen.
    show(2);
    show(1);
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    QVERIFY(dialogs_->messages.isEmpty());
}

void TestHistoryCommands::doubleClickShowsTheEntry() {
    show(1);
    // With no entry current the handler still shows its box, with an empty text.
    frm_->history().lstHistory_DblClick();
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(dialogs_->messages[0].text, QString());
    QCOMPARE(dialogs_->messages[0].title, u"历史纪录"_qs);
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Information);

    // Item rectangles are in viewport coordinates, and the viewport is what receives the mouse
    // events.
    const QRect second = controls(frm_).lstHistory->visualItemRect(controls(frm_).lstHistory->item(1));
    // A real double-click: the first click selects, the second arrives as a double-click.
    QTest::mouseClick(controls(frm_).lstHistory->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(controls(frm_).lstHistory->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(dialogs_->messages.size(), 2);
    QCOMPARE(dialogs_->messages[1].text, kZhangEntries[1]);
    QCOMPARE(dialogs_->messages[1].title, u"历史纪录"_qs);
    QCOMPARE(controls(frm_).lstHistory->toolTip(), u"双击鼠标显示详细内容"_qs);
}

void TestHistoryCommands::rightClickKeepsTheSelection() {
    show(1);
    controls(frm_).lstHistory->setCurrentRow(0);
    const QRect second = controls(frm_).lstHistory->visualItemRect(controls(frm_).lstHistory->item(1));
    QTest::mousePress(controls(frm_).lstHistory->viewport(), Qt::RightButton, {}, second.center());
    QTest::mouseRelease(controls(frm_).lstHistory->viewport(), Qt::RightButton, {}, second.center());
    // The menu may come up only after events have been processed, so this polls instead of
    // checking once.
    QTRY_VERIFY(controls(frm_).mnuSubMenu->isVisible());
    controls(frm_).mnuSubMenu->hide();
    QCOMPARE(controls(frm_).lstHistory->currentRow(), 0);
    QVERIFY(controls(frm_).lstHistory->item(0)->isSelected());
    QVERIFY(!controls(frm_).lstHistory->item(1)->isSelected());
    // The first entry goes, not the one under the mouse: the menu acts on the selection.
    controls(frm_).mnuSDelete->trigger();
    QCOMPARE(controls(frm_).lstHistory->count(), 1);
    QCOMPARE(controls(frm_).lstHistory->item(0)->text(), kZhangEntries[1]);
}

void TestHistoryCommands::hostileNameKeepsItsFileInsideHistory() {
    show(3);
    QCOMPARE(controls(frm_).panel->nameBox()->text(), kEvil);
    controls(frm_).txtMemo->setText(u"x"_qs);
    controls(frm_).cmdAddHistory->click();
    QVERIFY(dialogs_->messages.isEmpty());
    // The slash is stored as %002F, its code in hex, behind a leading colon, so "../evil" becomes
    // the plain file name ":..%002Fevil". Taken as a path from Data/History it would be Data/evil,
    // which must not exist.
    QVERIFY(QFileInfo(historyFile(u":..%002Fevil"_qs)).isFile());
    QVERIFY(!QFileInfo::exists(dir_->path() + u"/evil"_qs));
    QVERIFY(!QFileInfo::exists(data_ + u"/evil"_qs));
    // Away and back, so the entry is read from disk: reading has to arrive at the same encoded
    // name as writing.
    show(1);
    show(3);
    QCOMPARE(controls(frm_).lstHistory->count(), 1);
    // Deletion must encode the name too, and must leave the other customer's file alone.
    emit frm_->contacts().customerDeleted(kEvil, {});
    QVERIFY(!QFileInfo::exists(historyFile(u":..%002Fevil"_qs)));
    QCOMPARE(QDir(data_ + u"/History"_qs).entryList(QDir::Files), QStringList{kZhang});
}

void TestHistoryCommands::addThatCannotBeWrittenKeepsTheMemo() {
    show(2);
    // A folder in the place of the history file makes writing fail for root as well, which taking
    // away permissions would not.
    QVERIFY(QDir().mkpath(historyFile(kLi)));
    controls(frm_).txtMemo->setText(u"备注"_qs);
    controls(frm_).cmdAddHistory->click();
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages[0].text.contains(QDir::toNativeSeparators(historyFile(kLi))));
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    // An entry that did not reach the disk must not appear in the list, and the memo stays for
    // another try.
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    QCOMPARE(controls(frm_).txtMemo->text(), u"备注"_qs);
}

// Characters a history file cannot hold are named once and never stored as "?".
void TestHistoryCommands::unstorableCharactersAreNamedAndCorrected() {
    show(1);
    // The emoji has no code in code page 936. The message names the box, the character and its
    // code point, and neither list nor file changes.
    controls(frm_).txtMemo->setText(u"送样品😀"_qs);
    controls(frm_).cmdAddHistory->click();
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY2(dialogs_->messages[0].text.contains(u"“历史描述”框中：😀（U+1F600）"_qs),
             qPrintable(dialogs_->messages[0].text));
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(controls(frm_).txtMemo->text(), u"送样品😀"_qs);
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    QCOMPARE(readFile(historyFile(kZhang)), kZhangFile);

    // Modifying: the input box comes back with the answer until it can be stored.
    controls(frm_).lstHistory->setCurrentRow(0);
    // U+20000 cannot be stored either, so the first answer is refused and the box opens again with
    // it as the default text. The second answer is stored. That makes two inputs, and one message
    // more than before.
    dialogs_->inputAnswers.enqueue(u"改为𠀀"_qs);
    dialogs_->inputAnswers.enqueue(u"改为好"_qs);
    controls(frm_).mnuSModify->trigger();
    QCOMPARE(dialogs_->inputs.size(), 2);
    QCOMPARE(dialogs_->inputs[1].defaultText, u"改为𠀀"_qs);
    QCOMPARE(dialogs_->messages.size(), 2);
    QVERIFY2(dialogs_->messages[1].text.contains(u"“更改内容”框中：𠀀（U+20000）"_qs),
             qPrintable(dialogs_->messages[1].text));
    QCOMPARE(readFile(historyFile(kZhang)), crlf({u"改为好"_qs, kZhangEntries[1]}));

    // A new contact's name with such a character gets no history file of its own.
    controls(frm_).mnuAdd->trigger();
    controls(frm_).panel->nameBox()->setText(u"王😀"_qs);
    controls(frm_).txtMemo->setText(u"拜访"_qs);
    controls(frm_).cmdAddHistory->click();
    QCOMPARE(dialogs_->messages.size(), 3);
    QVERIFY2(dialogs_->messages[2].text.contains(u"“姓 名”框中：😀（U+1F600）"_qs),
             qPrintable(dialogs_->messages[2].text));
    // The memo is storable this time, so only the name box may be blamed.
    QVERIFY(!dialogs_->messages[2].text.contains(u"历史描述"_qs));
    QCOMPARE(QDir(data_ + u"/History"_qs).entryList(QDir::Files), QStringList{kZhang});
}

// A history folder copied from Windows: a customer whose UTF-8 file is missing finds the file
// named in GBK bytes, which takes the UTF-8 name at the first write; a UTF-8 file always wins and
// the GBK one beside it is left as it is until the customer is deleted.
void TestHistoryCommands::gbkNamedFilesFromWindows() {
    // Paths are put together as bytes: a UTF-8 folder followed by a GBK name is not valid UTF-8 as
    // a whole and would not survive a QString.
    const QByteArray folder = QFile::encodeName(data_ + u"/History/"_qs);
    const QByteArray liGbk = folder + gbk(kLi);
    const QByteArray zhangGbk = folder + gbk(kZhang);
    // Written with CR LF, and with text found nowhere else, so the file can be recognised after it
    // has changed its name.
    const QByteArray liOld = crlf({u"05年01月02日-旧事"_qs});
    QVERIFY(writeNative(liGbk, liOld));
    // Text unlike the UTF-8 file's, to show which of the two was read or written.
    QVERIFY(writeNative(zhangGbk, QByteArray("stale\r\n")));
    QVERIFY(!existsNative(QFile::encodeName(historyFile(kLi))));

    // No UTF-8 file exists for this customer, so the entry can only come from the GBK one.
    show(2);
    QCOMPARE(controls(frm_).lstHistory->count(), 1);
    QCOMPARE(controls(frm_).lstHistory->item(0)->text(), u"05年01月02日-旧事"_qs);
    controls(frm_).txtMemo->setText(u"新事"_qs);
    controls(frm_).cmdAddHistory->click();
    QVERIFY(dialogs_->messages.isEmpty());
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    // The old name is gone, and the file under the new one holds the old bytes followed by the
    // added line: nothing was lost or doubled on the way.
    QVERIFY(!existsNative(liGbk));
    QCOMPARE(readFile(historyFile(kLi)), liOld + gbk(controls(frm_).lstHistory->item(1)->text()) + "\r\n");

    show(1);
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    QCOMPARE(controls(frm_).lstHistory->item(0)->text(), kZhangEntries[0]);
    controls(frm_).lstHistory->setCurrentRow(0);
    // A rewrite is the step that could disturb the second file; only the UTF-8 one may change.
    controls(frm_).mnuSDelete->trigger();
    QCOMPARE(readFile(historyFile(kZhang)), crlf({kZhangEntries[1]}));
    QCOMPARE(readNative(zhangGbk), QByteArray("stale\r\n"));

    // Deleting the customer takes both files, so the stale one cannot come back as its history.
    emit frm_->contacts().customerDeleted(kZhang, {});
    QVERIFY(!existsNative(zhangGbk));
    QVERIFY(!QFileInfo::exists(historyFile(kZhang)));
    QVERIFY(dialogs_->messages.isEmpty());
}

void TestHistoryCommands::listsFollowThePanelsCustomer_data() {
    // Each step is a word the test turns into a menu command or a button of the panel.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("find") << QStringList{u"find"_qs};
    QTest::newRow("find, cancel") << QStringList{u"find"_qs, u"cancel"_qs};
    QTest::newRow("modify, cancel") << QStringList{u"modify"_qs, u"cancel"_qs};
    QTest::newRow("search closed without a click") << QStringList{u"find"_qs, u"search"_qs};
}

// Whenever the panel stops showing the customer, the lists stop showing its entries, so their
// commands cannot rewrite another customer's files (or a file named after an empty panel).
void TestHistoryCommands::listsFollowThePanelsCustomer() {
    QFETCH(QStringList, steps);
    show(1);
    QCOMPARE(controls(frm_).lstHistory->count(), 2);
    QCOMPARE(controls(frm_).lstRemind->count(), 1);
    for (const QString& step : steps) {
        if (step == u"find") {
            controls(frm_).mnuFind->trigger();
            // The dangerous moment: the panel now names another customer, while the lists were
            // filled for the first one.
            controls(frm_).panel->nameBox()->setText(kLi);
        } else if (step == u"modify") {
            controls(frm_).mnuModify->trigger();
        } else if (step == u"cancel") {
            controls(frm_).panel->cmdCancel->click();
        } else if (step == u"search") {
            bool resultsShown = false;
            // The click below does not return while the results window is open, so the timer is
            // set beforehand and closes it from within the window's own event loop. resultsShown
            // proves that it was the search window and that it really came up.
            QTimer::singleShot(0, this, [&resultsShown] {
                if (QWidget* results = QApplication::activeModalWidget()) {
                    resultsShown = results->objectName() == u"frmSearch";
                    results->close();
                }
            });
            controls(frm_).panel->cmdSearch->click();
            QVERIFY(resultsShown);
        }
    }
    QCOMPARE(controls(frm_).lstHistory->count(), 0);
    QCOMPARE(controls(frm_).lstRemind->count(), 0);

    // Selecting row 0 of an empty list selects nothing, so the commands below find no entry to act
    // on.
    controls(frm_).lstHistory->setCurrentRow(0);
    controls(frm_).lstRemind->setCurrentRow(0);
    // Queued in case the input box opens after all: the answer would then be written and show up
    // in the files compared below.
    dialogs_->inputAnswers.enqueue(u"改"_qs);
    controls(frm_).mnuSModify->trigger();
    controls(frm_).mnuSDelete->trigger();
    controls(frm_).mnuDeleteR->trigger();
    QCOMPARE(dialogs_->messageTexts(),
             (QStringList{u"请选择有效记录"_qs, u"请选择将要删除的记录"_qs, u"请先选择提醒纪录"_qs}));
    // Hidden and System widen the listing, so a stray file with a leading dot would be noticed
    // too.
    QCOMPARE(QDir(data_ + u"/History"_qs).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{kZhang});
    // Equal to the fixture with its LF line ends, so the file was not even rewritten with the same
    // entries.
    QCOMPARE(readFile(historyFile(kZhang)), kZhangFile);
    QCOMPARE(readFile(data_ + u"/Reminder"_qs), kZhangReminder);
}

QTEST_MAIN(TestHistoryCommands)
#include "test_history_commands.moc"

// Customer data private to its user: what the program creates is 0700 / 0600 whatever the umask,
// every later write keeps it so, and a folder found open to others is made private only when the
// user says so, once.
#include "core/DataLock.h"
#include "gui/DataPrivacy.h"
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "core/Cp936.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "history/HistoryCommands.h"
#include "flatstore/HistoryFolder.h"
#include "reminders/ReminderCommands.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"
#include "telephony/IpPrefixSetting.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Every folder and file below root (root included) with its permission bits.
QMap<QString, int> modesBelow(const QString& root) {
    // The iterator returns only what lies below root, so root's own mode is put in by hand.
    QMap<QString, int> modes{{root, TestData::mode(root)}};
    // Hidden brings in dot files and System brings in links whose target is gone. Links to folders
    // are not followed, so the walk stays below root.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        modes.insert(path, TestData::mode(path));
    }
    return modes;
}

// The paths whose permissions are not the private ones.
QStringList notPrivate(const QMap<QString, int>& modes) {
    // Each offender becomes its path and its mode in octal, such as "…/Person.txt 644". Comparing
    // this list with an empty one makes a failed check print which paths are wrong.
    QStringList wrong;
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        if (it.value() != (QFileInfo(it.key()).isDir() ? 0700 : 0600))
            wrong << QStringLiteral("%1 %2").arg(it.key()).arg(it.value(), 0, 8);
    return wrong;
}

} // namespace

// Each test starts from fresh user homes, a known umask and an empty temporary folder; root() lies
// inside that folder and does not exist until the test or the program makes it.
class TestDataPrivacy : public QObject {
    Q_OBJECT
private slots:
    void init() {
        TestData::resetUserHomes();
        Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
        // Under 022 a plain create gives 0755 folders and 0644 files, so a 0700 or 0600 found
        // later was set on purpose and is not a gift of the umask. The old mask is kept for
        // cleanup().
        savedMask_ = ::umask(022);
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    // The umask belongs to the whole process, so it has to be put back once the test is over.
    void cleanup() {
        dialogs_.reset();
        tmp_.reset();
        ::umask(savedMask_);
    }
    void firstStartAndEveryWriteArePrivate();
    void openFolderIsAskedOnce_data();
    void openFolderIsAskedOnce();
    void anyOpenAgreesWithTheList_data();
    void anyOpenAgreesWithTheList();
    void answerReadAheadIsTheOneUsed();

private:
    QString root() const { return tmp_->filePath(u"Data"_qs); }
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    mode_t savedMask_ = 022;
};

void TestDataPrivacy::firstStartAndEveryWriteArePrivate() {
    const DataDir data(root());
    // The lock is taken before the window is built, so its file is among those looked for below.
    DataLock lock(data);
    QVERIFY(lock.acquire());
    FrmMain w(data);
    QVERIFY(w.Form_Load());
    const Settings settings;
    // These two saves make sure the settings file and the prefix's key file exist before their
    // modes are read.
    QVERIFY(settings.SaveSetting(Settings::kStartUp, u"0"_qs));
    QVERIFY(IpPrefixSetting::save(settings, u"17951"_qs).isEmpty());

    QMap<QString, int> modes = modesBelow(root());
    // A missing file has no entry in the map and notPrivate() would pass over it, so presence is
    // checked first.
    for (const QString& path : {data.root(), data.history(), data.logFiles(), data.personFile(),
                                data.reminderFile(), data.lockFile()})
        QVERIFY2(modes.contains(path), qPrintable(path));
    QCOMPARE(notPrivate(modes), QStringList());
    // Both files are checked by name because modesBelow() covers only the data folder.
    QCOMPARE(TestData::mode(settings.fileName()), 0600);
    QCOMPARE(TestData::mode(IpPrefixSetting::keyFile(settings)), 0600);
    QVERIFY(dialogs_->choices.isEmpty()); // a folder the program made is private: nothing to ask

    // Add, modify, history, reminder, import, delete: every file written stays private.
    controls(w).mnuAdd->trigger();
    controls(w).panel->box(kName)->setText(u"甲"_qs);
    controls(w).panel->cmdSave->click();
    // Modify works on the contact on show, so the new row is shown first; list rows count from 1.
    w.contacts().view().showListRow(1);
    controls(w).mnuModify->trigger();
    controls(w).panel->box(kCompany)->setText(u"公司"_qs);
    controls(w).panel->cmdSave->click();
    QVERIFY(w.history().AppendHistory(u"甲"_qs, u"26年01月02日-来访"_qs));
    QVERIFY(HistoryFolder(data.history())
                .SaveHistory(u"甲"_qs, {u"26年01月02日-来访"_qs, u"26年01月03日-回访"_qs})
                .ok);
    QVERIFY(w.reminders().AddReminder(u"1"_qs, u"2"_qs, u"生日"_qs));
    // The CSV lies beside the data folder, not in it, so its own mode does not enter the walk.
    // After the header line it holds two contacts.
    const QString csv = tmp_->filePath(u"in.csv"_qs);
    QVERIFY(TestData::writeFile(csv, Cp936::encode(u"header\r\n乙\r\n丙\r\n"_qs)));
    dialogs_->fileAnswers.enqueue(csv);
    controls(w).mnuImport->trigger();
    controls(w).ListView1->clearSelection();
    controls(w).ListView1->setRowSelected(2, true);
    controls(w).mnuDelete->trigger();
    // Failure messages are picked out by the word for "cannot"; none may have come up during all
    // these writes.
    QCOMPARE(dialogs_->messageTexts().filter(u"无法"_qs), QStringList());
    // One contact added, two imported and row 2 deleted: 1 + 2 - 1 = 2.
    QCOMPARE(controls(w).ListView1->rowCount(), 2);

    modes = modesBelow(root());
    QVERIFY(modes.contains(data.history() + u"/甲"_qs));
    QCOMPARE(notPrivate(modes), QStringList());
    w.close();
    // Closing the window may write once more, so the folder is walked again afterwards.
    QCOMPARE(notPrivate(modesBelow(root())), QStringList());
}

void TestDataPrivacy::openFolderIsAskedOnce_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("remembered");
    // The answer is the index of the button pressed: 0 for the first, 1 for the second, -1 when
    // the question is closed. Only a real answer is remembered.
    QTest::newRow("made private") << 0 << true;
    QTest::newRow("kept as it is") << 1 << true;
    QTest::newRow("closed without an answer") << -1 << false;
}

void TestDataPrivacy::openFolderIsAskedOnce() {
    QFETCH(int, answer);
    QFETCH(bool, remembered);
    // As a copy from elsewhere leaves it: folders 0755, files 0644; and a link to a file outside.
    QVERIFY(QDir().mkpath(root() + u"/History"_qs));
    QVERIFY(TestData::writeFile(root() + u"/Person.txt"_qs, TestData::contactRecord({u"甲"_qs})));
    QVERIFY(TestData::writeFile(root() + u"/History/甲"_qs, "x\r\n"));
    const QString outside = tmp_->filePath(u"outside.txt"_qs);
    QVERIFY(TestData::writeFile(outside, "y"));
    QVERIFY(QFile::link(outside, root() + u"/link"_qs));
    ::chmod(QFile::encodeName(root()).constData(), 0755);
    const QMap<QString, int> before = modesBelow(root());

    const DataPrivacy privacy(root());
    // The comparison is ordered: the root first, then each folder before its contents. The link is
    // absent although the file behind it is open.
    QCOMPARE(privacy.openPaths(), (QStringList{root(), root() + u"/History"_qs, root() + u"/History/甲"_qs,
                                               root() + u"/Person.txt"_qs}));
    // The answer has to be queued before the call, since checkAtStart() asks and takes it before
    // it returns.
    dialogs_->choiceAnswers.enqueue(answer);
    privacy.checkAtStart(nullptr, Settings());
    QCOMPARE(dialogs_->choices.size(), 1);
    QCOMPARE(dialogs_->choices[0].text, DataPrivacy::questionText(root()));
    QVERIFY(dialogs_->choices[0].text.contains(QDir::toNativeSeparators(root())));
    QCOMPARE(dialogs_->choices[0].buttons, (QStringList{u"只允许本用户访问"_qs, u"保持现状"_qs}));

    QMap<QString, int> after = modesBelow(root());
    // The link is never made private, so its entry would show up as wrong in the first case.
    after.remove(root() + u"/link"_qs);
    if (answer == 0) {
        QCOMPARE(notPrivate(after), QStringList());
        QVERIFY(privacy.openPaths().isEmpty());
    } else {
        QCOMPARE(modesBelow(root()), before);
    }
    QCOMPARE(TestData::mode(outside), 0644); // never through a link
    QCOMPARE(TestData::readFile(root() + u"/Person.txt"_qs), TestData::contactRecord({u"甲"_qs}));

    // The next start asks only when no answer was given.
    ::chmod(QFile::encodeName(root()).constData(), 0755);
    // The root was opened again just above, so there is something to ask about. With an answer on
    // record the count stays at 1; after a closed question it goes to 2.
    privacy.checkAtStart(nullptr, Settings());
    QCOMPARE(dialogs_->choices.size(), remembered ? 1 : 2);
    QCOMPARE(Settings().Contains(DataPrivacy::kSettingKey), remembered);
}

// The program walks the folder on another thread while the password window waits; the load
// takes that answer instead of walking again.
void TestDataPrivacy::answerReadAheadIsTheOneUsed() {
    QVERIFY(QDir().mkpath(root()));
    ::chmod(QFile::encodeName(root()).constData(), 0755);
    const DataPrivacy privacy(root());
    QVERIFY(privacy.anyOpen());
    // The folder is open, yet passing false asks nothing, which shows that the argument is used in
    // place of a new walk. The later call with true does ask, so the first one left no answer
    // behind.
    privacy.checkAtStart(nullptr, Settings(), false);
    QVERIFY(dialogs_->choices.isEmpty());
    dialogs_->choiceAnswers.enqueue(1);
    privacy.checkAtStart(nullptr, Settings(), true);
    QCOMPARE(dialogs_->choices.size(), 1);
    QCOMPARE(dialogs_->choices[0].text, DataPrivacy::questionText(root()));
}

void TestDataPrivacy::anyOpenAgreesWithTheList_data() {
    QTest::addColumn<QString>("open"); // the one path below the folder left open, "" for none
    QTest::addColumn<bool>("expected");
    QTest::newRow("all private") << QString() << false;
    QTest::newRow("a history file deep down") << u"History/乙"_qs << true;
    QTest::newRow("a folder") << u"History"_qs << true;
    // The path becomes root/. and so reaches the data folder itself.
    QTest::newRow("the folder itself") << u"."_qs << true;
    QTest::newRow("only a link to an open file outside") << u"link"_qs << false;
}

// The start asks only whether anything is open; it must agree with the full list.
void TestDataPrivacy::anyOpenAgreesWithTheList() {
    QFETCH(QString, open);
    QFETCH(bool, expected);
    QVERIFY(QDir().mkpath(root() + u"/History"_qs));
    for (const QString& name : {u"Person.txt"_qs, u"History/甲"_qs, u"History/乙"_qs})
        QVERIFY(TestData::writeFile(root() + u'/' + name, "x"));
    const QString outside = tmp_->filePath(u"outside"_qs);
    QVERIFY(TestData::writeFile(outside, "x"));
    ::chmod(QFile::encodeName(outside).constData(), 0644);
    QVERIFY(QFile::link(outside, root() + u"/link"_qs));
    // Everything is first made private by hand, because the umask of 022 would leave it open; then
    // at most one path is opened again.
    for (const QString& name : {u"."_qs, u"History"_qs})
        ::chmod(QFile::encodeName(root() + u'/' + name).constData(), 0700);
    for (const QString& name : {u"Person.txt"_qs, u"History/甲"_qs, u"History/乙"_qs})
        ::chmod(QFile::encodeName(root() + u'/' + name).constData(), 0600);
    // The link row opens nothing here, as chmod would go through to the outside file, which is
    // 0644 already.
    if (!open.isEmpty() && open != u"link")
        ::chmod(QFile::encodeName(root() + u'/' + open).constData(),
                QFileInfo(root() + u'/' + open).isDir() ? 0755 : 0644);
    const DataPrivacy privacy(root());
    QCOMPARE(privacy.anyOpen(), expected);
    // The quick answer and the full list are compared on the same folder: the list is empty
    // exactly when nothing is expected to be open.
    QCOMPARE(privacy.openPaths().isEmpty(), !expected);
}

QTEST_MAIN(TestDataPrivacy)
#include "test_data_privacy.moc"

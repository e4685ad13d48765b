/*
 * Drives the main window's backup, delete and restore commands against a throwaway data folder and
 * compares the stored files byte for byte. Each test starts with three customers, each with one
 * reminder and one history file, and with scripted dialogs that record what is shown and hand out
 * queued answers. Answers must be queued, and the click in the modal restore list scheduled,
 * before the menu action is triggered, because the whole dialogue runs inside that call. Snapshots
 * are read from the Backups folder next to Data.
 */
#include "app/FrmMain.h"
#include "support/FlatBook.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "backup/BackupCommands.h"
#include "backup/BackupSettings.h"
#include "backup/FrmRestore.h"
#include "contacts/ContactCommands.h"
#include "contacts/RecordPanel.h"
#include "reminders/ReminderRecord.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

class TestBackupCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, so files, settings changes and queued answers of one test do not
    // reach the next. The dialogs must be in place before a test builds its window, as messages
    // can come as early as the load.
    void init() {
        TestData::resetUserHomes();
        Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
        tmp_ = std::make_unique<QTemporaryDir>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        const DataDir d = data();
        QDir().mkpath(d.history());
        QByteArray person;
        QByteArray reminders;
        for (int i = 1; i <= 3; ++i) {
            const QString name = u"客户%1"_qs.arg(i);
            person += TestData::contactRecord({name, u"公司%1"_qs.arg(i)});
            reminders += ReminderRecord::make(name, u"%1月1日"_qs.arg(i), u"生日"_qs).toBytes();
            // One line per history file, with the number in both name and day: i = 2 gives 客户2 the
            // entry 26年01月02日-来访, which the restore test looks for later.
            QVERIFY(TestData::writeFile(d.history() + u'/' + name,
                                        TestData::gbk(u"26年01月0%1日-来访\r\n"_qs.arg(i))));
        }
        QVERIFY(TestData::writeFile(d.personFile(), person));
        QVERIFY(TestData::writeFile(d.reminderFile(), reminders));
    }
    // The windows are locals of the test functions and are gone by now, so the dialogs and the
    // folder outlive each window that uses them.
    void cleanup() {
        dialogs_.reset();
        tmp_.reset();
    }
    void deletingEverythingThenRestoringBringsItAllBack();
    void restoreCanBeLeftAtEachStep();
    void failedSnapshotLetsTheUserStopTheDelete();
    void firstChangeOfTheDayTakesOneSnapshot();
    void restoreListShowsSizesInOneUnit();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    QString backups() const { return tmp_->filePath(u"Backups"_qs); }
    // Sorted by name. The tests take the last name as the newest snapshot, so they rely on
    // snapshot names sorting in the order they were taken.
    QStringList snapshotNames() const {
        return QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The stored files as bytes, the lock and today's list (rebuilt for the day) left out.
    QMap<QString, QByteArray> storedFiles() const {
        // The three fixed paths are entered whether or not the file exists, so with the three
        // history files a full folder gives 6 entries.
        QMap<QString, QByteArray> files;
        const DataDir d = data();
        for (const QString& path : {d.personFile(), d.reminderFile(), d.reminderBackup()})
            files.insert(path, TestData::readFile(path));
        for (const QString& name : QDir(d.history()).entryList(QDir::Files))
            files.insert(d.history() + u'/' + name, TestData::readFile(d.history() + u'/' + name));
        return files;
    }
    // Rows of this list count from 1, hence the bounds of the loop.
    void selectAll(FrmMain& w) {
        for (int i = 1; i <= controls(w).ListView1->rowCount(); ++i)
            controls(w).ListView1->setRowSelected(i, true);
    }
    // Answers the snapshot list with the row at `row`, or cancels it when row < 0.
    void answerRestoreWindow(int row, QStringList* shown = nullptr) {
        // The menu action does not return while the list is open. The zero timer fires in the
        // list's own event loop, when the window is already the active modal one; called after the
        // trigger, it would come too late.
        QTimer::singleShot(0, this, [row, shown] {
            auto* window = qobject_cast<FrmRestore*>(QApplication::activeModalWidget());
            QVERIFY(window);
            auto* list = window->findChild<QTreeWidget*>(u"lstBackups"_qs);
            // Collected before the click, as time column and count column joined by a bar, since
            // the window is gone once the action returns.
            if (shown)
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    shown->append(list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1));
            if (row < 0) {
                window->findChild<QPushButton*>(u"cmdCancel"_qs)->click();
                return;
            }
            list->setCurrentItem(list->topLevelItem(row));
            window->findChild<QPushButton*>(u"cmdRestore"_qs)->click();
        });
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

void TestBackupCommands::deletingEverythingThenRestoringBringsItAllBack() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    const QMap<QString, QByteArray> before = storedFiles();
    QCOMPARE(before.size(), 6);
    const QStringList snapshotsAtLoad = snapshotNames();

    selectAll(w);
    controls(w).mnuDelete->trigger();
    QCOMPARE(controls(w).ListView1->rowCount(), 0);
    QVERIFY(QDir(data().history()).isEmpty());
    // The delete takes its own snapshot first, even when the load has already left one for the
    // day. That newest one holds all three customers and is row 0 of the restore list.
    QCOMPARE(snapshotNames().size(), snapshotsAtLoad.size() + 1);
    const QString beforeDelete = snapshotNames().constLast();

    // Clearing makes first() below the backup command's own message and not one left from the
    // load.
    dialogs_->messages.clear();
    dialogs_->choices.clear(); // the data folder's privacy was asked at the load
    dialogs_->choiceAnswers.enqueue(0);
    dialogs_->questionAnswers.enqueue(true);
    QStringList shown;
    answerRestoreWindow(0, &shown);
    controls(w).mnuBackup->trigger();

    // The pointer's message and folder first, then the offer.
    QCOMPARE(dialogs_->messages.first().text,
             u"Velmora 的所有数据存放在 Data 目录里面，如果您要备份数据，可以将此目录备份"_qs);
    QCOMPARE(dialogs_->openedUrls.size(), 1);
    QCOMPARE(dialogs_->choices.size(), 1);
    QCOMPARE(dialogs_->choices[0].buttons, (QStringList{u"从备份恢复…"_qs, u"关闭"_qs}));
    QVERIFY(dialogs_->choices[0].text.contains(QDir::toNativeSeparators(backups())));
    // Newest first, with the contact count.
    QCOMPARE(shown.size(), snapshotNames().size() - 1);
    // The list is one shorter than the folder is now: the restore saved the current state after
    // the list was filled. The ending 3 is the contact count from before the delete.
    QVERIFY2(shown.first().endsWith(u"|3"_qs), qPrintable(shown.first()));
    QCOMPARE(dialogs_->questions.size(), 1);

    // Every contact, reminder and history file is back, byte for byte, and in the window.
    QCOMPARE(storedFiles(), before);
    QCOMPARE(controls(w).ListView1->rowCount(), 3);
    QCOMPARE(controls(w).ListView1->rowText(2), u"客户2"_qs);
    QCOMPARE(controls(w).ListView1->subItem(3, 1), u"公司3"_qs);
    // Reloading the restored files must not count as an edit, or closing the window would write
    // the contact file again.
    QVERIFY(!flatBook(w.contacts()).modified());
    controls(w).ListView1->ItemClick(2);
    QCOMPARE(controls(w).lstRemind->count(), 1);
    QCOMPARE(controls(w).lstHistory->count(), 1);
    QCOMPARE(controls(w).lstHistory->item(0)->text(), u"26年01月02日-来访"_qs);
    QCOMPARE(dialogs_->messages.constLast().icon, Dialogs::Icon::Information);
    QVERIFY2(dialogs_->messages.constLast().text.startsWith(u"已从备份 "_qs),
             qPrintable(dialogs_->messages.constLast().text));
    QVERIFY(dialogs_->messages.constLast().text.contains(beforeDelete));

    // The state before the restore was kept too: restoring it deletes the three again.
    const QString beforeRestore = snapshotNames().constLast();
    // Called directly, so no offer, list or question comes up. This newest snapshot is the one the
    // first restore took of the emptied book.
    QVERIFY(w.backup().restoreSnapshot(beforeRestore));
    QCOMPARE(controls(w).ListView1->rowCount(), 0);
    QVERIFY(QDir(data().history()).isEmpty());

    // Closed without a change: the contact file stays as restored.
    w.close();
    QCOMPARE(TestData::readFile(data().personFile()), QByteArray());
}

void TestBackupCommands::restoreCanBeLeftAtEachStep() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    selectAll(w);
    controls(w).mnuDelete->trigger();
    const QStringList snapshots = snapshotNames();
    // 关闭 on the offer, 取消 in the list, 否 to the question: nothing changes.
    dialogs_->choiceAnswers.enqueue(1);
    // Each trigger uses up the answers queued just before it, so the three passes stop one step
    // later each time.
    controls(w).mnuBackup->trigger();
    dialogs_->choiceAnswers.enqueue(0);
    answerRestoreWindow(-1);
    controls(w).mnuBackup->trigger();
    dialogs_->choiceAnswers.enqueue(0);
    dialogs_->questionAnswers.enqueue(false);
    answerRestoreWindow(0);
    controls(w).mnuBackup->trigger();
    // Only the third pass gets as far as the question, and the delete above asked none because its
    // snapshot succeeded.
    QCOMPARE(dialogs_->questions.size(), 1);
    // No new snapshot either: the state before a restore is saved only after the user has agreed.
    QCOMPARE(snapshotNames(), snapshots);
    QCOMPARE(controls(w).ListView1->rowCount(), 0);
    QCOMPARE(TestData::readFile(data().personFile()), QByteArray());
}

void TestBackupCommands::failedSnapshotLetsTheUserStopTheDelete() {
    // The backup folder cannot be made: a file stands where its parent should be.
    QVERIFY(TestData::writeFile(tmp_->filePath(u"blocked"_qs), "x"));
    QVERIFY(Settings().SaveSetting(BackupSettings::kFolder, tmp_->filePath(u"blocked/Backups"_qs),
                                   BackupSettings::kGroup));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    // The message arrives from the event loop after Form_Load has returned, so the check has to
    // keep the loop running.
    QTRY_VERIFY(!dialogs_->messages.isEmpty()); // the day's snapshot failed: told after the load
    QVERIFY(
        dialogs_->messages.constLast().text.startsWith(u"今天的自动备份没有完成：\n无法建立备份文件夹："_qs));
    const QByteArray person = TestData::readFile(data().personFile());
    controls(w).ListView1->setRowSelected(1, true);
    controls(w).mnuDelete->trigger(); // 否 (unanswered)
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY(dialogs_->questions[0].text.startsWith(u"删除之前的自动备份没有完成："_qs));
    QVERIFY(dialogs_->questions[0].text.endsWith(u"是否仍然继续删除？"_qs));
    QCOMPARE(controls(w).ListView1->rowCount(), 3);
    QCOMPARE(TestData::readFile(data().personFile()), person);
    // count() includes the entries . and .. here, so 5 means the three history files are all still
    // there.
    QCOMPARE(QDir(data().history()).count(), 5u);
    // The row is not selected again, so the refused delete must have left the selection as it was.
    dialogs_->questionAnswers.enqueue(true);
    controls(w).mnuDelete->trigger();
    QCOMPARE(controls(w).ListView1->rowCount(), 2);
}

void TestBackupCommands::firstChangeOfTheDayTakesOneSnapshot() {
    // Switched off: no snapshot at all.
    QVERIFY(Settings().SaveSetting(BackupSettings::kEnabled, u"0"_qs, BackupSettings::kGroup));
    {
        // The inner scope destroys this window before the second one opens the same data folder.
        FrmMain w(data());
        QVERIFY(w.Form_Load());
        selectAll(w);
        controls(w).mnuDelete->trigger();
        QVERIFY(snapshotNames().isEmpty());
    }
    QVERIFY(Settings().SaveSetting(BackupSettings::kEnabled, u"1"_qs, BackupSettings::kGroup));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    // The day's snapshot may or may not exist right after the load; the check at the end settles
    // that there is exactly one.
    QVERIFY(snapshotNames().size() <= 1);
    controls(w).panel->nameBox()->setText(u"新客户"_qs);
    for (const QString& memo : {u"电话"_qs, u"来访"_qs}) {
        controls(w).txtMemo->setText(memo);
        controls(w).cmdAddHistory->click();
    }
    // Both entries went into one file, so there were two changes on the day but, as checked next,
    // one snapshot.
    QCOMPARE(TestData::readFile(data().history() + u"/新客户"_qs).count('\n'), 2);
    // One snapshot for the day, taken before its first change.
    QCOMPARE(snapshotNames().size(), 1);
    // The new customer's history file is missing from the snapshot, which proves it was taken
    // before the first click wrote that file.
    QVERIFY(!QFileInfo::exists(backups() + u'/' + snapshotNames().first() + u"/History/新客户"_qs));
}

void TestBackupCommands::restoreListShowsSizesInOneUnit() {
    // Small and large snapshots side by side: one unit down the column, the rule every size follows.
    const QList<qint64> sizes{750, 3000, 12 * 1024 * 1024 + 1};
    QList<SnapshotStore::Snapshot> snapshots;
    for (const qint64 bytes : sizes) {
        SnapshotStore::Snapshot s;
        s.name = u"snapshot-%1"_qs.arg(bytes);
        s.taken = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        s.bytes = bytes;
        snapshots.append(s);
    }
    // Built from a hand-made list, so neither a main window nor snapshots on disk are needed.
    FrmRestore window(snapshots, nullptr);
    auto* list = window.findChild<QTreeWidget*>(u"lstBackups"_qs);
    QVERIFY(list);
    QCOMPARE(list->headerItem()->text(2), u"大小"_qs);
    QCOMPARE(list->topLevelItemCount(), sizes.size());
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown << list->topLevelItem(i)->text(2);
    QCOMPARE(shown, (QStringList{u"1 KB"_qs, u"3 KB"_qs, u"12,289 KB"_qs}));
}

QTEST_MAIN(TestBackupCommands)
#include "test_backup_commands.moc"

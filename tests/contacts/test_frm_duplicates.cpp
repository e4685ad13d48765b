/*
 * Drives the main window through a merge of duplicate customers and then through a restore,
 * working on real files in a temporary data directory. Setup writes contacts, reminders and
 * history files that link three records into one group. The test opens each modal window from its
 * menu action, while a timer queued beforehand operates the window from inside its event loop. It
 * then compares the list, the history and the reminders shown, and finally the stored bytes with
 * those read before the merge.
 */
#include "app/FrmMain.h"
#include "contacts/FrmDuplicates.h"
#include "core/Settings.h"
#include "gui/ListView.h"
#include "reminders/ReminderRecord.h"
#include "support/MainWindowControls.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

// The duplicates window end to end: three records of one customer under two names merged with
// their histories and reminders, then the snapshot taken before the merge put back.
class TestFrmDuplicates : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mergeThenRestore();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    // Maps each path to the file's bytes: the contact file, the reminder file and whatever files
    // the history folder holds at that moment. QMap keeps its keys sorted, so two results can be
    // compared directly, and a history file added or removed shows up as a different key.
    QMap<QString, QByteArray> storedFiles() const {
        QMap<QString, QByteArray> files;
        const DataDir d = data();
        for (const QString& path : {d.personFile(), d.reminderFile()})
            files.insert(path, TestData::readFile(path));
        for (const QString& name : QDir(d.history()).entryList(QDir::Files))
            files.insert(d.history() + u'/' + name, TestData::readFile(d.history() + u'/' + name));
        return files;
    }

    // The directory and its files are deleted along with this object, and data() is valid only
    // while it is set.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

void TestFrmDuplicates::init() {
    TestData::resetUserHomes();
    tmp_ = std::make_unique<QTemporaryDir>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    const DataDir d = data();
    QVERIFY(QDir().mkpath(d.history()));
    auto contact = [](const QString& name, const QString& company, const QString& mobile,
                      const QString& phone) {
        QStringList c(12);
        c[kName] = name;
        c[kCompany] = company;
        c[kCellPhone] = mobile;
        c[kPhone] = phone;
        return TestData::contactRecord(c);
    };
    // The two 张三 records share a name, and the second shares its mobile with 張先生 once the blanks
    // in 139 1234 5678 are ignored. The first 张三 and 張先生 have nothing in common directly; the
    // middle record joins them. 王五 matches none of them and must survive the merge.
    QVERIFY(TestData::writeFile(d.personFile(),
                                contact(u"王五"_qs, u"丙公司"_qs, u"13700000000"_qs, QString()) +
                                    contact(u"张三"_qs, u"甲公司"_qs, QString(), u"010-65881234"_qs) +
                                    contact(u"张三"_qs, QString(), u"13912345678"_qs, QString()) +
                                    contact(u"張先生"_qs, u"乙公司"_qs, u"139 1234 5678"_qs, QString())));
    QVERIFY(TestData::writeFile(d.reminderFile(),
                                ReminderRecord::make(u"张三"_qs, u"5月1日"_qs, u"生日"_qs).toBytes() +
                                    ReminderRecord::make(u"張先生"_qs, u"10月1日"_qs, u"签约"_qs).toBytes()));
    QVERIFY(TestData::writeFile(d.history() + u"/张三"_qs, TestData::gbk(u"26年01月02日-来访\r\n"_qs)));
    // The later date comes first on purpose of the check below: an order by date would differ from
    // the file order expected there.
    QVERIFY(TestData::writeFile(d.history() + u"/張先生"_qs,
                                TestData::gbk(u"26年03月01日-签约\r\n25年12月31日-报价\r\n"_qs)));
}

void TestFrmDuplicates::cleanup() {
    dialogs_.reset();
    tmp_.reset();
}

void TestFrmDuplicates::mergeThenRestore() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    // Read after Form_Load, so anything that loading writes belongs to the state the restore is
    // measured against.
    const QMap<QString, QByteArray> before = storedFiles();
    auto* mnuDuplicates = controls(w).mnuCustomer->findChild<QAction*>(u"mnuDuplicates"_qs);
    QVERIFY(mnuDuplicates);
    QCOMPARE(mnuDuplicates->text(), u"查找重复客户"_qs);

    // Filled inside the timer's lambda and checked once trigger() has returned, when the window is
    // closed.
    QStringList groupsShown;
    QStringList groupsAfter;
    QString hint;
    // Must be queued before trigger(), which does not return while the modal window is open. The
    // window's own event loop runs the lambda.
    QTimer::singleShot(0, this, [&] {
        auto* window = qobject_cast<FrmDuplicates*>(QApplication::activeModalWidget());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"查找重复客户"_qs);
        auto* groups = window->findChild<QListWidget*>(u"lstGroups"_qs);
        for (int i = 0; i < groups->count(); ++i)
            groupsShown.append(groups->item(i)->text());
        hint = window->findChild<QLabel*>(u"lblHint"_qs)->text();
        auto* table = window->findChild<QTableWidget*>(u"tblRecords"_qs);
        // Each column is one record of the group and each row one field, so a click at (field,
        // column) picks the record that supplies that field.
        QCOMPARE(table->columnCount(), 3);
        // Keep the second 张三 (its name's column), with the first one's phone and 張先生's company.
        emit table->cellClicked(kName, 1);
        // Column 2 is 張先生, giving 乙公司; column 0 is the first 张三, giving 010-65881234. The mobile
        // is not clicked and stays that of the kept record, 13912345678.
        emit table->cellClicked(kCompany, 2);
        emit table->cellClicked(kPhone, 0);
        window->findChild<QPushButton*>(u"cmdMerge"_qs)->click();
        for (int i = 0; i < groups->count(); ++i)
            groupsAfter.append(groups->item(i)->text());
        // Closing the window ends its event loop and lets trigger() return to the test.
        window->findChild<QPushButton*>(u"cmdExit"_qs)->click();
    });
    mnuDuplicates->trigger();

    // One group of three carries both reasons, same name and same mobile, which confirms that the
    // two links were chained.
    QCOMPARE(groupsShown, QStringList{u"张三 等 3 位（同名、同手机）"_qs});
    QCOMPARE(hint, QString());
    QCOMPARE(groupsAfter, QStringList{});
    ListView* list = controls(w).ListView1;
    // Four records less the three merged, plus the one kept, leave two; 王五 is still row 1 and the
    // merged contact is row 2.
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->rowCells(2), (QStringList{u"张三"_qs,
                                             u"乙公司"_qs,
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             u"010-65881234"_qs,
                                             u"13912345678"_qs,
                                             {},
                                             {}}));
    // The kept name's history first, then 張先生's in file order; its reminders moved over.
    list->ItemClick(2);
    QStringList history;
    for (int i = 0; i < controls(w).lstHistory->count(); ++i)
        history.append(controls(w).lstHistory->item(i)->text());
    QCOMPARE(history,
             (QStringList{u"26年01月02日-来访"_qs, u"26年03月01日-签约"_qs, u"25年12月31日-报价"_qs}));
    // One reminder came from each name, so two under 张三 means that neither was lost.
    QCOMPARE(controls(w).lstRemind->count(), 2);
    QVERIFY(!QFileInfo::exists(data().history() + u"/張先生"_qs));
    // Without a real change here, the comparison after the restore would prove nothing.
    QVERIFY(storedFiles() != before);

    // The restore window puts back the snapshot taken just before the merge.
    dialogs_->choiceAnswers.enqueue(0);
    // Answers are queued ahead of the trigger for the same reason as the timer: the test gets
    // control back only after the restore window has closed.
    dialogs_->questionAnswers.enqueue(true);
    QTimer::singleShot(0, this, [] {
        auto* window = QApplication::activeModalWidget();
        QVERIFY(window);
        auto* snapshots = window->findChild<QTreeWidget*>(u"lstBackups"_qs);
        QVERIFY(snapshots && snapshots->topLevelItemCount() > 0);
        // The topmost entry is taken as the snapshot from just before the merge; the byte
        // comparison below fails if it is another one.
        snapshots->setCurrentItem(snapshots->topLevelItem(0));
        window->findChild<QPushButton*>(u"cmdRestore"_qs)->click();
    });
    controls(w).mnuBackup->trigger();
    // The same main window shows four rows again, so the restore also reloaded the list without a
    // new Form_Load call here.
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(list->rowText(4), u"張先生"_qs);
    const QMap<QString, QByteArray> restored = storedFiles();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(restored.value(it.key()), it.value());
    // The loop covers the files that existed before; comparing the keys also catches a file left
    // over that was not there then.
    QCOMPARE(restored.keys(), before.keys());
}

// This test needs a full QApplication, since it opens widgets and modal windows.
QTEST_MAIN(TestFrmDuplicates)
#include "test_frm_duplicates.moc"

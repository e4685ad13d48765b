/*
 * Drives the main window's contact commands (add, modify, delete, search) through its menu
 * actions, boxes and list, then compares the places that must agree: list rows, contact table,
 * bytes of Person.txt and recorded messages. A test typically writes the file, opens the window
 * with openMain(), acts, and compares the file with records() of the expected rows. List positions
 * move up after a delete while table row numbers do not, so a list row carries its table row as a
 * tag. init() and cleanup() give each test its own folder and dialogs.
 */
#include "app/FrmMain.h"
#include "support/FlatBook.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "gui/Twips.h"
#include "core/Cp936.h"
#include "core/StoredFile.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/ContactEditing.h"
#include "contacts/FrmSearch.h"
#include "contacts/RecordPanel.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Rows = QList<QStringList>;

namespace {

// Twelve fields; the ones not named are empty.
QStringList contact(const QString& name, const QString& company = QString(),
                    const QString& phone = QString()) {
    // Sized to the full field count at once, so the result can be compared directly with
    // rowCells() or with the panel's texts().
    QStringList c(kContactFieldCount);
    c[kName] = name;
    c[kCompany] = company;
    c[kPhone] = phone;
    return c;
}

// Gives the bytes of a contact file that holds just these rows in this order. Comparing a whole
// file with it checks number and order as well as content, since an extra or missing record
// changes the length.
QByteArray records(const Rows& rows) {
    QByteArray data;
    for (const QStringList& r : rows)
        data += TestData::contactRecord(r);
    return data;
}

// Rows of the list are numbered from 1, so the loop includes rowCount() itself.
QStringList names(const ListView* list) {
    QStringList n;
    for (int i = 1; i <= list->rowCount(); ++i)
        n << list->rowText(i);
    return n;
}

} // namespace

class TestContactCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addIsStoredAtOnceAndSurvivesRestart();
    void addWithoutName_data();
    void addWithoutName();
    void modifyChangesListTableAndRecordAtOnce();
    void duplicateWarningOnLeavingTheNameBox();
    void duplicateCheckOnlyWhileAdding_data();
    void duplicateCheckOnlyWhileAdding();
    void sameNameContactModifiedThroughItsOwnRow_data();
    void sameNameContactModifiedThroughItsOwnRow();
    void sameNameContactDeletedThroughItsOwnRow();
    void rowWithoutTableRowActsOnFirstRowOfItsName();
    void deleteRowsThenExit_data();
    void deleteRowsThenExit();
    void addAfterDeletingGoesPastTheRecordsInUse();
    void modifyWithoutContactWritesNothing_data();
    void modifyWithoutContactWritesNothing();
    void nameBoxAndButtonsThroughEveryPath_data();
    void nameBoxAndButtonsThroughEveryPath();
    void searchEntryResultsAndRowClick();
    void searchMessages_data();
    void searchMessages();
    void tableLimit_data();
    void tableLimit();
    void failedWriteIsReportedAndKeptForExit();
    void deleteKeepsEveryRowOnItsRecord();
    void failedRewriteAfterDeleteIsReportedAndRetriedAtExit();
    void overCapacityBookRefusesDeleteAndImport();
    void unstorableCharactersAreNamedBeforeSaving_data();
    void unstorableCharactersAreNamedBeforeSaving();
    void boxesHoldTheirFieldsBytes_data();
    void boxesHoldTheirFieldsBytes();
    void bookListsWhatTheListShows();

private:
    // Reads tmp_, so it can be used only between init() and cleanup(); outside them the pointer is
    // null.
    QString dataRoot() const { return tmp_->path() + QStringLiteral("/Data"); }
    QString personFile() const { return dataRoot() + QStringLiteral("/Person.txt"); }
    // Call this before openMain(), since the window loads the file as it opens. An empty set of
    // rows gives an empty file, not a missing one.
    void writeContacts(const Rows& rows) {
        QDir().mkpath(dataRoot());
        QVERIFY(TestData::writeFile(personFile(), records(rows)));
    }
    // Gives null when loading fails or the window does not become active in time, so callers check
    // the result before using it. The window must be active because a box reports hasFocus() only
    // inside the active window; the focus checks and the name box's leave event depend on that.
    std::unique_ptr<FrmMain> openMain() {
        auto w = std::make_unique<FrmMain>(DataDir(dataRoot()));
        if (!w->Form_Load())
            return nullptr;
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        return w;
    }
    static QLineEdit* box(FrmMain& w, int field) { return controls(w).panel->box(field); }
    // Clicks with a real mouse event in the middle of the row, so the list's own click handling
    // runs and the contact is shown as it would be for a user. The index counts from 1.
    static void clickRow(ListView* list, int index) {
        const QRect r = list->rowRect(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Sets the selection directly, without a mouse click. Tests use it to choose what a delete
    // acts on, separately from the contact the panel shows.
    static void selectRows(ListView* list, const QList<int>& rows) {
        list->clearSelection();
        for (int i : rows)
            list->setRowSelected(i, true);
    }
    static void save(FrmMain& w) { QTest::mouseClick(controls(w).panel->cmdSave, Qt::LeftButton); }
    // Runs a step of the main window's commands by name.
    static void step(FrmMain& w, const QString& s);

    // Both are replaced for each test. The folder has to exist as long as a window uses it, and
    // dialogs_ has to be in place before a window is opened.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

void TestContactCommands::init() {
    // The daily reminder prompt would add its own message whenever the window is shown.
    TestData::resetUserHomes();
    // Saved before any window exists, because the tests count messages exactly and one more from
    // the reminder would make them fail.
    Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    // Created before the window so that messages raised while loading are recorded too; the test
    // of an overfull book reads one of those.
    dialogs_ = std::make_unique<ScriptedDialogs>();
}

void TestContactCommands::cleanup() {
    dialogs_.reset();
    tmp_.reset();
}

// Lets the data tables write a path through the interface as words, for example "click modify
// save". The word "click" stands for a click on the first list row. An unknown word fails the
// test, so a misspelled path cannot pass unnoticed.
void TestContactCommands::step(FrmMain& w, const QString& s) {
    if (s == u"add")
        controls(w).mnuAdd->trigger();
    else if (s == u"modify")
        controls(w).mnuModify->trigger();
    else if (s == u"delete")
        controls(w).mnuDelete->trigger();
    else if (s == u"find")
        controls(w).mnuFind->trigger();
    else if (s == u"save")
        controls(w).panel->cmdSave->click();
    else if (s == u"cancel")
        controls(w).panel->cmdCancel->click();
    else if (s == u"search")
        controls(w).panel->cmdSearch->click();
    else if (s == u"click")
        clickRow(controls(w).ListView1, 1);
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + s));
}

void TestContactCommands::addIsStoredAtOnceAndSurvivesRestart() {
    const QStringList zhang = contact(u"张三"_qs, u"甲公司"_qs, u"111"_qs);
    writeContacts({zhang});
    auto w = openMain();
    QVERIFY(w);
    QVERIFY(controls(w).mnuAdd->isEnabled() && controls(w).mnuModify->isEnabled() && controls(w).mnuDelete->isEnabled() &&
            controls(w).mnuFind->isEnabled());
    // Attached after loading, so only what the add command does is counted.
    QSignalSpy cleared(&w->contacts().view(), &ContactView::panelCleared);

    controls(w).mnuAdd->trigger();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(box(*w, kName)->hasFocus());
    // The blanks around the name and the home phone are there to be trimmed: " 王五 " must arrive as
    // 王五 and "  222  " as 222 in the list, the table and the file.
    box(*w, kName)->setText(u" 王五 "_qs);
    box(*w, kCompany)->setText(u"丙公司"_qs);
    box(*w, kHomePhone)->setText(u"  222  "_qs);
    save(*w);

    QStringList wang = contact(u"王五"_qs, u"丙公司"_qs);
    wang[kHomePhone] = u"222"_qs;
    QCOMPARE(TestData::readFile(personFile()), records({zhang, wang}));
    QCOMPARE(controls(w).ListView1->rowCells(2), wang);
    // The tag is the row number in the contact table. It equals the list position here only
    // because nothing has been deleted in this run.
    QCOMPARE(controls(w).ListView1->rowTag(2), 2);
    // The table pads a field with blanks, here 222 to 16 characters, while the list row compared
    // above holds the bare text.
    QCOMPARE(flatBook(w->contacts()).table().record(2)[kHomePhone], ContactTable::padField(u"222"_qs, 16));
    // After a stored add the panel locks and is emptied. A stored modify also locks it, but leaves
    // the texts standing.
    QVERIFY(controls(w).panel->isLocked());
    QVERIFY(controls(w).panel->texts().join(QString()).isEmpty());
    QVERIFY(dialogs_->messages.isEmpty());
    // Nothing may be left for the exit to write, since the record went to the file during the
    // save.
    QVERIFY(!flatBook(w->contacts()).modified());

    // Gone without its exit: the record is in the file already.
    w.reset();
    // The first window was destroyed without close(), so a contact that only the exit rewrite
    // would have saved would be missing from this second load.
    auto again = openMain();
    QVERIFY(again);
    QCOMPARE(controls(again).ListView1->rowCount(), 2);
    QCOMPARE(controls(again).ListView1->rowCells(2), wang);
}

void TestContactCommands::addWithoutName_data() {
    QTest::addColumn<QString>("name");
    // Both rows must be refused alike, which requires the name to be judged after trimming.
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << u"    "_qs;
}

void TestContactCommands::addWithoutName() {
    QFETCH(QString, name);
    writeContacts({contact(u"张三"_qs)});
    const QByteArray before = TestData::readFile(personFile());
    auto w = openMain();
    QVERIFY(w);
    controls(w).mnuAdd->trigger();
    box(*w, kName)->setText(name);
    box(*w, kCompany)->setText(u"甲"_qs);
    save(*w);
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(dialogs_->messages[0].text, u"请输入该联系人的姓名"_qs);
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::None);
    QCOMPARE(dialogs_->messages[0].title, u"Velmora"_qs);
    // The refusal comes before anything is stored: the file and the list are unchanged. The
    // activity stays Adding with the panel unlocked and the company still typed, so the user can
    // add the name and save again.
    QCOMPARE(TestData::readFile(personFile()), before);
    QCOMPARE(controls(w).ListView1->rowCount(), 1);
    QCOMPARE(w->contacts().editing().activity(), ContactEditing::Activity::Adding);
    QVERIFY(!controls(w).panel->isLocked());
    QCOMPARE(box(*w, kCompany)->text(), u"甲"_qs);
}

void TestContactCommands::modifyChangesListTableAndRecordAtOnce() {
    const Rows rows{contact(u"甲"_qs, u"A"_qs, u"1"_qs), contact(u"乙"_qs, u"B"_qs, u"2"_qs),
                    contact(u"丙"_qs, u"C"_qs, u"3"_qs)};
    writeContacts(rows);
    auto w = openMain();
    QVERIFY(w);
    clickRow(controls(w).ListView1, 2);
    controls(w).mnuModify->trigger();
    // The name cannot be edited while modifying, so the save below changes other fields of the
    // same contact.
    QVERIFY(!box(*w, kName)->isEnabled());
    box(*w, kPhone)->setText(u" 010-5555 "_qs);
    box(*w, kAddress)->setText(u"北京市海淀区"_qs);
    save(*w);

    // The expected row has the phone without the blanks typed around it; the save trims it for the
    // list, the table and the file.
    QStringList changed = contact(u"乙"_qs, u"B"_qs, u"010-5555"_qs);
    changed[kAddress] = u"北京市海淀区"_qs;
    QCOMPARE(controls(w).ListView1->rowCells(2), changed);
    const ContactTable& table = flatBook(w->contacts()).table();
    QCOMPARE(table.field(2, kPhone), ContactTable::padField(u"010-5555"_qs, 16));
    QCOMPARE(table.field(2, kAddress), ContactTable::padField(u"北京市海淀区"_qs, 40));
    // The neighbours are compared too: a record written at the wrong position would damage the
    // first or the third contact.
    QCOMPARE(TestData::readFile(personFile()), records({rows[0], changed, rows[2]}));
    QVERIFY(box(*w, kName)->isEnabled());
    QVERIFY(controls(w).panel->isLocked());
    // The panel is not refreshed from the stored row, so the box still shows the phone with the
    // blanks as typed.
    QCOMPARE(box(*w, kPhone)->text(), u" 010-5555 "_qs);
    QVERIFY(dialogs_->messages.isEmpty());
    QVERIFY(!flatBook(w->contacts()).modified());
}

void TestContactCommands::duplicateWarningOnLeavingTheNameBox() {
    QStringList full{u"张三"_qs,   u"甲公司"_qs, u"销售部"_qs, u"经理"_qs, u"北京市"_qs, u"www.a.cn"_qs,
                     u"a@b.cn"_qs, u"100000"_qs, u"010-1"_qs,  u"139"_qs,  u"010-2"_qs,  u"010-3"_qs};
    // The contact of that name is second in the file, so the message can only come from a
    // comparison of names, not from taking the first row.
    writeContacts({contact(u"李四"_qs), full});
    auto w = openMain();
    QVERIFY(w);
    controls(w).mnuAdd->trigger();
    QVERIFY(box(*w, kName)->hasFocus());
    // Blanks around the typed name do not hide the duplicate: " 张三 " is compared as 张三.
    box(*w, kName)->setText(u" 张三 "_qs);
    // Clicking another box takes the focus from the name box, and leaving that box is what starts
    // the check.
    QTest::mouseClick(box(*w, kCompany), Qt::LeftButton);
    QVERIFY(box(*w, kCompany)->hasFocus());

    // Each field as the table holds it, padded with blanks to its width in characters.
    const auto sp = [](int n) { return QString(n, u' '); };
    // The width counts characters, not bytes: 张三 is 2 characters in a field of 20, so 18 blanks
    // follow, and 甲公司 is 3 in 30, so 27 follow. The postcode fills its 6 and gets none. The lines
    // are separated by a carriage return alone.
    const QString expected = u"此名字已经存在:"_qs + u"\r张三"_qs + sp(18) + u"\r甲公司"_qs + sp(27) +
                             u"\r销售部"_qs + sp(7) + u"\r经理"_qs + sp(8) + u"\r北京市"_qs + sp(37) +
                             u"\rwww.a.cn"_qs + sp(32) + u"\ra@b.cn"_qs + sp(24) + u"\r100000"_qs +
                             u"\r010-1"_qs + sp(11) + u"\r139"_qs + sp(13) + u"\r010-2"_qs + sp(11) +
                             u"\r010-3"_qs + sp(11);
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(dialogs_->messages[0].text, expected);
    QCOMPARE(dialogs_->messages[0].text.toUtf8(), expected.toUtf8());
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs_->messages[0].title, u"Velmora"_qs);

    // The warning changes nothing: saving anyway gives a second contact of that name.
    box(*w, kPhone)->setText(u"222"_qs);
    save(*w);
    QCOMPARE(names(controls(w).ListView1), (QStringList{u"李四"_qs, u"张三"_qs, u"张三"_qs}));
    // Two records were loaded and one was added, so the file must be three records long; the new
    // contact did not replace the one with its name.
    QCOMPARE(TestData::readFile(personFile()).size(), 3 * kContactRecordSize);
}

void TestContactCommands::duplicateCheckOnlyWhileAdding_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("warns");
    // Only the row that is still adding at its last step may warn. In "add find" and "add click"
    // the second step ends the adding, and the check must go quiet with it.
    QTest::newRow("adding") << u"add"_qs << true;
    QTest::newRow("modifying") << u"click modify"_qs << false;
    QTest::newRow("search entry") << u"find"_qs << false;
    QTest::newRow("search entry after adding") << u"add find"_qs << false;
    QTest::newRow("browsing") << u"click"_qs << false;
    QTest::newRow("browsing after a row click ended adding") << u"add click"_qs << false;
}

void TestContactCommands::duplicateCheckOnlyWhileAdding() {
    QFETCH(QString, steps);
    QFETCH(bool, warns);
    writeContacts({contact(u"张三"_qs)});
    auto w = openMain();
    QVERIFY(w);
    for (const QString& s : steps.split(u' '))
        step(*w, s);
    // Drops whatever the steps themselves reported, so the count below belongs to the check alone.
    dialogs_->messages.clear();
    box(*w, kName)->setText(u"张三"_qs);
    // The handler is called directly, so the result depends only on the current activity and not
    // on whether the box happened to have the focus.
    w->contacts().editing().FamilyName_Text_LostFocus();
    QCOMPARE(dialogs_->messages.size(), warns ? 1 : 0);
}

void TestContactCommands::sameNameContactModifiedThroughItsOwnRow_data() {
    QTest::addColumn<bool>("throughSearch");
    QTest::newRow("row clicked in the list") << false;
    QTest::newRow("result clicked in the search") << true;
}

void TestContactCommands::sameNameContactModifiedThroughItsOwnRow() {
    QFETCH(bool, throughSearch);
    // Two contacts share the name 张三 and differ in company and phone. Finding the record by name
    // would reach the first one, while the test acts on the second.
    const Rows rows{contact(u"张三"_qs, u"甲"_qs, u"111"_qs), contact(u"张三"_qs, u"乙"_qs, u"222"_qs),
                    contact(u"李四"_qs, u"丙"_qs, u"333"_qs)};
    writeContacts(rows);
    auto w = openMain();
    QVERIFY(w);
    if (throughSearch) {
        clickRow(controls(w).ListView1, 3); // the list's current row is another contact
        controls(w).mnuFind->trigger();
        box(*w, kPhone)->setText(u"222"_qs);
        // The result window is modal, so the click() on Search below does not return until it
        // closes. The work inside it therefore has to be queued beforehand, and it must press Exit
        // at the end, or the test would hang.
        QTimer::singleShot(0, this, [] {
            if (auto* results = qobject_cast<FrmSearch*>(QApplication::activeModalWidget())) {
                // The phone 222 matches one contact only, so the first result row is the second
                // 张三, although the list's own current row is 李四.
                results->lvSearch_ItemClick(1);
                results->cmdExit->click();
            }
        });
        controls(w).panel->cmdSearch->click();
    } else {
        clickRow(controls(w).ListView1, 2);
    }
    // Confirms that the panel shows the second 张三 before the modify starts, whichever of the two
    // ways was taken.
    QCOMPARE(box(*w, kPhone)->text(), u"222"_qs);
    controls(w).mnuModify->trigger();
    box(*w, kCompany)->setText(u"丁"_qs);
    save(*w);

    const QStringList changed = contact(u"张三"_qs, u"丁"_qs, u"222"_qs);
    QCOMPARE(TestData::readFile(personFile()), records({rows[0], changed, rows[2]}));
    QCOMPARE(controls(w).ListView1->rowCells(1), rows[0]);
    QCOMPARE(controls(w).ListView1->rowCells(2), changed);
    QCOMPARE(controls(w).ListView1->rowCells(3), rows[2]);
    // The table is checked as well: the first 张三 must keep the company 甲 in memory, not just in
    // the list and the file.
    QCOMPARE(flatBook(w->contacts()).table().field(1, kCompany).trimmed(), u"甲"_qs);
}

void TestContactCommands::sameNameContactDeletedThroughItsOwnRow() {
    const Rows rows{contact(u"张三"_qs, u"甲"_qs, u"111"_qs), contact(u"张三"_qs, u"乙"_qs, u"222"_qs),
                    contact(u"李四"_qs, u"丙"_qs, u"333"_qs)};
    writeContacts(rows);
    auto w = openMain();
    QVERIFY(w);
    // The signal is expected only when the last contact of a name goes. The first delete leaves
    // another 张三 and must not emit it; the second delete must.
    QSignalSpy deleted(&w->contacts(), &ContactCommands::customerDeleted);
    selectRows(controls(w).ListView1, {2});
    controls(w).mnuDelete->trigger();
    // The other 张三 keeps the history and the reminders of the name.
    QCOMPARE(deleted.count(), 0);
    // After the first delete the remaining 张三 is the one with company 甲, so the selected row went
    // and not merely some row of that name.
    QCOMPARE(controls(w).ListView1->rowCells(1), rows[0]);
    selectRows(controls(w).ListView1, {1});
    controls(w).mnuDelete->trigger();
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted[0][0].toString(), u"张三"_qs);
    // The second argument is the set of names still in use after the delete, here just 李四.
    QCOMPARE(deleted[0][1].value<QSet<QString>>(), QSet<QString>{u"李四"_qs});
    QCOMPARE(controls(w).ListView1->rowCells(1), rows[2]);
    QVERIFY(w->close());
    QCOMPARE(TestData::readFile(personFile()), records({rows[2]}));
}

void TestContactCommands::rowWithoutTableRowActsOnFirstRowOfItsName() {
    const QStringList first = contact(u"甲"_qs, u"A"_qs);
    writeContacts({first});
    auto w = openMain();
    QVERIFY(w);
    // A row appended to the list without its table row number, as an import could do.
    QVERIFY(flatBook(w->contacts()).AppendContactRow({u"乙"_qs, u"B"_qs}));
    // The table gained its second row just above, and this list row is created without a tag
    // pointing to it. The command has to find the table row by the name 乙 instead.
    controls(w).ListView1->addRow(u"乙"_qs);
    controls(w).ListView1->setSubItem(2, kCompany, u"B"_qs);
    clickRow(controls(w).ListView1, 2);
    // shownRow() gives the table row, so 2 means that the untagged list row was resolved to the
    // appended contact.
    QCOMPARE(w->contacts().view().shownRow(), 2);
    controls(w).mnuModify->trigger();
    box(*w, kCompany)->setText(u"C"_qs);
    save(*w);
    QVERIFY(dialogs_->messages.isEmpty());
    // The modify reached 乙 and the file now holds both contacts, the first one unchanged. The
    // delete further down must find the same row by name again.
    QCOMPARE(TestData::readFile(personFile()), records({first, contact(u"乙"_qs, u"C"_qs)}));
    QCOMPARE(controls(w).ListView1->subItem(2, kCompany), u"C"_qs);
    selectRows(controls(w).ListView1, {2});
    controls(w).mnuDelete->trigger();
    QVERIFY(w->close());
    QCOMPARE(TestData::readFile(personFile()), records({first}));
}

void TestContactCommands::deleteRowsThenExit_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("none selected") << QList<int>{};
    QTest::newRow("three of ten") << QList<int>{2, 5, 9};
    QTest::newRow("first and last") << QList<int>{1, 10};
    // Deleting all rows leaves an empty list, an empty file and nothing to load at the next start.
    QTest::newRow("all of them") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

void TestContactCommands::deleteRowsThenExit() {
    QFETCH(QList<int>, selected);
    Rows rows;
    for (int i = 1; i <= 10; ++i)
        rows << contact(QStringLiteral("客户%1").arg(i), QStringLiteral("公司%1").arg(i));
    writeContacts(rows);
    const QByteArray before = TestData::readFile(personFile());
    auto w = openMain();
    QVERIFY(w);
    // Fills the panel with the fourth contact, so that its clearing can be seen afterwards.
    clickRow(controls(w).ListView1, 4);
    QSignalSpy deleted(&w->contacts(), &ContactCommands::customerDeleted);
    QSignalSpy cleared(&w->contacts().view(), &ContactView::panelCleared);
    selectRows(controls(w).ListView1, selected);
    controls(w).mnuDelete->trigger();

    Rows kept;
    QStringList deletedNames;
    // Deletion runs from the bottom up, and the signals are expected in that order: for 2, 5 and 9
    // the names arrive as 客户9, 客户5, 客户2. Going upwards keeps the positions of the rows still to be
    // deleted valid.
    for (int i = 10; i >= 1; --i)
        if (selected.contains(i))
            deletedNames << rows[i - 1][kName];
    for (int i = 1; i <= 10; ++i)
        if (!selected.contains(i))
            kept << rows[i - 1];
    QStringList spied;
    for (const auto& args : deleted)
        spied << args[0].toString();
    QCOMPARE(spied, deletedNames);
    QCOMPARE(names(controls(w).ListView1).size(), kept.size());
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(controls(w).ListView1->rowCells(i + 1), kept[i]);
    // The panel is cleared once per delete command, not once per row, and not at all when nothing
    // was selected.
    QCOMPARE(cleared.count(), selected.isEmpty() ? 0 : 1);
    // The panel empties after any actual delete, even when its contact stays: row 4 is shown, but
    // it is not among 2, 5 and 9.
    QCOMPARE(box(*w, kName)->text().isEmpty(), !selected.isEmpty());
    // What the list shows is on disk at once: a kill now loses nothing.
    QCOMPARE(TestData::readFile(personFile()), selected.isEmpty() ? before : records(kept));

    // The exit must leave the file as the delete already left it; the second window then confirms
    // that a fresh load finds the same number of rows.
    QVERIFY(w->close());
    QCOMPARE(TestData::readFile(personFile()), records(kept));
    w.reset();
    auto again = openMain();
    QVERIFY(again);
    QCOMPARE(controls(again).ListView1->rowCount(), kept.size());
}

void TestContactCommands::addAfterDeletingGoesPastTheRecordsInUse() {
    const Rows rows{contact(u"甲"_qs), contact(u"乙"_qs), contact(u"丙"_qs)};
    writeContacts(rows);
    auto w = openMain();
    QVERIFY(w);
    selectRows(controls(w).ListView1, {1});
    controls(w).mnuDelete->trigger();
    controls(w).mnuAdd->trigger();
    box(*w, kName)->setText(u"丁"_qs);
    save(*w);
    // Three different numbers meet here. The new contact is third in the list and third in the
    // file, but it has table row 4, because the deleted first row keeps its place in the table.
    // The tag must follow the table, or later commands on this row would reach another contact.
    QCOMPARE(controls(w).ListView1->rowTag(3), 4);
    QCOMPARE(TestData::readFile(personFile()), records({rows[1], rows[2], contact(u"丁"_qs)}));
    QVERIFY(w->close());
    // The exit rewrite must give the same three records, leaving out the deleted table row.
    QCOMPARE(TestData::readFile(personFile()), records({rows[1], rows[2], contact(u"丁"_qs)}));
}

void TestContactCommands::modifyWithoutContactWritesNothing_data() {
    QTest::addColumn<QString>("steps");
    // The three rows reach modify with nothing to change in different ways: no contact was ever
    // shown, cancel dropped the shown one, or the shown one was deleted after the modify had
    // begun.
    QTest::newRow("modify on the empty panel") << u"modify"_qs;
    QTest::newRow("modify after cancel") << u"click cancel modify"_qs;
    QTest::newRow("shown contact deleted while modifying") << u"click modify delete"_qs;
}

void TestContactCommands::modifyWithoutContactWritesNothing() {
    QFETCH(QString, steps);
    // The second contact has an empty name on purpose. A lookup by the empty panel's name would
    // find it and overwrite its company, so 无名 is checked at the end.
    writeContacts({contact(u"甲"_qs, u"A"_qs), contact(QString(), u"无名"_qs)});
    auto w = openMain();
    QVERIFY(w);
    for (const QString& s : steps.split(u' '))
        step(*w, s);
    const QByteArray before = TestData::readFile(personFile()); // a delete has rewritten it
    box(*w, kCompany)->setText(u"新公司"_qs);
    save(*w);
    // The save is answered with one stop message, and neither the file nor the nameless contact
    // changes.
    QCOMPARE(dialogs_->messageTexts(), QStringList{ContactEditing::noContactToModifyMessage()});
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(TestData::readFile(personFile()), before);
    QCOMPARE(flatBook(w->contacts()).table().field(2, kCompany).trimmed(), u"无名"_qs);
    // Still modifying: the user can only cancel.
    QVERIFY(!controls(w).panel->isLocked());
    QVERIFY(!box(*w, kName)->isEnabled());
    // Cancel is the way out of this state, and it must enable the name box again for the next
    // contact.
    controls(w).panel->cmdCancel->click();
    QVERIFY(box(*w, kName)->isEnabled());
}

void TestContactCommands::nameBoxAndButtonsThroughEveryPath_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("nameEnabled");
    QTest::addColumn<bool>("nameFocused");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("buttons"); // S save, C cancel, F search (find) shown
    QTest::addColumn<int>("editMode");

    // In these rows editMode becomes 1 with modify and returns to 0 only with add. Save, cancel, a
    // row click, find and delete leave it alone, so it cannot tell whether a modify is still going
    // on.
    QTest::newRow("after load") << QString() << true << false << true << QString() << 0;
    QTest::newRow("add") << u"add"_qs << true << true << false << u"SC"_qs << 0;
    QTest::newRow("add, empty save") << u"add save"_qs << true << true << false << u"SC"_qs << 0;
    QTest::newRow("add, click") << u"add click"_qs << true << false << true << QString() << 0;
    QTest::newRow("modify") << u"click modify"_qs << false << false << false << u"SC"_qs << 1;
    QTest::newRow("modify, save") << u"click modify save"_qs << true << false << true << QString() << 1;
    QTest::newRow("modify, cancel") << u"click modify cancel"_qs << true << false << true << QString() << 1;
    // A row click during a modify locks the panel but leaves the name box disabled; the next two
    // rows show add and find enabling it again.
    QTest::newRow("modify, click") << u"click modify click"_qs << false << false << true << QString() << 1;
    QTest::newRow("modify, click, add")
        << u"click modify click add"_qs << true << true << false << u"SC"_qs << 0;
    QTest::newRow("modify, click, find")
        << u"click modify click find"_qs << true << true << false << u"SCF"_qs << 1;
    // Deleting the shown contact does not end the modify: the panel stays open with Save and
    // Cancel, as the test of modifying without a contact also expects.
    QTest::newRow("modify, delete") << u"click modify delete"_qs << false << false << false << u"SC"_qs << 1;
    QTest::newRow("find") << u"find"_qs << true << true << false << u"SCF"_qs << 0;
    QTest::newRow("find, add") << u"find add"_qs << true << true << false << u"SC"_qs << 0;
    QTest::newRow("find, modify") << u"find modify"_qs << false << false << false << u"SC"_qs << 1;
    QTest::newRow("find, click") << u"find click"_qs << true << false << true << QString() << 0;
    QTest::newRow("find, cancel") << u"find cancel"_qs << true << true << true << QString() << 0;
    // Searching with empty boxes still ends the search entry: the panel locks and the buttons
    // disappear.
    QTest::newRow("find, search") << u"find search"_qs << true << false << true << QString() << 0;
}

void TestContactCommands::nameBoxAndButtonsThroughEveryPath() {
    QFETCH(QString, steps);
    QFETCH(bool, nameEnabled);
    QFETCH(bool, nameFocused);
    QFETCH(bool, locked);
    QFETCH(QString, buttons);
    QFETCH(int, editMode);
    writeContacts({contact(u"甲"_qs), contact(u"乙"_qs)});
    auto w = openMain();
    QVERIFY(w);
    // Empty parts are skipped so that the "after load" row runs no step; otherwise step() would
    // get an empty word and fail.
    for (const QString& s : steps.split(u' ', Qt::SkipEmptyParts))
        step(*w, s);
    QLineEdit* name = box(*w, kName);
    QCOMPARE(name->isEnabled(), nameEnabled);
    // Focus is checked only where it is expected. A false in the table means that the focus is
    // left open, not that the box must lack it.
    if (nameFocused)
        QVERIFY(name->hasFocus());
    QCOMPARE(controls(w).panel->isLocked(), locked);
    for (int k = 0; k < kContactFieldCount; ++k)
        QCOMPARE(box(*w, k)->isReadOnly(), locked);
    QString shown;
    // isHidden() tells whether the button itself was hidden, so the result does not depend on the
    // state of the window around it.
    if (!controls(w).panel->cmdSave->isHidden())
        shown += u'S';
    if (!controls(w).panel->cmdCancel->isHidden())
        shown += u'C';
    if (!controls(w).panel->cmdSearch->isHidden())
        shown += u'F';
    QCOMPARE(shown, buttons);
    QCOMPARE(w->contacts().editing().editMode(), editMode);
    // Save is never hidden under Search while adding or modifying.
    const QPoint saveCentre = controls(w).panel->cmdSave->geometry().center();
    // childAt() returns the topmost visible child at that point, so a Search button lying over
    // Save would be found here even though Save itself counts as shown.
    if (buttons == u"SC")
        QCOMPARE(controls(w).panel->childAt(saveCentre), controls(w).panel->cmdSave);
}

void TestContactCommands::searchEntryResultsAndRowClick() {
    QStringList second = contact(u"张二"_qs, u"  甲方"_qs);
    // Rows 2 and 4 begin with 张 and are the two expected results. They have different positions in
    // the list and among the results, so mixing up the two numberings would show.
    const Rows rows{contact(u"王一"_qs), second, contact(u"李三"_qs),
                    contact(u"张四"_qs, u"乙方"_qs, u"444"_qs)};
    writeContacts(rows);
    auto w = openMain();
    QVERIFY(w);
    clickRow(controls(w).ListView1, 3);
    // Both spies are attached after the row click, so they count only what the search entry and
    // the clicked result cause.
    QSignalSpy shown(&w->contacts().view(), &ContactView::customerShown);
    QSignalSpy cleared(&w->contacts().view(), &ContactView::panelCleared);

    controls(w).mnuFind->trigger();
    QVERIFY(box(*w, kName)->text().isEmpty());
    QVERIFY(box(*w, kName)->hasFocus());
    QVERIFY(!controls(w).panel->isLocked());
    QVERIFY(!controls(w).panel->cmdSearch->isHidden() && !controls(w).panel->cmdCancel->isHidden());
    // The opposite of adding and modifying: in search entry the Search button lies over Save and
    // is the one a click would reach.
    QCOMPARE(controls(w).panel->childAt(controls(w).panel->cmdSave->geometry().center()), controls(w).panel->cmdSearch);
    QCOMPARE(controls(w).panel->cmdSearch->geometry(), twRect(2100, 60, 960, 270));
    // The panel no longer shows the clicked customer: its reminders and history go with it.
    QCOMPARE(cleared.count(), 1);

    // Trimmed to 张, this finds 张二 and 张四. Untrimmed, with its blanks, it would match neither.
    box(*w, kName)->setText(u" 张 "_qs);
    // Collects what the timer callback sees in the modal window, so that the checks can run after
    // it has closed. A QVERIFY inside the callback would return from the callback alone, before
    // the Exit click, and leave the window open.
    struct Seen {
        bool found = false;
        QString objectName, title;
        Qt::WindowFlags flags;
        bool modal = false;
        QWidget* owner = nullptr;
        QSize size;
        QRect listGeometry, exitGeometry;
        QString exitText;
        QStringList headers;
        QList<int> widths;
        bool headersClickable = true;
        Rows results;
        QStringList panelAfterClick;
        bool panelLockedAfterClick = false;
    } seen;
    // Queued before the click on Search, because that click runs the modal window's event loop and
    // returns only when the window is closed. The locals captured by reference stay alive for that
    // time, since the test function is still waiting in the click.
    QTimer::singleShot(0, this, [&seen, &w] {
        auto* results = qobject_cast<FrmSearch*>(QApplication::activeModalWidget());
        if (!results)
            return;
        seen.found = true;
        seen.objectName = results->objectName();
        seen.title = results->windowTitle();
        seen.flags = results->windowFlags();
        seen.modal = results->isModal();
        seen.owner = results->parentWidget();
        seen.size = results->size();
        seen.listGeometry = results->lvSearch->geometry();
        seen.exitGeometry = results->cmdExit->geometry();
        seen.exitText = results->cmdExit->text();
        seen.headersClickable = results->lvSearch->header()->sectionsClickable();
        for (int k = 0; k < results->lvSearch->columnCount(); ++k) {
            seen.headers << results->lvSearch->headerText(k);
            seen.widths << results->lvSearch->columnWidth(k);
        }
        for (int i = 1; i <= results->lvSearch->rowCount(); ++i)
            seen.results << results->lvSearch->rowCells(i);
        // Clicks the second result, 张四, which is the fourth row of the main list. The panel is
        // read while the result window is still open, so it must follow the click at once.
        const QRect r = results->lvSearch->rowRect(2);
        QTest::mouseClick(results->lvSearch->viewport(), Qt::LeftButton, {}, r.center());
        seen.panelAfterClick = controls(w).panel->texts();
        seen.panelLockedAfterClick = controls(w).panel->isLocked();
        // Ends the modal loop; without this the click on Search would not return.
        QTest::mouseClick(results->cmdExit, Qt::LeftButton);
    });
    QTest::mouseClick(controls(w).panel->cmdSearch, Qt::LeftButton);

    QVERIFY(seen.found);
    QCOMPARE(seen.objectName, u"frmSearch"_qs);
    QCOMPARE(seen.title, u"查找结果"_qs);
    QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(seen.modal);
    QCOMPARE(seen.owner, w.get());
    QCOMPARE(seen.size, QSize(tw(11880), tw(4035)));
    QCOMPARE(seen.listGeometry, twRect(30, 30, 11805, 3540));
    QCOMPARE(seen.exitGeometry, twRect(4995, 3660, 1560, 285));
    QCOMPARE(seen.exitText, u"退出"_qs);
    QVERIFY(!seen.headersClickable);
    QStringList captions;
    QList<int> widths;
    for (int k = 0; k < kContactFieldCount; ++k) {
        captions << contactCaption(k);
        // Columns are as wide as in the main list, apart from the address, which has its own fixed
        // width here.
        widths << (k == kAddress ? tw(2500) : controls(w).ListView1->columnWidth(k));
    }
    QCOMPARE(seen.headers, captions);
    QCOMPARE(seen.widths, widths);
    // Results come in list order with their cells as stored, so the company of 张二 keeps its two
    // leading blanks.
    QCOMPARE(seen.results, (Rows{second, rows[3]}));
    QCOMPARE(seen.panelAfterClick, rows[3]);
    QVERIFY(seen.panelLockedAfterClick);

    // No duplicate-name warning in search entry; reminders and history follow the clicked result.
    QVERIFY(dialogs_->messages.isEmpty());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown[0][0].toString(), u"张四"_qs);
    // The main list keeps its own selection, row 3 with 李三, although the panel now shows 张四. The
    // panel and the list's selected row can therefore belong to different contacts after a search.
    QCOMPARE(controls(w).ListView1->selectedCount(), 1);
    QVERIFY(controls(w).ListView1->isRowSelected(3));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(controls(w).panel->texts(), rows[3]);
    QVERIFY(controls(w).panel->isLocked());
    QVERIFY(controls(w).panel->cmdSearch->isHidden() && controls(w).panel->cmdSave->isHidden() &&
            controls(w).panel->cmdCancel->isHidden());
}

void TestContactCommands::searchMessages_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Dialogs::Icon>("icon");
    // Two contacts are enough: neither contains 王, so that row tests a real search without a hit.
    const Rows two{contact(u"张三"_qs, QString(), u"123"_qs), contact(u"李四"_qs)};
    QTest::newRow("nothing typed") << two << QString() << u"请输入要查找的某些信息"_qs << Dialogs::Icon::None;
    QTest::newRow("blanks only") << two << u"   "_qs << u"请输入要查找的某些信息"_qs << Dialogs::Icon::None;
    QTest::newRow("no match") << two << u"王"_qs << u"没有找到记录"_qs << Dialogs::Icon::Stop;
    QTest::newRow("empty list") << Rows{} << u"张"_qs << u"没有找到记录"_qs << Dialogs::Icon::Stop;
    // The criteria are checked before the list is searched, so an empty list with nothing typed
    // asks for input and does not report that nothing was found.
    QTest::newRow("empty list, nothing typed")
        << Rows{} << QString() << u"请输入要查找的某些信息"_qs << Dialogs::Icon::None;
}

void TestContactCommands::searchMessages() {
    QFETCH(Rows, rows);
    QFETCH(QString, criterion);
    QFETCH(QString, message);
    QFETCH(Dialogs::Icon, icon);
    writeContacts(rows);
    auto w = openMain();
    QVERIFY(w);
    // No timer is needed in this test, because none of these searches is expected to open the
    // result window; each ends in one recorded message.
    controls(w).mnuFind->trigger();
    box(*w, kName)->setText(criterion);
    controls(w).panel->cmdSearch->click();
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(dialogs_->messages[0].text, message);
    QCOMPARE(dialogs_->messages[0].icon, icon);
    QCOMPARE(dialogs_->messages[0].title, u"Velmora"_qs);
    // A message ends the search entry: the panel is locked and its buttons are hidden. The
    // criterion stays in the box exactly as typed, blanks included.
    QVERIFY(controls(w).panel->isLocked());
    QVERIFY(controls(w).panel->cmdSearch->isHidden() && controls(w).panel->cmdSave->isHidden() &&
            controls(w).panel->cmdCancel->isHidden());
    QCOMPARE(box(*w, kName)->text(), criterion);
}

void TestContactCommands::tableLimit_data() {
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("deletedFirst");
    QTest::addColumn<bool>("refused");
    QTest::newRow("5000 rows") << 5000 << 0 << true;
    // A delete makes no room within the run: the deleted contact's table row still counts, so the
    // table holds 5000 rows while the list shows 4999, and the add is refused.
    QTest::newRow("5000 rows, one deleted this run") << 5000 << 1 << true;
    // One free row is left, so this add must succeed and fill the table.
    QTest::newRow("4999 rows") << 4999 << 0 << false;
}

void TestContactCommands::tableLimit() {
    QFETCH(int, loaded);
    QFETCH(int, deletedFirst);
    QFETCH(bool, refused);
    // Built record by record as plain bytes, so that the same variable can serve as the expected
    // file content later.
    QByteArray data;
    for (int i = 1; i <= loaded; ++i)
        data += TestData::contactRecord(contact(QStringLiteral("客户%1").arg(i)));
    QDir().mkpath(dataRoot());
    QVERIFY(TestData::writeFile(personFile(), data));
    auto w = openMain();
    QVERIFY(w);
    if (deletedFirst > 0) {
        selectRows(controls(w).ListView1, {1});
        controls(w).mnuDelete->trigger();
        // The deleted contact leaves the file at once; its slot in the table stays taken.
        data.remove(0, kContactRecordSize);
        QCOMPARE(TestData::readFile(personFile()), data);
    }
    // Read after the optional delete, so the checks below compare with what the list held just
    // before the add.
    const int listed = controls(w).ListView1->rowCount();
    controls(w).mnuAdd->trigger();
    box(*w, kName)->setText(u"新客户"_qs);
    box(*w, kPhone)->setText(u"555"_qs);
    save(*w);
    if (refused) {
        // A refused add changes neither the file, the list nor the table count. The panel stays
        // unlocked with the name and phone still typed, so the input is not lost.
        QCOMPARE(dialogs_->messageTexts(), QStringList{ContactBook::tableFullMessage()});
        QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
        QCOMPARE(TestData::readFile(personFile()), data);
        QCOMPARE(controls(w).ListView1->rowCount(), listed);
        QCOMPARE(flatBook(w->contacts()).table().count(), ContactTable::kCapacity);
        QCOMPARE(box(*w, kName)->text(), u"新客户"_qs);
        QCOMPARE(box(*w, kPhone)->text(), u"555"_qs);
        QVERIFY(!controls(w).panel->isLocked());
    } else {
        QVERIFY(dialogs_->messages.isEmpty());
        QCOMPARE(TestData::readFile(personFile()),
                 data + TestData::contactRecord(contact(u"新客户"_qs, {}, u"555"_qs)));
        QCOMPARE(controls(w).ListView1->rowCount(), listed + 1);
    }
}

void TestContactCommands::failedWriteIsReportedAndKeptForExit() {
    const QStringList first = contact(u"甲"_qs);
    writeContacts({first});
    auto w = openMain();
    QVERIFY(w);
    // The file cannot be opened for writing while a folder stands in its place.
    QVERIFY(QFile::remove(personFile()));
    // The folder takes the name of the contact file, which makes the write fail without relying on
    // permissions. The contacts already loaded stay in memory.
    QVERIFY(QDir().mkdir(personFile()));
    controls(w).mnuAdd->trigger();
    box(*w, kName)->setText(u"乙"_qs);
    save(*w);
    QCOMPARE(dialogs_->messages.size(), 1);
    // Only the beginning is compared: the message starts with the text for a failed write and may
    // go on after it.
    QVERIFY(dialogs_->messages[0].text.startsWith(StoredFile::writeError(personFile())));
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    // The new contact stays in the list although the file did not take it; the table is now the
    // only place that has it.
    QCOMPARE(names(controls(w).ListView1), (QStringList{u"甲"_qs, u"乙"_qs}));

    // Once the file can be written again, the exit rewrite carries the contact there.
    QVERIFY(QDir().rmdir(personFile()));
    // The old file was removed above, so both records found after the exit must have been written
    // from memory, not just the new one.
    QVERIFY(w->close());
    QCOMPARE(TestData::readFile(personFile()), records({first, contact(u"乙"_qs)}));
}

void TestContactCommands::deleteKeepsEveryRowOnItsRecord() {
    // A zero record first shifts every row against its record until the file is rewritten.
    const Rows rows{contact(u"甲"_qs, u"A"_qs), contact(u"乙"_qs, u"B"_qs), contact(u"丙"_qs, u"C"_qs),
                    contact(u"丁"_qs, u"D"_qs)};
    QDir().mkpath(dataRoot());
    // The zero record gives no row, so list row 1 belongs to file record 2, and so on. A write
    // that took the list position for the record position would hit the wrong contact.
    QVERIFY(TestData::writeFile(personFile(), QByteArray(kContactRecordSize, '\0') + records(rows)));
    auto w = openMain();
    QVERIFY(w);
    selectRows(controls(w).ListView1, {2});
    controls(w).mnuDelete->trigger();
    // The rewrite drops the deleted contact and the leading zero record together, so from here 甲,
    // 丙 and 丁 are records 1, 2 and 3.
    const Rows kept{rows[0], rows[2], rows[3]};
    QCOMPARE(TestData::readFile(personFile()), records(kept));

    // Every later single-record write lands on its own contact's new record.
    clickRow(controls(w).ListView1, 3);
    // The third row is now 丁, which has moved from the fifth record to the third. Using its old
    // position would leave the third record unchanged and write past the end of the file.
    controls(w).mnuModify->trigger();
    box(*w, kCompany)->setText(u"D2"_qs);
    save(*w);
    controls(w).mnuAdd->trigger();
    box(*w, kName)->setText(u"戊"_qs);
    save(*w);
    // The second delete moves the records once more: 丙, 丁 and 戊 become 1, 2 and 3. The modify that
    // follows must find 丙 at record 1.
    selectRows(controls(w).ListView1, {1});
    controls(w).mnuDelete->trigger();
    clickRow(controls(w).ListView1, 1);
    controls(w).mnuModify->trigger();
    box(*w, kCompany)->setText(u"C2"_qs);
    save(*w);
    QVERIFY(dialogs_->messages.isEmpty());
    // Each change must sit with its own contact: C2 with 丙, D2 with 丁, and 戊 last without a
    // company. The same bytes are expected after the exit.
    const Rows now{contact(u"丙"_qs, u"C2"_qs), contact(u"丁"_qs, u"D2"_qs), contact(u"戊"_qs)};
    QCOMPARE(TestData::readFile(personFile()), records(now));
    QVERIFY(w->close());
    QCOMPARE(TestData::readFile(personFile()), records(now));
}

void TestContactCommands::failedRewriteAfterDeleteIsReportedAndRetriedAtExit() {
    const Rows rows{contact(u"甲"_qs), contact(u"乙"_qs), contact(u"丙"_qs)};
    writeContacts(rows);
    const QByteArray before = TestData::readFile(personFile());
    auto w = openMain();
    QVERIFY(w);
    // A folder where the new file would go blocks the rename, and leaves the old file whole.
    QVERIFY(QFile::rename(personFile(), personFile() + u".old"_qs));
    // The contact file waits under the name ending in ".old" while the folder blocks its place,
    // and it is put back further down to show that its content did not change.
    QVERIFY(QDir().mkdir(personFile()));
    selectRows(controls(w).ListView1, {2});
    controls(w).mnuDelete->trigger();
    QCOMPARE(dialogs_->messageTexts(), QStringList{StoredFile::writeError(personFile())});
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    // The row leaves the list although the rewrite failed, so for now the list has two contacts
    // and the file still has three.
    QCOMPARE(names(controls(w).ListView1), (QStringList{u"甲"_qs, u"丙"_qs}));
    QVERIFY(QDir().rmdir(personFile()));
    QVERIFY(QFile::rename(personFile() + u".old"_qs, personFile()));
    QCOMPARE(TestData::readFile(personFile()), before);

    // The rows kept their records: a modify still lands on its own contact.
    clickRow(controls(w).ListView1, 2);
    // List row 2 is 丙, but in the unchanged file 丙 is still record 3. Had the positions been
    // renumbered despite the failure, this save would overwrite 乙 at record 2.
    controls(w).mnuModify->trigger();
    box(*w, kCompany)->setText(u"C"_qs);
    save(*w);
    // 乙 is still in the file at this point, because a modify writes a single record and does not
    // remove deleted ones.
    QCOMPARE(TestData::readFile(personFile()), records({rows[0], rows[1], contact(u"丙"_qs, u"C"_qs)}));
    QVERIFY(w->close());
    // The exit repeats the full rewrite, and this time 乙 disappears while the company just given
    // to 丙 is kept.
    QCOMPARE(TestData::readFile(personFile()), records({rows[0], contact(u"丙"_qs, u"C"_qs)}));
}

// A run that left records unloaded never rewrites the contact file, so a deletion would come
// back at the next start while the contact's history and reminders were already gone.
void TestContactCommands::overCapacityBookRefusesDeleteAndImport() {
    QByteArray data;
    // One record more than the table can hold, so the last contact stays unloaded and exists only
    // in the file.
    for (int i = 1; i <= ContactTable::kCapacity + 1; ++i)
        data += TestData::contactRecord(contact(QStringLiteral("客户%1").arg(i)));
    QDir().mkpath(dataRoot() + u"/History"_qs);
    QVERIFY(TestData::writeFile(personFile(), data));
    // 客户1 is among the two contacts selected below, so this history file would be at risk if the
    // delete went ahead before the refusal.
    const QString history = dataRoot() + u"/History/客户1"_qs;
    QVERIFY(TestData::writeFile(history, QByteArray("05\xC4\xEA-x\r\n")));
    auto w = openMain();
    QVERIFY(w);
    // The first message comes from loading itself: the user learns about the limits before trying
    // a command.
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages[0].text.contains(u"不能删除或导入联系人"_qs));
    const QString refusal = flatBook(w->contacts()).readOnlyMessage();
    QVERIFY(refusal.contains(QDir::toNativeSeparators(personFile())));

    selectRows(controls(w).ListView1, {1, 2});
    controls(w).mnuDelete->trigger();
    QCOMPARE(dialogs_->messages.size(), 2);
    // The whole delete is refused with one message for both selected rows. The list, the history
    // file and the modified flag stay as they were.
    QCOMPARE(dialogs_->messages[1].text, refusal);
    QCOMPARE(dialogs_->messages[1].icon, Dialogs::Icon::Stop);
    QCOMPARE(controls(w).ListView1->rowCount(), ContactTable::kCapacity);
    QVERIFY(QFileInfo::exists(history));
    QVERIFY(!flatBook(w->contacts()).modified());

    controls(w).mnuImport->trigger();
    QCOMPARE(dialogs_->messageTexts().mid(2), QStringList{refusal});
    // The import is refused before it asks for a file, so no file request may have been recorded.
    QVERIFY(dialogs_->fileRequests.isEmpty());
    QCOMPARE(controls(w).ListView1->rowCount(), ContactTable::kCapacity);

    QVERIFY(w->close());
    // Closing must leave the file byte for byte as it was, including the last record that was not
    // loaded.
    QCOMPARE(TestData::readFile(personFile()), data);
}

void TestContactCommands::unstorableCharactersAreNamedBeforeSaving_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    // The box is named, and each character has its code: a font without it shows an empty box.
    QTest::newRow("add, emoji in the name")
        << u"add"_qs << int(kName) << u"张😀"_qs << u"“姓 名”框中：😀（U+1F600）"_qs;
    // Two characters in one box are both listed, in typing order, followed by their codes in the
    // same order.
    QTest::newRow("add, rare character")
        << u"add"_qs << int(kName) << u"𠀀䶮"_qs << u"“姓 名”框中：𠀀、䶮（U+20000、U+4DAE）"_qs;
    // The emoji is typed twice but named once, and the storable characters around it are not
    // mentioned.
    QTest::newRow("modify, company") << u"modify"_qs << int(kCompany) << u"甲😀公司😀"_qs
                                     << u"“公 司”框中：😀（U+1F600）"_qs;
}

// A character the contact file cannot hold would become "?" there: the user is told once which
// characters, and the panel stays open until they are corrected.
void TestContactCommands::unstorableCharactersAreNamedBeforeSaving() {
    QFETCH(QString, command);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, named);
    const QStringList zhang = contact(u"张三"_qs, u"甲公司"_qs, u"123"_qs);
    writeContacts({zhang});
    auto w = openMain();
    QVERIFY(w);
    // The contact must be shown for the modify row to have something to change. The add row starts
    // from the same state, and its add command opens the panel for a new contact.
    clickRow(controls(w).ListView1, 1);
    step(*w, command);
    if (command == u"add")
        box(*w, kCompany)->setText(u"乙公司"_qs);
    box(*w, field)->setText(typed);
    save(*w);
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY2(dialogs_->messages[0].text.contains(named), qPrintable(dialogs_->messages[0].text));
    // Only the one faulty box may be named, even when another box, such as the company in the add
    // rows, was filled as well.
    QCOMPARE(dialogs_->messages[0].text.count(u"框中"_qs), 1);
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Stop);
    QVERIFY(!controls(w).panel->isLocked());
    // The text stays exactly as typed, with nothing replaced or removed, and neither the list nor
    // the file has changed.
    QCOMPARE(box(*w, field)->text(), typed);
    QCOMPARE(controls(w).ListView1->rowCount(), 1);
    QCOMPARE(controls(w).ListView1->rowCells(1), zhang);
    QCOMPARE(TestData::readFile(personFile()), records({zhang}));

    // With the text corrected, the same open panel saves without another message, so a refused
    // save does not block the next one.
    box(*w, field)->setText(u"好"_qs);
    save(*w);
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(controls(w).panel->isLocked());
    // The add gives a second record, while the modify writes over the existing one.
    QCOMPARE(TestData::readFile(personFile()).size(), (command == u"add" ? 2 : 1) * kContactRecordSize);
}

void TestContactCommands::boxesHoldTheirFieldsBytes_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor"); // -1: at the end
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("expected");
    const QString a19(19, u'a');
    // The name holds 20 bytes. 张三丰 takes 6, so 14 letters fit, a to n, and the last three typed
    // are dropped.
    QTest::newRow("typed Latin stops at the name's 20 bytes")
        << int(kName) << u"张三丰"_qs << -1 << u"type"_qs << u"abcdefghijklmnopq"_qs
        << u"张三丰abcdefghijklmn"_qs;
    // 19 bytes are used and one is free, but 张 needs two. It is refused as a whole and not stored
    // in half.
    QTest::newRow("a Chinese character needs two bytes")
        << int(kName) << a19 << -1 << u"type"_qs << u"张"_qs << a19;
    // Six bytes hold three of the four characters.
    QTest::newRow("typed Chinese counts two bytes each")
        << int(kZipCode) << QString() << -1 << u"type"_qs << u"一二三四"_qs << u"一二三"_qs;
    // Of 30 bytes 6 are used, so 24 are free and 12 of the 15 pasted characters go in.
    QTest::newRow("paste is cut to the room left") << int(kCompany) << u"甲公司"_qs << -1 << u"paste"_qs
                                                   << QString(15, u'乙') << u"甲公司"_qs + QString(12, u'乙');
    // The two letters leave 18 bytes, room for nine of the ten characters. The cut falls on the
    // pasted text, and the b after the cursor stays.
    QTest::newRow("paste in the middle keeps what follows")
        << int(kName) << u"ab"_qs << 1 << u"paste"_qs << u"一二三四五六七八九十"_qs
        << u"a一二三四五六七八九b"_qs;
    // Of 40 bytes 6 are used; the other 34 take 17 of the 50 characters.
    QTest::newRow("drop is cut to the room left") << int(kAddress) << u"北京市"_qs << -1 << u"drop"_qs
                                                  << QString(50, u'路') << u"北京市"_qs + QString(17, u'路');
    // Fourteen bytes are left after 张三丰, so seven of the eight committed characters remain.
    QTest::newRow("input method commit is cut") << int(kName) << u"张三丰"_qs << -1 << u"ime"_qs
                                                << u"一二三四五六七八"_qs << u"张三丰一二三四五六七"_qs;
    QTest::newRow("input method commit without room")
        << int(kPhone) << QString(15, u'1') << -1 << u"ime"_qs << u"号"_qs << QString(15, u'1');
}

// The panel's boxes hold at most their field's width in code page 936 bytes, as the contact
// file does, however the text arrives.
void TestContactCommands::boxesHoldTheirFieldsBytes() {
    QFETCH(int, field);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, how);
    QFETCH(QString, arriving);
    QFETCH(QString, expected);
    writeContacts({});
    auto w = openMain();
    QVERIFY(w);
    controls(w).mnuAdd->trigger();
    QLineEdit* b = box(*w, field);
    b->setText(before);
    b->setFocus();
    // Set after the text and the focus, so that neither can move the cursor from the place where
    // the new text is to arrive.
    b->setCursorPosition(cursor < 0 ? int(before.size()) : cursor);
    if (how == u"type") {
        // Key by key, each carrying its character, as a keyboard layout delivers it.
        for (const QChar c : arriving)
            QTest::sendKeyEvent(QTest::Click, b, Qt::Key_unknown, QString(c), Qt::NoModifier);
    } else if (how == u"paste") {
        QApplication::clipboard()->setText(arriving);
        // Makes sure the clipboard really took the text; otherwise a failed paste could be
        // mistaken for a wrong cut.
        QCOMPARE(QApplication::clipboard()->text(), arriving);
        QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"drop") {
        QMimeData mime;
        mime.setText(arriving);
        // The drop is aimed at the cursor, so the text is inserted where the expected result has
        // it, after the existing text.
        const QPoint at = b->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &enter);
        // A drop follows an accepted drag, so the enter event is sent and checked first.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &drop);
    } else {
        QInputMethodEvent commit(QString(), {});
        // The committed text arrives in one piece, not key by key, so the limit has to cut it as a
        // whole.
        commit.setCommitString(arriving);
        QApplication::sendEvent(b, &commit);
    }
    QCOMPARE(b->text(), expected);
    // Checked in encoded bytes, since the character count says nothing about room: 20 bytes are 20
    // letters but only 10 Chinese characters.
    QVERIFY(Cp936::encode(b->text()).size() <= kContactFields[field].width);

    // What the box holds is what the list, the table and the file keep.
    if (field != kName)
        box(*w, kName)->setText(u"王五"_qs);
    // A contact without a name would be refused, so the rows that test another field have just had
    // a name filled in.
    save(*w);
    QCOMPARE(controls(w).ListView1->rowCount(), 1);
    QCOMPARE(controls(w).ListView1->rowCells(1).at(field), expected);
    // The new contact is the only record, so the field's offset within a record is also its offset
    // in the file.
    QCOMPARE(TestData::readFile(personFile()).mid(kContactFields[field].offset, kContactFields[field].width),
             Cp936::fixedField(expected, kContactFields[field].width));
}

// The book's own list (read by the command line and by group mail) is the window's list, through
// loading, deleting, adding and modifying, with a record named "#" among them.
void TestContactCommands::bookListsWhatTheListShows() {
    QStringList marked = contact(u"#"_qs, u"旧公司"_qs);
    marked[kEMail] = u"old@a.cn"_qs;
    QStringList zhang = contact(u"张三"_qs, u"甲公司"_qs);
    zhang[kEMail] = u"z@a.cn"_qs;
    writeContacts({zhang, marked, contact(u"李四"_qs), contact(u"王五"_qs, {}, u"333"_qs)});
    auto w = openMain();
    QVERIFY(w);
    auto* list = w->findChild<ListView*>(u"ListView1"_qs);
    QVERIFY(list);
    const ContactBook& book = flatBook(w->contacts());
    // Read afresh from the widget at each call, so each comparison sees the list as it stands
    // after the latest command.
    const auto listedOnScreen = [list] {
        Rows rows;
        for (int i = 1; i <= list->rowCount(); ++i)
            rows << list->rowCells(i);
        return rows;
    };
    const auto emailColumn = [list] {
        QStringList cells;
        for (int i = 1; i <= list->rowCount(); ++i)
            cells << list->subItem(i, kEMail);
        return cells;
    };
    // The controls are found here by object name, so this test depends on those names staying as
    // they are.
    const auto action = [&w](const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); };
    auto* panel = w->findChild<QWidget*>(u"RecordPanel"_qs);
    QVERIFY(panel);
    const auto panelBox = [panel](const char* name) {
        return panel->findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    auto* cmdSave = panel->findChild<QPushButton*>(u"cmdSave"_qs);
    QVERIFY(cmdSave);

    // The contact named "#" counts as an ordinary row, both in the window and in the book's list.
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(book.listRows(), listedOnScreen());

    // Removes 李四 from the middle. From here list positions and table rows differ, and the book
    // must leave out the deleted row just as the list does.
    selectRows(list, {3});
    action("mnuDelete")->trigger();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(book.listRows(), listedOnScreen());
    QCOMPARE(book.listColumn(kEMail), emailColumn());

    action("mnuAdd")->trigger();
    panelBox("FamilyName_Text")->setText(u"赵六"_qs);
    panelBox("EMail_Text")->setText(u" six@a.cn "_qs);
    cmdSave->click();
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(book.listRows(), listedOnScreen());

    clickRow(list, 1);
    action("mnuModify")->trigger();
    panelBox("EMail_Text")->setText(u"new@a.cn"_qs);
    cmdSave->click();
    QCOMPARE(list->subItem(1, kEMail), u"new@a.cn"_qs);
    QCOMPARE(book.listRows(), listedOnScreen());
    QCOMPARE(book.listColumn(kEMail), emailColumn());
    // Spelled out as well as compared with the list, because two sides that were wrong in the same
    // way would still agree. 王五 has no address and gives an empty cell, so the column keeps one
    // cell per row.
    QCOMPARE(book.listColumn(kEMail),
             (QStringList{u"new@a.cn"_qs, u"old@a.cn"_qs, QString(), u"six@a.cn"_qs}));

    // Deletes the contact named "#", whose address must then vanish from the book's column along
    // with its row.
    selectRows(list, {2});
    action("mnuDelete")->trigger();
    QCOMPARE(book.listRows(), listedOnScreen());
    QCOMPARE(book.listColumn(kEMail), (QStringList{u"new@a.cn"_qs, QString(), u"six@a.cn"_qs}));
    QVERIFY(dialogs_->messages.isEmpty());
}

QTEST_MAIN(TestContactCommands)
#include "test_contact_commands.moc"

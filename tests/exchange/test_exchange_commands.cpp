/*
 * Drives import and export through the main window's menu and reads the outcome from the list, the
 * book and the files on disk. Before a test, init makes a fresh data folder holding one contact,
 * 老客户, so row counts start at 1 unless the test writes its own contact file. A test first queues
 * the answers for the dialogs, and a step for the column preview where one is expected, then
 * triggers the menu action. Queuing must come first, because the action returns only when the
 * whole import or export is over.
 */
#include "app/FrmMain.h"
#include "support/FlatBook.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "core/Cp936.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "contacts/RecordPanel.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include "exchange/FrmImportColumns.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs step on the import's preview as soon as it shows (it is modal), then closes it with the
// button step returns.
void onPreview(std::function<QPushButton*(FrmImportColumns*)> step, int tries = 500) {
    // The import does not return while its preview is open, so the search runs from a timer that
    // fires in the preview's event loop. The lambda copies step because this function has returned
    // by then.
    QTimer::singleShot(10, [step, tries] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<FrmImportColumns*>(w); preview && preview->isVisible()) {
                step(preview)->click();
                return;
            }
        // Not shown yet, so look again in 10 ms. Counting from 500 down to 0 gives 501 looks, a
        // little over five seconds; after that nothing will press a button.
        if (tries > 0)
            onPreview(step, tries - 1);
    });
}

// Serves one preview, so it has to be called again before each import that shows one.
void acceptPreview() {
    onPreview([](FrmImportColumns* preview) { return preview->cmdImport; });
}

// Screenshots for looking at the windows: written when VELMORA_SCREENSHOTS names a folder.
void screenshot(QWidget* window, const QString& name) {
    // Without the variable nothing is written. A failed save leaves only this helper, not the
    // calling test, but still marks that test as failed.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

} // namespace

class TestExchangeCommands : public QObject {
    Q_OBJECT
private slots:
    // The temporary folder has to exist before data() is called, since data() takes its path from
    // it. The contact file is written before a test opens the window, so the window loads it.
    void init() {
        TestData::resetUserHomes();
        Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
        tmp_ = std::make_unique<QTemporaryDir>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        QDir().mkpath(data().root());
        QVERIFY(TestData::writeFile(data().personFile(), TestData::contactRecord({u"老客户"_qs})));
    }
    // Runs after failed tests too, so no unused answer and no file reaches the next test.
    void cleanup() {
        dialogs_.reset();
        tmp_.reset();
    }
    void cancelledDialogsDoNothing();
    void importAppendsRowsAndRewritesAtExit();
    void importOfMissingFileChangesNothing();
    void importWithUnstorableCharactersAsksOnce();
    void contactsAlreadyInBookAskedOnce();
    void previewChangesAndRemembersColumns();
    void largeFileShowsProgress();
    void exportWritesEveryRowAndImportsBack();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    std::unique_ptr<QTemporaryDir> tmp_;
    // Answers are queued before the dialogs come up, while messages, questions and fileRequests
    // add up over a whole test. A file dialog with no answer queued counts as cancelled.
    std::unique_ptr<ScriptedDialogs> dialogs_;
};

// No file answer is queued, so both file dialogs are cancelled. The import has shown its notice by
// then; the export goes straight to its dialog and adds no message.
void TestExchangeCommands::cancelledDialogsDoNothing() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    QVERIFY(controls(w).mnuImport->isEnabled() && controls(w).mnuOutport->isEnabled());
    controls(w).mnuImport->trigger();
    // The notice always comes first, then the dialog; cancelling ends the import silently.
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(
        dialogs_->messages[0].text,
        u"请注意，您在OutLook Express里导出的 .csv 文件必须包括以下项目：\n\n"
        u"姓名,电子邮件地址,住宅电话,移动电话,公司所在街道,公司所在地的邮政编码,业务网页,业务电话,业务传真,公司,职务,部门"_qs);
    QCOMPARE(dialogs_->messages[0].icon, Dialogs::Icon::Information);
    QCOMPARE(dialogs_->fileRequests.size(), 1);
    QCOMPARE(dialogs_->fileRequests[0].title, u"请选择准备导入的文件"_qs);
    QCOMPARE(dialogs_->fileRequests[0].filters.size(), 2);
    QCOMPARE(dialogs_->fileRequests[0].filters[0].pattern, u"*.csv"_qs);
    QCOMPARE(dialogs_->fileRequests[0].filters[1].pattern, u"*.txt"_qs);
    QCOMPARE(dialogs_->fileRequests[0].folder, data().parentFolder());
    controls(w).mnuOutport->trigger();
    QCOMPARE(dialogs_->fileRequests.size(), 2);
    QCOMPARE(dialogs_->fileRequests[1].title, u"Please select a file"_qs);
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(controls(w).ListView1->rowCount(), 1);
    QVERIFY(!flatBook(w.contacts()).modified());
}

// Imported rows must go below the existing ones, reach the disk before the window closes and load
// again in a second window. No preview step is queued, so this file has to come in without a
// preview.
void TestExchangeCommands::importAppendsRowsAndRewritesAtExit() {
    const QString csv = tmp_->filePath(u"in.csv"_qs);
    // In code page 936 路 takes two bytes. Fifty of them are 100 bytes, and the 40 bytes the field
    // keeps hold 20.
    const QString address50 = QString(50, u'路');
    const QString address40 = QString(20, u'路');
    // The heading is unknown, so the fields are read in the fixed order. Company is tenth in the
    // file but second in the list, which is why the expected row below is ordered differently. The
    // blanks around the name are trimmed.
    QVERIFY(TestData::writeFile(csv,
                                Cp936::encode(u"header\r\n"
                                              u" 张三 ,z@x.cn,01084561234,13901234567,"_qs +
                                              address50 +
                                              u",100022,www.x.cn,01065881234,01065881235,华远,经理,销售部\r\n"
                                              u"老客户\r\n"_qs)));
    {
        // The scope destroys the first window before the second one opens the same data.
        FrmMain w(data());
        QVERIFY(w.Form_Load());
        controls(w).panel->nameBox()->setText(u"panel stays"_qs);
        dialogs_->fileAnswers.enqueue(csv);
        controls(w).mnuImport->trigger();
        QCOMPARE(dialogs_->messageTexts().last(), u"客户资料导入完毕"_qs);
        QCOMPARE(controls(w).ListView1->rowCount(), 3);
        // The list shows what the contact file keeps: the address cut to its 40 bytes.
        const QStringList zhang{u"张三"_qs,        u"华远"_qs,        u"销售部"_qs,      u"经理"_qs,
                                address40,         u"www.x.cn"_qs,    u"z@x.cn"_qs,      u"100022"_qs,
                                u"01065881234"_qs, u"13901234567"_qs, u"01065881235"_qs, u"01084561234"_qs};
        QCOMPARE(controls(w).ListView1->rowCells(2), zhang);
        // A second contact of an existing name is a contact of its own.
        QCOMPARE(controls(w).ListView1->rowText(3), u"老客户"_qs);
        QCOMPARE(controls(w).ListView1->rowTag(3), 3);
        QVERIFY(flatBook(w.contacts()).modified());
        QCOMPARE(controls(w).panel->nameBox()->text(), u"panel stays"_qs);
        // On disk at once, so the imported contacts survive a kill.
        const ContactTable& table = flatBook(w.contacts()).table();
        // The contact file is its records end to end with nothing between them, so the three
        // joined must equal it byte for byte.
        QCOMPARE(TestData::readFile(data().personFile()),
                 table.recordBytes(1) + table.recordBytes(2) + table.recordBytes(3));
        // Selecting the row replaces the text left in the panel with the twelve values of the
        // imported contact.
        w.contacts().ListView1_ItemClick(2);
        QCOMPARE(controls(w).panel->texts(), zhang);
        w.close();
    }
    FrmMain again(data());
    QVERIFY(again.Form_Load());
    QCOMPARE(controls(again).ListView1->rowCount(), 3);
    QCOMPARE(controls(again).ListView1->subItem(2, kAddress), address40);
}

// A value the contact file cannot hold would be stored as "?": the characters and their lines
// are named once, and the other contacts come in only when the user says so.
void TestExchangeCommands::importWithUnstorableCharactersAsksOnce() {
    const QString csv = tmp_->filePath(u"in.csv"_qs);
    QVERIFY(TestData::writeFile(csv, (u"\xFEFF姓名,电子邮件地址\r\n"
                                      u"张三,z@x.cn\r\n"
                                      u"李😀,l@x.cn\r\n"
                                      u"王五,䶮@x.cn\r\n"_qs)
                                         .toUtf8()));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    dialogs_->fileAnswers.enqueue(csv);
    // False declines: the import ends with nothing added and without its closing message.
    dialogs_->questionAnswers.enqueue(false);
    acceptPreview();
    controls(w).mnuImport->trigger();
    QCOMPARE(dialogs_->questions.size(), 1);
    const QString text = dialogs_->questions[0].text;
    // The emoji is two UTF-16 units but has to be listed as one character.
    QVERIFY2(text.contains(u"😀、䶮"_qs) && text.contains(u"第 3、4 行"_qs) &&
                 text.contains(QDir::toNativeSeparators(csv)) && text.contains(u"是否导入其他 1 行"_qs),
             qPrintable(text));
    QCOMPARE(dialogs_->messages.size(), 1); // the notice alone
    QCOMPARE(controls(w).ListView1->rowCount(), 1);
    QVERIFY(!flatBook(w.contacts()).modified());

    // The same file, now accepted. The recorded questions add up, so one more makes two, and only
    // 张三 joins the list.
    dialogs_->fileAnswers.enqueue(csv);
    dialogs_->questionAnswers.enqueue(true);
    acceptPreview();
    controls(w).mnuImport->trigger();
    QCOMPARE(dialogs_->questions.size(), 2);
    QCOMPARE(controls(w).ListView1->rowCount(), 2);
    QCOMPARE(controls(w).ListView1->rowCells(2).value(kName), u"张三"_qs);
    QCOMPARE(dialogs_->messages.constLast().text, u"客户资料导入完毕"_qs);
}

// Contacts whose name and a number are in the book already: asked once whether to skip them.
void TestExchangeCommands::contactsAlreadyInBookAskedOnce() {
    const QString csv = tmp_->filePath(u"again.csv"_qs);
    QVERIFY(TestData::writeFile(csv, (u"姓名,手机,电话\r\n"
                                      u"张三,+86 13912345678,\r\n"
                                      u"张三,13800000000,\r\n"
                                      u"李四,13912345678,\r\n"_qs)
                                         .toUtf8()));
    // Replaces the file written by init, so the book starts with two contacts. The tenth value of
    // a record is the mobile number.
    QVERIFY(TestData::writeFile(
        data().personFile(),
        TestData::contactRecord({u"老客户"_qs}) +
            TestData::contactRecord({u"张三"_qs, {}, {}, {}, {}, {}, {}, {}, {}, u"13912345678"_qs})));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    const int before = controls(w).ListView1->rowCount();
    dialogs_->fileAnswers.enqueue(csv);
    dialogs_->questionAnswers.enqueue(true); // skip them
    onPreview([](FrmImportColumns* preview) {
        screenshot(preview, u"frmImportColumns-already"_qs);
        return preview->cmdImport;
    });
    controls(w).mnuImport->trigger();
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY2(dialogs_->questions[0].text.contains(u"第 2 行：张三"_qs), qPrintable(dialogs_->questions[0].text));
    QVERIFY(!dialogs_->questions[0].text.contains(u"第 3 行"_qs));
    QCOMPARE(controls(w).ListView1->rowCount(), before + 2);

    dialogs_->fileAnswers.enqueue(csv);
    dialogs_->questionAnswers.enqueue(false); // import them all the same
    acceptPreview();
    controls(w).mnuImport->trigger();
    QCOMPARE(controls(w).ListView1->rowCount(), before + 5);
}

void TestExchangeCommands::importOfMissingFileChangesNothing() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    dialogs_->fileAnswers.enqueue(tmp_->filePath(u"nowhere.csv"_qs));
    controls(w).mnuImport->trigger();
    QCOMPARE(dialogs_->messages.size(), 2);
    QVERIFY(dialogs_->messages[1].text.contains(u"nowhere.csv"_qs));
    QCOMPARE(dialogs_->messages[1].icon, Dialogs::Icon::Stop);
    QCOMPARE(controls(w).ListView1->rowCount(), 1);
    QVERIFY(!flatBook(w.contacts()).modified());
}

// The preview shows the first rows as they land; a column chosen there is used and remembered
// for the next file with that header; cancelling imports nothing.
void TestExchangeCommands::previewChangesAndRemembersColumns() {
    const QString csv = tmp_->filePath(u"phone.csv"_qs);
    QVERIFY(TestData::writeFile(csv, (u"姓名,手机,备注\r\n张三,13912345678,甲公司\r\n李四,13812345678,乙公司\r\n"_qs).toUtf8()));
    FrmMain w(data());
    QVERIFY(w.Form_Load());

    dialogs_->fileAnswers.enqueue(csv);
    onPreview([](FrmImportColumns* preview) { return preview->cmdCancel; });
    controls(w).mnuImport->trigger();
    QCOMPARE(controls(w).ListView1->rowCount(), 1);

    QStringList shownBefore;
    QStringList shownAfter;
    dialogs_->fileAnswers.enqueue(csv);
    // The step fills local variables of the test by reference. They are still alive, because
    // trigger below returns only after the preview has closed.
    onPreview([&](FrmImportColumns* preview) {
        screenshot(preview, u"frmImportColumns-before"_qs);
        // The preview table has a row for each contact field, and its column 1 shows the first
        // contact of the file.
        for (int f : {kName, kCellPhone, kCompany})
            shownBefore << preview->lvPreview->item(f, 1)->text();
        // 备注 is unknown: the user puts it in the company field.
        QComboBox* company = preview->fieldBoxes.at(kCompany);
        // The data of a box entry is the zero-based column of the file, so 2 means the third
        // column. Searching by data avoids relying on where the entry stands in the box.
        company->setCurrentIndex(company->findData(2));
        for (int f : {kName, kCellPhone, kCompany})
            shownAfter << preview->lvPreview->item(f, 1)->text();
        screenshot(preview, u"frmImportColumns-after"_qs);
        return preview->cmdImport;
    });
    controls(w).mnuImport->trigger();
    QCOMPARE(shownBefore, (QStringList{u"张三"_qs, u"13912345678"_qs, QString()}));
    QCOMPARE(shownAfter, (QStringList{u"张三"_qs, u"13912345678"_qs, u"甲公司"_qs}));
    QCOMPARE(controls(w).ListView1->rowCount(), 3);
    // Row 3 is the second contact of the file, so the chosen column holds for later lines too, not
    // just the one checked in the preview.
    QCOMPARE(controls(w).ListView1->subItem(3, kCompany), u"乙公司"_qs);

    // Another file with the same header starts from the remembered columns.
    const QString next = tmp_->filePath(u"next.csv"_qs);
    QVERIFY(TestData::writeFile(next, (u"姓名,手机,备注\r\n王五,13712345678,丙公司\r\n"_qs).toUtf8()));
    int companyColumn = -2;
    dialogs_->fileAnswers.enqueue(next);
    onPreview([&](FrmImportColumns* preview) {
        companyColumn = preview->fieldBoxes.at(kCompany)->currentData().toInt();
        return preview->cmdImport;
    });
    controls(w).mnuImport->trigger();
    QCOMPARE(companyColumn, 2);
    QCOMPARE(controls(w).ListView1->subItem(4, kCompany), u"丙公司"_qs);
}

namespace {

// Records the names of the windows shown.
class ShownWindows : public QObject {
public:
    QStringList names;
    // Installed on the application, it sees the events of other objects too, so it keeps only
    // shows of top-level widgets. The cast is valid only after isWidgetType. Returning false lets
    // the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            names.append(watched->objectName());
        return false;
    }
};

} // namespace

// A large file is read behind a progress window rather than with the window frozen.
void TestExchangeCommands::largeFileShowsProgress() {
    // In a vCard a line break followed by a blank continues the line, so the loop builds one NOTE
    // property with 100,000 parameters. However large, the file holds a single contact.
    QByteArray card("BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE");
    for (int i = 0; i < 100000; ++i)
        card += "\r\n ;X-P=" + QByteArray::number(i);
    card += ":x\r\nFN:赵六\r\nEND:VCARD\r\n";
    const QString vcf = tmp_->filePath(u"big.vcf"_qs);
    QVERIFY(TestData::writeFile(vcf, card));
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    ShownWindows shown;
    // The progress window may be gone when the action returns, so it is caught at the moment it is
    // shown.
    qApp->installEventFilter(&shown);
    dialogs_->fileAnswers.enqueue(vcf);
    controls(w).mnuImportVCard->trigger();
    qApp->removeEventFilter(&shown);
    QVERIFY(shown.names.contains(u"frmImportProgress"_qs));
    QCOMPARE(controls(w).ListView1->rowCount(), 2);
    QCOMPARE(controls(w).ListView1->rowText(2), u"赵六"_qs);
}

void TestExchangeCommands::exportWritesEveryRowAndImportsBack() {
    FrmMain w(data());
    QVERIFY(w.Form_Load());
    // The book and the list are filled separately here, so both need the new contact as their
    // second row.
    flatBook(w.contacts()).AppendContactRow({u"李四"_qs, u"公司"_qs});
    w.contacts().view().appendListRow({u"李四"_qs, u"公司"_qs}, 2);
    controls(w).ListView1->setRowSelected(1, true); // the selection does not limit the export
    // The chosen name has no extension, and the export has to write book.csv.
    dialogs_->fileAnswers.enqueue(tmp_->filePath(u"book"_qs));
    controls(w).mnuOutport->trigger();
    QCOMPARE(dialogs_->messageTexts(), QStringList{u"客户资料导出完毕"_qs});
    const QByteArray written = TestData::readFile(tmp_->filePath(u"book.csv"_qs));
    // The user chose where it goes: the file gets what the umask gives, not the data's privacy.
    QCOMPARE(TestData::mode(tmp_->filePath(u"book.csv"_qs)), 0666 & ~TestData::umask());
    // 公司 is the second value of the record but the tenth in the file, after nine commas. Rows are
    // written with all twelve fields, empty ones included.
    QCOMPARE(Cp936::decode(written), u"姓名,电子邮件地址,住宅电话,移动电话,公司所在街道,公司所在地的邮政编码,"
                                     u"业务网页,业务电话,业务传真,公司,职务,部门\r\n"
                                     u"老客户,,,,,,,,,,,\r\n李四,,,,,,,,,公司,,\r\n"_qs);
    // Both names are in the book already, but without a number they do not count as known
    // contacts, so no answer is queued. Two rows come in again, which makes four.
    dialogs_->fileAnswers.enqueue(tmp_->filePath(u"book.csv"_qs));
    controls(w).mnuImport->trigger();
    QCOMPARE(controls(w).ListView1->rowCount(), 4);
    QCOMPARE(controls(w).ListView1->rowCells(4), controls(w).ListView1->rowCells(2));
}

// The tests create windows, so they need a full QApplication.
QTEST_MAIN(TestExchangeCommands)
#include "test_exchange_commands.moc"

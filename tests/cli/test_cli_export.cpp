/*
 * Checks the export commands in two ways. The first tests call runExportCommand inside the test
 * process, which gives direct access to its status and messages, and compare the CSV with text
 * written out by hand. The last test exports one book through the main window's menu and again
 * through the velmora-cli executable, and requires identical bytes. Each test builds its own
 * temporary data folder, so they do not depend on one another.
 */
#include "CliRun.h"
#include "app/FrmMain.h"
#include "cli/ExportCommands.h"
#include "core/Cp936.h"
#include "core/DataDir.h"
#include "core/Settings.h"
#include "exchange/CsvColumns.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Capturing by reference is fine here because runCli calls the lambda before it returns.
CliRun exportBook(const DataDir& data, const QStringList& args) {
    return runCli([&](QTextStream& out, QTextStream& err) { return runExportCommand(data, args, out, err); });
}

// The last line gets its line break too, so an expected file always ends in CR LF.
QByteArray crlf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_qs;
    return Cp936::encode(text);
}

} // namespace

class TestCliExport : public QObject {
    Q_OBJECT
private slots:
    void exportWritesTheBookAsLoaded();
    void exportOfMissingBookCreatesNothing();
    void exportFailures();
    void writesWhatTheWindowExportWrites_data();
    void writesWhatTheWindowExportWrites();
};

void TestCliExport::exportWritesTheBookAsLoaded() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));
    QByteArray person;
    // Every cell has a different value so that a swapped column shows up. The CSV order differs
    // from the record order: 010-3, last in the record, comes third in the row, and the company,
    // second in the record, comes tenth.
    person += TestData::contactRecord({u"张三"_qs, u"甲公司"_qs, u"销售部"_qs, u"经理"_qs, u"北京路1号"_qs,
                                       u"www.a.cn"_qs, u"z@a.cn"_qs, u"100000"_qs, u"010-1"_qs,
                                       u"13900000001"_qs, u"010-2"_qs, u"010-3"_qs});
    person += TestData::contactRecord({u"#"_qs, u"已删除"_qs});
    // The leading spaces are stored in the file but must be gone from the exported name.
    person += TestData::contactRecord({u"  李四"_qs, u"乙公司"_qs});
    QVERIFY(TestData::writeFile(data.personFile(), person));

    // The target has no extension: the command has to add .csv and print the path it really wrote.
    const QString target = dir.filePath(u"book"_qs);
    const CliRun run = exportBook(data, {target});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QDir::toNativeSeparators(target + u".csv"_qs) + u'\n');
    QCOMPARE(
        TestData::readFile(target + u".csv"_qs),
        crlf({CsvColumns::headerLine(),
              u"张三,z@a.cn,010-3,13900000001,北京路1号,100000,www.a.cn,010-1,010-2,甲公司,经理,销售部"_qs,
              // A record named "#" is listed by the window, so its export writes it too.
              u"#,,,,,,,,,已删除,,"_qs, u"李四,,,,,,,,,乙公司,,"_qs}));
    QCOMPARE(TestData::readFile(data.personFile()), person); // read only
}

// A data folder without a contact file counts as an empty book, not as a failure: the result is a
// CSV with the header line alone, and the export must not create the contact file as a side
// effect.
void TestCliExport::exportOfMissingBookCreatesNothing() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));
    const QString target = dir.filePath(u"empty.csv"_qs);
    const CliRun run = exportBook(data, {target});
    QCOMPARE(run.status, 0);
    QCOMPARE(TestData::readFile(target), crlf({CsvColumns::headerLine()}));
    QVERIFY(!QFileInfo::exists(data.personFile()));
}

// Reading and writing failures give status 2, name the path concerned and leave no target file
// behind. The unreadable contact file is made by creating a directory at its path, which does not
// depend on file permissions.
void TestCliExport::exportFailures() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));

    const QString missingFolder = dir.filePath(u"no/such/folder/out.csv"_qs);
    CliRun run = exportBook(data, {missingFolder});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(QDir::toNativeSeparators(missingFolder)));
    QVERIFY(!QFileInfo::exists(missingFolder));

    // A contact file that cannot be read.
    QVERIFY(QDir().mkpath(data.personFile()));
    const QString target = dir.filePath(u"out.csv"_qs);
    run = exportBook(data, {target});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(QDir::toNativeSeparators(data.personFile())));
    QVERIFY(!QFileInfo::exists(target));

    // A call without a target is a usage error and has its own status, 1.
    run = exportBook(data, {});
    QCOMPARE(run.status, 1);
}

// Each row pairs the object name of a menu action with the command that must match it, and the
// extension both add to a bare file name.
void TestCliExport::writesWhatTheWindowExportWrites_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("deletedRow"); // how the file holds the row named "#"
    // The line breaks on both sides pin the text to a complete row, so "#" must be the first cell.
    QTest::newRow("csv") << u"mnuOutport"_qs << u"export"_qs << u".csv"_qs
                         << Cp936::encode(u"\r\n#,gone@a.cn,,,,,,,,已删除的公司,,\r\n"_qs);
    QTest::newRow("vcard") << u"mnuOutportVCard"_qs << u"export-vcard"_qs << u".vcf"_qs
                           << QByteArray("FN:#\r\n");
}

// The same book through the window's menu item and through the command line gives the same file.
void TestCliExport::writesWhatTheWindowExportWrites() {
    QFETCH(QString, menuItem);
    QFETCH(QString, command);
    QFETCH(QString, extension);
    QFETCH(QByteArray, deletedRow);
    TestData::resetUserHomes();
    Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));
    QByteArray person;
    person += TestData::contactRecord({u"张三"_qs,
                                       u"星河公司"_qs,
                                       {},
                                       u"经理"_qs,
                                       u"北京市朝阳区"_qs,
                                       {},
                                       u"z@a.cn"_qs,
                                       u"100020"_qs,
                                       u"01065881234"_qs,
                                       {},
                                       {},
                                       u"宅电 1"_qs});
    person += TestData::contactRecord({u"#"_qs, u"已删除的公司"_qs, {}, {}, {}, {}, u"gone@a.cn"_qs});
    person += QByteArray(250, '\0'); // a record without a name is not listed
    person += TestData::contactRecord({u"  李四"_qs, {}, u"销售部"_qs, {}, u" 前有空格"_qs});
    person += TestData::contactRecord({u"王五"_qs});
    QVERIFY(TestData::writeFile(data.personFile(), person));

    ScriptedDialogs dialogs;
    FrmMain w(data);
    QVERIFY(w.Form_Load());
    auto* action = w.findChild<QAction*>(menuItem);
    QVERIFY(action);
    const QString fromWindow = dir.filePath(u"window"_qs);
    // The answer must be queued before trigger(), because the export asks for its file name while
    // the action runs.
    dialogs.fileAnswers.enqueue(fromWindow);
    action->trigger();
    // The list must hold exactly this text, so an additional warning from the window would fail
    // here.
    QCOMPARE(dialogs.messageTexts(), QStringList{u"客户资料导出完毕"_qs});

    // The window is still open at this point, so the command has to work beside it on the same
    // folder.
    const QString fromCli = dir.filePath(u"cli"_qs);
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs,
              {u"--data"_qs, data.root(), command, fromCli});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.readAllStandardError(), QByteArray());
    QCOMPARE(cli.exitCode(), 0);

    const QByteArray written = TestData::readFile(fromWindow + extension);
    // Comparing the two files is not enough: both could have lost the row named "#", or both could
    // be empty, and still be equal.
    QVERIFY(written.contains(deletedRow));
    QCOMPARE(TestData::readFile(fromCli + extension), written);
}

// The window needs a full QApplication, so the variant without a GUI used by tests of the
// executable alone would not do.
QTEST_MAIN(TestCliExport)
#include "test_cli_export.moc"

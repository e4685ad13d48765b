/*
 * Runs the lookup and export commands inside the test process and checks the exit status, output
 * text and error text they give. Two helpers gather those results in one value per call. Lookup
 * cases come from a data table, while export cases build a data folder in a temporary directory
 * and compare the CSV bytes written there. Status 0 covers success, including an empty result, 1 a
 * refused query or missing argument, and 2 a file that cannot be read or written.
 */
#include "core/DataDir.h"
#include "cli/DirectoryCommands.h"
#include "core/Cp936.h"
#include "exchange/CsvColumns.h"
#include "support/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    // Starts at -1, which no case expects, so a status that was never set cannot pass as success.
    int status = -1;
    QString out;
    QString err;
};

Run lookup(const QStringList& args) {
    Run run;
    // Both streams write into the strings of run, so they are flushed before run is handed back.
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = runLookupCommand(args, out, err);
    out.flush();
    err.flush();
    return run;
}

Run exportBook(const DataDir& data, const QStringList& args) {
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = runExportCommand(data, args, out, err);
    out.flush();
    err.flush();
    return run;
}

// The last line gets its CR LF too, and the text is encoded as CP936, because exports are compared
// byte for byte.
QByteArray crlf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_qs;
    return Cp936::encode(text);
}

} // namespace

class TestDirectoryCli : public QObject {
    Q_OBJECT
private slots:
    void lookupCommand_data();
    void lookupCommand();
    void exportWritesTheBookAsLoaded();
    void exportOfMissingBookCreatesNothing();
    void exportFailures();
};

void TestDirectoryCli::lookupCommand_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("city") << QStringList{u"杭州"_qs} << 0 << u"浙江 杭州 310000 0571 \n"_qs << QString();
    // No row is expected for 100099 itself: its last two digits become 00, and 100000 finds the
    // Beijing row.
    QTest::newRow("widened") << QStringList{u"100099"_qs} << 0 << u"北京 北京 100000 010 \n"_qs << QString();
    QTest::newRow("own postcode") << QStringList{u"401320"_qs} << 0 << u"重庆 巴县 401320 023 \n"_qs
                                  << QString();
    // Finding nothing is not an error: the status stays 0 and both texts stay empty.
    QTest::newRow("nothing") << QStringList{u"401399"_qs} << 0 << QString() << QString();
    QTest::newRow("refused") << QStringList{u"12345"_qs} << 1 << QString() << u"请输入6位邮编\n"_qs;
    QTest::newRow("no query") << QStringList{} << 1 << QString() << u"usage: velmora-cli lookup QUERY\n"_qs;
}

void TestDirectoryCli::lookupCommand() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run run = lookup(args);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
}

void TestDirectoryCli::exportWritesTheBookAsLoaded() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));
    QByteArray person;
    person += TestData::contactRecord({u"张三"_qs, u"甲公司"_qs, u"销售部"_qs, u"经理"_qs, u"北京路1号"_qs,
                                       u"www.a.cn"_qs, u"z@a.cn"_qs, u"100000"_qs, u"010-1"_qs,
                                       u"13900000001"_qs, u"010-2"_qs, u"010-3"_qs});
    // A record named "#" is left out of the export, so these three records give two data lines.
    person += TestData::contactRecord({u"#"_qs, u"已删除"_qs});
    // The leading blanks of the name are gone in the CSV. The empty fields keep their commas,
    // which puts the company in the tenth of twelve columns.
    person += TestData::contactRecord({u"  李四"_qs, u"乙公司"_qs});
    QVERIFY(TestData::writeFile(data.personFile(), person));

    const QString target = dir.filePath(u"book"_qs);
    const Run run = exportBook(data, {target});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QDir::toNativeSeparators(target + u".csv"_qs) + u'\n');
    QCOMPARE(
        TestData::readFile(target + u".csv"_qs),
        crlf({CsvColumns::headerLine(),
              u"张三,z@a.cn,010-3,13900000001,北京路1号,100000,www.a.cn,010-1,010-2,甲公司,经理,销售部"_qs,
              u"李四,,,,,,,,,乙公司,,"_qs}));
    QCOMPARE(TestData::readFile(data.personFile()), person); // read only
}

// A contact file that does not exist counts as an empty book: the export succeeds with just the
// header line, and reading must not create the contact file as a side effect.
void TestDirectoryCli::exportOfMissingBookCreatesNothing() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));
    const QString target = dir.filePath(u"empty.csv"_qs);
    const Run run = exportBook(data, {target});
    QCOMPARE(run.status, 0);
    QCOMPARE(TestData::readFile(target), crlf({CsvColumns::headerLine()}));
    QVERIFY(!QFileInfo::exists(data.personFile()));
}

// Covers a target in a folder that does not exist, a contact file that cannot be read and a
// missing target argument. The unreadable file is made by creating a folder at its path, which
// does not depend on the user's permissions. After either file failure no target may be left
// behind.
void TestDirectoryCli::exportFailures() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(u"Data"_qs));
    QVERIFY(QDir().mkpath(data.root()));

    const QString missingFolder = dir.filePath(u"no/such/folder/out.csv"_qs);
    Run run = exportBook(data, {missingFolder});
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

    run = exportBook(data, {});
    QCOMPARE(run.status, 1);
}

QTEST_GUILESS_MAIN(TestDirectoryCli)
#include "test_directory_cli.moc"

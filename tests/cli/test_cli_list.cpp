/*
 * Runs the built velmora-cli binary as a child process and checks what a shell user gets: the exit
 * code, standard output and standard error. The list tests point --data at a path inside a
 * temporary folder, while the help and version cases come from a data table. The expected code is
 * 0 on success and 2 for a wrong call or a data folder that does not exist.
 */
#include "BuildConfig.h"
#include "support/TestData.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCliList : public QObject {
    Q_OBJECT
private slots:
    void listsRowsAsTheWindowShowsThem();
    void errorsExitTwo();
    void helpAndVersion_data();
    void helpAndVersion();

private:
    // Without the variable the path becomes "/velmora-cli"; a binary that cannot be started shows
    // up as a failed waitForFinished().
    static QString cli() { return qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs; }
};

void TestCliList::listsRowsAsTheWindowShowsThem() {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath(u"Data"_qs));
    // The 250 zero bytes between the two records must give no output line. The name loses its
    // leading blanks, but the address keeps its own, and a row has twelve cells, so eleven tabs,
    // even when the trailing ones are empty.
    QVERIFY(TestData::writeFile(tmp.filePath(u"Data/Person.txt"_qs),
                                TestData::contactRecord({u"  张三"_qs, u"公司"_qs, {}, {}, u" 地址"_qs}) +
                                    QByteArray(250, '\0') + TestData::contactRecord({u"李四"_qs})));
    QProcess p;
    p.start(cli(), {u"--data"_qs, tmp.filePath(u"Data"_qs), u"list"_qs});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(out, u"张三\t公司\t\t\t 地址\t\t\t\t\t\t\t\n李四\t\t\t\t\t\t\t\t\t\t\t\n"_qs);
}

void TestCliList::errorsExitTwo() {
    QTemporaryDir tmp;
    QProcess p;
    p.start(cli(), {u"--data"_qs, tmp.filePath(u"missing"_qs), u"list"_qs});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("missing"));
    QVERIFY(!QFileInfo::exists(tmp.filePath(u"missing"_qs))); // read-only: nothing created
}

void TestCliList::helpAndVersion_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = u"usage: velmora-cli [--data DIR] [--book URL] COMMAND [ARGS]\n"_qs;
    QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{u"--version"_qs} << 0
                               << u"velmora-cli "_qs + QString::fromLatin1(BuildConfig::kVersion) + u'\n'
                               << QString();
    QTest::newRow("no command") << QStringList{} << 2 << QString() << usage;
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_qs} << 2 << QString() << usage;
}

// Help on standard output with success, usage after a wrong call on standard error.
void TestCliList::helpAndVersion() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess p;
    p.start(cli(), arguments);
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    // Only the beginning is compared, so more help text may follow the usage line. An empty
    // expectation would match anything this way, which is why the isEmpty() comparisons below are
    // needed.
    QCOMPARE(stdOut.left(out.size()), out);
    QCOMPARE(stdErr.left(err.size()), err);
    QCOMPARE(stdOut.isEmpty(), out.isEmpty());
    QCOMPARE(stdErr.isEmpty(), err.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliList)
#include "test_cli_list.moc"

/*
 * Runs velmora-cli as a child process on a temporary data folder and checks what it prints and the
 * code it exits with.
 */
#include "support/TestData.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCliList : public QObject {
    Q_OBJECT
private slots:
    void listsRowsAsTheWindowShowsThem();
    void errorsExitTwo();

private:
    static QString cli() { return qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs; }
};

void TestCliList::listsRowsAsTheWindowShowsThem() {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath(u"Data"_qs));
    // The 250 NUL bytes between the two contacts are one whole empty record, which the listing has
    // to pass over.
    QVERIFY(TestData::writeFile(tmp.filePath(u"Data/Person.txt"_qs),
                                TestData::contactRecord({u"  张三"_qs, u"公司"_qs, {}, {}, u" 地址"_qs}) +
                                    QByteArray(250, '\0') + TestData::contactRecord({u"李四"_qs})));
    QProcess p;
    p.start(cli(), {u"--data"_qs, tmp.filePath(u"Data"_qs), u"list"_qs});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Both rows carry 11 tabs for 12 fields, empty ones included; the name loses its leading
    // blanks while the address keeps its own.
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

QTEST_GUILESS_MAIN(TestCliList)
#include "test_cli_list.moc"

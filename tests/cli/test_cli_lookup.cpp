/*
 * Calls the lookup command inside the test process, through runCli(), and compares its status and
 * both text streams exactly with a table of queries. No child process or data folder is involved.
 */
#include "CliRun.h"
#include "cli/DirectoryCommands.h"

#include <QtTest>

namespace {

CliRun lookup(const QStringList& args) {
    return runCli([&](QTextStream& out, QTextStream& err) { return runLookupCommand(args, out, err); });
}

} // namespace

class TestCliLookup : public QObject {
    Q_OBJECT
private slots:
    void lookupCommand_data();
    void lookupCommand();
};

void TestCliLookup::lookupCommand_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("city") << QStringList{u"杭州"_qs} << 0 << u"浙江 杭州 310000 0571 \n"_qs << QString();
    // No entry is printed with 100099 itself: the answer is the one for 100000. The next case,
    // 401320, has an entry of its own and is answered with it.
    QTest::newRow("widened") << QStringList{u"100099"_qs} << 0 << u"北京 北京 100000 010 \n"_qs << QString();
    QTest::newRow("own postcode") << QStringList{u"401320"_qs} << 0 << u"重庆 巴县 401320 023 \n"_qs
                                  << QString();
    // A well-formed postcode that finds nothing is still status 0 with both streams empty; status
    // 1 is kept for a refused or absent query.
    QTest::newRow("nothing") << QStringList{u"401399"_qs} << 0 << QString() << QString();
    QTest::newRow("refused") << QStringList{u"12345"_qs} << 1 << QString() << u"请输入6位邮编\n"_qs;
    QTest::newRow("no query") << QStringList{} << 1 << QString() << u"usage: velmora-cli lookup QUERY\n"_qs;
}

void TestCliLookup::lookupCommand() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun run = lookup(args);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
}

QTEST_GUILESS_MAIN(TestCliLookup)
#include "test_cli_lookup.moc"

/*
 * Checks the history, reminders and today commands by running velmora-cli on one data folder that
 * is built once and shared by all tests. The commands must only read: the expected outputs hold
 * only while the folder keeps its initial content, and one test compares the reminder file with
 * the bytes first written. Input files are in the Chinese code page with CR LF, whereas the output
 * is expected in UTF-8 with bare line feeds.
 */
#include "core/Cp936.h"
#include "support/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestData::gbk;
using TestData::readFile;
using TestData::writeFile;

namespace {

// Builds one reminder record of 60 bytes: 10 for the name, 8 for the date, 40 for the memo and a
// 2-byte flag that is FF FF when deleted. A date such as 03月07日 fills its 8 bytes exactly, since
// each Chinese character takes two.
QByteArray raw(const QString& name, const QString& date, const QString& memo, bool deleted = false) {
    return Cp936::fixedField(name, 10) + Cp936::fixedField(date, 8) + Cp936::fixedField(memo, 40) +
           (deleted ? QByteArray("\xFF\xFF", 2) : QByteArray(2, '\0'));
}

} // namespace

class TestCliHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void nothingIsWritten();
    void errors_data();
    void errors();

private:
    struct Run {
        int status = -1;
        QByteArray out, err;
    };
    Run run(const QStringList& args) const;

    QTemporaryDir dir_;
    QString data_;
    // The reminder file as first written, kept for the check that no command changed it.
    QByteArray reminders_;
};

void TestCliHistory::initTestCase() {
    QVERIFY(dir_.isValid());
    data_ = dir_.path() + u"/Data"_qs;
    QVERIFY(QDir().mkpath(data_ + u"/History"_qs));
    QVERIFY(writeFile(data_ + u"/History/张三"_qs, gbk(u"05年01月02日-第一\r\n05年01月03日-第二\r\n"_qs)));
    // A slash cannot be part of a file name, so the history of a/b is kept under a mapped name in
    // which 002F is the slash's hexadecimal code.
    QVERIFY(writeFile(data_ + u"/History/:a%002Fb"_qs, QByteArray("slash\r\n")));
    // Besides ordinary records the file holds a deleted one, then an all-zero record that ends the
    // list. The valid record after it and the incomplete tail must never be printed.
    reminders_ = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs) +
                 raw(u"张三"_qs, u"03月07日"_qs, u"旧"_qs, true) +
                 raw(u"李四"_qs, u"03月07日"_qs, QString()) + raw(u"张三"_qs, u"12月01日"_qs, u" 签约"_qs) +
                 raw(u"欧阳一二三"_qs, u"05月01日"_qs, u"寿辰"_qs) + QByteArray(60, '\0') +
                 raw(u"张三"_qs, u"03月07日"_qs, u"after the end"_qs) + "partial";
    QVERIFY(writeFile(data_ + u"/Reminder"_qs, reminders_));
}

TestCliHistory::Run TestCliHistory::run(const QStringList& args) const {
    QProcess p;
    p.start(qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs,
            QStringList{u"--data"_qs, data_} + args);
    Run r;
    // On a timeout the status stays -1, which no test expects, so a hanging or crashed program
    // cannot pass.
    if (!p.waitForFinished(30000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void TestCliHistory::commands_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("history") << QStringList{u"history"_qs, u"张三"_qs}
                             << QString(u"05年01月02日-第一\n05年01月03日-第二\n"_qs).toUtf8();
    // The spaces around the name must be trimmed before the file is looked up.
    QTest::newRow("history of a mapped name")
        << QStringList{u"history"_qs, u" a/b "_qs} << QByteArray("slash\n");
    QTest::newRow("history missing") << QStringList{u"history"_qs, u"无此人"_qs} << QByteArray();
    QTest::newRow("reminders") << QStringList{u"reminders"_qs, u"张三"_qs}
                               << QString(u"03月07日\t生日\n12月01日\t签约\n"_qs).toUtf8();
    // The reminder file keeps 10 bytes of a name: a longer name's reminders are filed under it cut.
    QTest::newRow("reminders of a name longer than the field")
        << QStringList{u"reminders"_qs, u"欧阳一二三四五六七八"_qs}
        << QString(u"05月01日\t寿辰\n"_qs).toUtf8();
    // This command keeps the fields padded, counted in characters and not bytes: 张三 gets 8 spaces
    // to reach 10, the date 2 to reach 8, and 生日 38 to reach 40. An empty memo prints as 40
    // spaces.
    QTest::newRow("today padded") << QStringList{u"today"_qs, u"--date"_qs, u"2005-03-07"_qs}
                                  << (QString(u"张三        \t03月07日  \t生日"_qs).toUtf8() +
                                      QByteArray(38, ' ') + "\n" +
                                      QString(u"李四        \t03月07日  \t"_qs).toUtf8() +
                                      QByteArray(40, ' ') + "\n");
    QTest::newRow("today none") << QStringList{u"today"_qs, u"--date"_qs, u"2005-03-08"_qs} << QByteArray();
}

void TestCliHistory::commands() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    const Run r = run(args);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, out);
    QVERIFY(r.err.isEmpty());
}

void TestCliHistory::nothingIsWritten() {
    // Without --date the result depends on the day the test runs, so the output is not compared.
    QVERIFY(run({u"today"_qs}).status == 0);
    QVERIFY(run({u"reminders"_qs, u"张三"_qs}).status == 0);
    QCOMPARE(readFile(data_ + u"/Reminder"_qs), reminders_);
    QVERIFY(!QFileInfo::exists(data_ + u"/Reminder.bk"_qs));
    QVERIFY(!QFileInfo::exists(data_ + u"/今日提醒.txt"_qs));
    QCOMPARE(QDir(data_ + u"/History"_qs).entryList(QDir::Files).size(), 2);
}

// February 2005 has 28 days, so the first date is well formed but does not exist and must be
// refused, not rolled over into March.
void TestCliHistory::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("bad date") << QStringList{u"today"_qs, u"--date"_qs, u"2005-02-30"_qs};
    QTest::newRow("history without a name") << QStringList{u"history"_qs};
    QTest::newRow("reminders with two names") << QStringList{u"reminders"_qs, u"a"_qs, u"b"_qs};
}

void TestCliHistory::errors() {
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_cli_history.moc"

/*
 * Runs "velmora-cli search" as a child process against two contact files that initTestCase()
 * writes once for the whole run. One small file serves the exact output checks in search(). The
 * other holds one contact per shared Chinese search case, and chineseKeys() asks whether the
 * contact of its case is among the rows printed. The searches rely on both files staying as
 * initTestCase() wrote them.
 */
#include "support/ChineseSearchCases.h"
#include "support/TestData.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The list has twelve cells because the records and the expected lines do; 0, 1 and 6 are the
// positions of name, company and email.
QStringList contact(const QString& name, const QString& company, const QString& email = QString()) {
    QStringList c(12);
    c[0] = name;
    c[1] = company;
    c[6] = email;
    return c;
}

} // namespace

class TestCliSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void search_data();
    void search();
    void chineseKeys_data();
    void chineseKeys();

private:
    // Held by the test object, so the folder outlives initTestCase() and is there for each later
    // search.
    QTemporaryDir tmp_;
    QString data_;
    QString chineseData_;
};

void TestCliSearch::initTestCase() {
    QVERIFY(tmp_.isValid());
    data_ = tmp_.path() + QStringLiteral("/Data");
    QVERIFY(QDir().mkpath(data_));
    QByteArray file = TestData::contactRecord(contact(u"张三"_qs, u"甲公司"_qs, u"abc@x.cn"_qs));
    file += TestData::contactRecord(contact(u"  李四"_qs, u"  乙公司"_qs, u"ABC@y.cn"_qs));
    file += QByteArray(250, '\0'); // no record: never listed
    file += TestData::contactRecord(contact(u"#"_qs, u"公司"_qs));
    file += TestData::contactRecord(contact(u"张五"_qs, u"丙"_qs));
    QVERIFY(TestData::writeFile(data_ + QStringLiteral("/Person.txt"), file));

    // One contact per case of the Chinese search, told apart by its postcode.
    chineseData_ = tmp_.path() + QStringLiteral("/Chinese/Data");
    QVERIFY(QDir().mkpath(chineseData_));
    QByteArray book;
    const QList<ChineseSearchCase> cases = chineseSearchCases();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QStringList c(12);
        c[kName] = u"某人"_qs;
        c[cases[i].field] = cases[i].cell;
        // The index in chineseSearchCases() becomes the postcode, and chineseKeys_data() numbers
        // its rows from the same list. Both loops must keep the same order, or a row would be
        // checked against another case's contact.
        c[kZipCode] = QString::number(i);
        book += TestData::contactRecord(c);
    }
    QVERIFY(TestData::writeFile(chineseData_ + QStringLiteral("/Person.txt"), book));
}

void TestCliSearch::chineseKeys_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<bool>("found");
    const QList<ChineseSearchCase> cases = chineseSearchCases();
    for (qsizetype i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << static_cast<int>(i) << cases[i].field << cases[i].criterion << cases[i].found;
}

// The same cases as the search itself: the command line finds what the window finds.
void TestCliSearch::chineseKeys() {
    QFETCH(int, index);
    QFETCH(int, field);
    QFETCH(QString, criterion);
    QFETCH(bool, found);
    // Indexed by field number, so the order must be that of the contact fields: position 7, for
    // example, is "zipcode".
    static const QStringList keys{u"name"_qs,  u"company"_qs, u"department"_qs, u"job"_qs,
                                  u"address"_qs, u"homepage"_qs, u"email"_qs,  u"zipcode"_qs,
                                  u"phone"_qs, u"mobile"_qs,   u"fax"_qs,   u"homephone"_qs};
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora-cli"),
              QStringList{u"--data"_qs, chineseData_, u"search"_qs, keys[field] + u'=' + criterion});
    QVERIFY(cli.waitForFinished());
    QStringList tags;
    for (const QString& line : QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        tags.append(line.split(u'\t').value(kZipCode));
    // Other cases' contacts may match the same criterion, so only the presence or absence of this
    // case's postcode is checked.
    QCOMPARE(tags.contains(QString::number(index)), found);
    // The exit code must agree with the output: 1 when no row was printed, 0 otherwise.
    QCOMPARE(cli.exitCode(), tags.isEmpty() ? 1 : 0);
}

void TestCliSearch::search_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString tabs10 = QString(10, u'\t');
    // One tab after the name, five before the email and five after it make the eleven tabs of a
    // twelve-cell row.
    const QString zhang3 = u"张三\t甲公司\t\t\t\t\tabc@x.cn"_qs + QString(5, u'\t') + u'\n';
    // The name is printed without its stored leading blanks, while the company keeps both of its
    // own.
    const QString li4 = u"李四\t  乙公司\t\t\t\t\tABC@y.cn"_qs + QString(5, u'\t') + u'\n';
    // The criterion is trimmed to 张, which finds 张三 and 张五 but not 李四.
    QTest::newRow("untrimmed criterion")
        << QStringList{u"name= 张 "_qs} << 0 << zhang3 + u"张五\t丙"_qs + tabs10 + u'\n' << QString();
    // 张五 meets the first criterion, but his company 丙 fails the second, so one row is left.
    QTest::newRow("AND of two keys") << QStringList{u"name=张"_qs, u"company=公司"_qs} << 0 << zhang3
                                     << QString();
    QTest::newRow("case-sensitive") << QStringList{u"email=ABC"_qs} << 0 << li4 << QString();
    QTest::newRow("rows named # are listed")
        << QStringList{u"company=公司"_qs} << 0 << zhang3 + li4 + u"#\t公司"_qs + tabs10 + u'\n' << QString();
    QTest::newRow("no criteria") << QStringList{} << 1 << QString() << u"请输入要查找的某些信息\n"_qs;
    // A key with only blanks counts as no criterion at all and gets the same message as an empty
    // call.
    QTest::newRow("blank criteria") << QStringList{u"phone=  "_qs} << 1 << QString()
                                    << u"请输入要查找的某些信息\n"_qs;
    QTest::newRow("no match") << QStringList{u"homephone=1"_qs} << 1 << QString() << u"没有找到记录\n"_qs;
}

void TestCliSearch::search() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora-cli"),
              QStringList{u"--data"_qs, data_, u"search"_qs} + args);
    QVERIFY(cli.waitForFinished());
    // Checked first because the exit code means something only when the process ended by itself
    // and did not crash.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), err);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), out);
    QCOMPARE(cli.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(TestCliSearch)
#include "test_cli_search.moc"

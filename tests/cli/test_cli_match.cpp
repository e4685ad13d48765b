/*
 * Calls the match and dialstring commands directly, with text streams that write into strings, and
 * compares the exit code and output with tables of cases. The match cases look numbers up in a
 * contact folder written afresh by CallerBook for each row; the dialstring cases need no folder.
 * For match, 0 means a contact was found, 1 that nobody was, and 2 that the data folder is
 * missing.
 */
#include "support/CallerBook.h"

#include "cli/DialCommands.h"

#include <QTemporaryDir>
#include <QtTest>

// velmora-cli match and dialstring.
class TestCliMatch : public QObject {
    Q_OBJECT
private slots:
    void match_data();
    void match();
    void dialString_data();
    void dialString();
};

void TestCliMatch::match_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    // A found contact is printed as its stored cells joined by tabs, after a first line giving the
    // kind of number.
    const QString zhang = CallerBook::kZhang.join(u'\t');
    QTest::newRow("landline of a customer") << u"01065881234"_qs << 0 << u"landline\n"_qs + zhang + u'\n';
    QTest::newRow("mobile of a customer") << u"13812345678"_qs << 0 << u"mobile\n"_qs + zhang + u'\n';
    QTest::newRow("stored with a blank, listed as stored")
        << u"02150501234"_qs << 0 << u"landline\n"_qs + CallerBook::kLi.join(u'\t') + u'\n';
    QTest::newRow("a number with a trailing blank is found by its digits")
        << u"01065881234 "_qs << 0 << u"landline\n"_qs + zhang + u'\n';
    QTest::newRow("a mobile stored without the 0 is found by its digits")
        << u"013812345678"_qs << 0 << u"mobile\n"_qs + zhang + u'\n';
    // Text without digits is reported as a landline, and no line about its origin follows "no
    // match".
    QTest::newRow("UNKNOWN finds nobody") << u"UNKNOWN"_qs << 1 << u"landline\nno match\n"_qs;
    QTest::newRow("unknown mobile, with where it is from")
        << u"013900000000"_qs << 1 << u"mobile\nno match\n新疆 乌鲁木齐 手机\n"_qs;
    // The 17951 in front is skipped before the area is worked out: what remains, 075526661234,
    // gives 广东 深圳.
    QTest::newRow("unknown landline after an IP prefix")
        << u"17951075526661234"_qs << 1 << u"landline\nno match\n广东 深圳 固定电话\n"_qs;
}

void TestCliMatch::match() {
    QFETCH(QString, number);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QTemporaryDir tmp;
    const DataDir data(tmp.filePath(u"Data"_qs));
    QVERIFY(CallerBook::write(data));
    QString o, e;
    QTextStream outStream(&o), errStream(&e);
    QCOMPARE(runMatchCommand(data, {number}, outStream, errStream), exit);
    outStream.flush();
    QCOMPARE(o, out);
    // Read-only: a missing folder is an error, never created.
    const DataDir missing(tmp.filePath(u"None"_qs));
    // The streams are used again here, but o has already been compared, so whatever this call adds
    // to it does not matter.
    QCOMPARE(runMatchCommand(missing, {number}, outStream, errStream), 2);
    QVERIFY(!QFileInfo::exists(missing.root()));
}

void TestCliMatch::dialString_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The first output line is the string to dial, the second the bare number. The blanks around
    // the number go, and the comma of the prefix is kept.
    QTest::newRow("long distance") << QStringList{u" 01065881234 "_qs, u"--prefix"_qs, u"17951,"_qs} << 0
                                   << u"17951,01065881234\n01065881234\n"_qs << QString();
    // The number has no leading 0, so the prefix is left out and both lines are equal.
    QTest::newRow("local") << QStringList{u"65881234"_qs, u"--prefix"_qs, u"17951"_qs} << 0
                           << u"65881234\n65881234\n"_qs << QString();
    QTest::newRow("thousands separator refused")
        << QStringList{u"65,881,234"_qs, u"--prefix"_qs, u"1"_qs} << 1 << QString() << u"电话号码错误\n"_qs;
    QTest::newRow("no prefix given") << QStringList{u"65881234"_qs} << 2 << QString() << QString();
}

void TestCliMatch::dialString() {
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QString o, e;
    QTextStream outStream(&o), errStream(&e);
    QCOMPARE(runDialStringCommand(args, outStream, errStream), exit);
    outStream.flush();
    errStream.flush();
    QCOMPARE(o, out);
    // Exit code 2 goes with a usage text checked only by its beginning; the err column is not used
    // for those rows.
    if (exit != 2)
        QCOMPARE(e, err);
    else
        QVERIFY(e.startsWith(u"usage:"_qs));
}

QTEST_MAIN(TestCliMatch)
#include "test_cli_match.moc"

/*
 * Checks the duplicates command by running velmora-cli as a child process on a small contact file
 * in a temporary folder. The expected report is built from the same rows that were written to the
 * file, so editing a contact moves input and expectation together, while the group headings are
 * spelled out by hand and must be adjusted separately.
 */
#include "store/ContactRecord.h"
#include "support/TestData.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList contact(const QString& name, const QString& mobile = {}, const QString& phone = {}) {
    QStringList c(12);
    c[kName] = name;
    c[kCellPhone] = mobile;
    c[kPhone] = phone;
    return c;
}

// Empty cells keep their tabs, so a contact prints eleven tabs however little it holds.
QString listed(const QStringList& c) {
    return c.join(u'\t') + u'\n';
}

} // namespace

class TestCliDuplicates : public QObject {
    Q_OBJECT
private slots:
    void groups();
};

void TestCliDuplicates::groups() {
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/Data");
    QVERIFY(QDir().mkpath(data));
    // Rows 0 and 2 match by name across simplified and traditional script, and rows 0 and 3 by
    // mobile once +86 and the dashes are ignored. Rows 2 and 3 share nothing directly and are
    // grouped through row 0.
    const QList<QStringList> book{contact(u"张三"_qs, u"139-1234-5678"_qs, u"010-65881234"_qs),
                                  contact(u"王五"_qs, {}, u"01065881234"_qs),
                                  contact(u"張三"_qs),
                                  contact(u"张先生"_qs, u"+86 13912345678"_qs),
                                  contact(u"李四"_qs),
                                  contact(u"李四"_qs)};
    QByteArray file;
    for (const QStringList& c : book)
        file += TestData::contactRecord(c);
    QVERIFY(TestData::writeFile(data + QStringLiteral("/Person.txt"), file));

    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + QStringLiteral("/velmora-cli"),
              QStringList{u"--data"_qs, data, u"duplicates"_qs});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), QString());
    // 王五 shares only the switchboard: a hint beside the group, not a member.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
             u"# 1\t同名、同手机\t共用电话：01065881234（2 位客户）\n"_qs + listed(book[0]) +
                 listed(book[2]) + listed(book[3]) + u"\n# 2\t同名\n"_qs + listed(book[4]) + listed(book[5]));
    QCOMPARE(cli.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestCliDuplicates)
#include "test_cli_duplicates.moc"

/*
 * Checks the import command from the outside: each case writes one file, runs velmora-cli import
 * on it and reads the book back with velmora-cli list. The cases cover line endings, quoting, text
 * encodings, the headers of several address book programs, contacts already in the book, and
 * vCards. Every case starts from a fresh folder holding one known contact, so the expected rows
 * are that contact followed by the imported ones. Further tests cover a locked data folder and
 * wrong calls.
 */
#include "core/DataDir.h"
#include "core/DataLock.h"
#include "exchange/CsvColumns.h"
#include "support/TestData.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A status of -1 means that the program did not finish in time or crashed.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// velmora-cli itself, as a user runs it.
Run velmoraCli(const QStringList& args) {
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs, args);
    Run run;
    if (!cli.waitForFinished(60000))
        return run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// The columns a case looks at: name, company, e-mail, phone, mobile.
QString shown(const QString& listLine) {
    // value() gives an empty string for a cell that is not there, so a short line yields a failed
    // comparison and not a crash.
    const QStringList cells = listLine.split(u'\t');
    return QStringList{cells.value(0), cells.value(1), cells.value(6), cells.value(8), cells.value(9)}.join(u'|');
}

// Writes the byte order mark and then each unit low byte first, so 张, U+5F20, becomes 20 5F.
QByteArray utf16le(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// The contact written by init(), in the form shown() gives it; it must come first in every
// listing.
const QString kOld = u"老客户|老公司|||13900000000"_qs;

} // namespace

class TestCliImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { tmp_.reset(); }
    void importThenList_data();
    void importThenList();
    void refusedWhileTheProgramHoldsTheFolder();
    void badCalls();

private:
    // Built anew on each call because every test has another folder. It may be used only between
    // init() and cleanup(), while tmp_ is set.
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Qt Test calls this before every data row as well as every test function, so no case sees the
// contacts imported by another.
void TestCliImport::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(data().root()));
    QVERIFY(TestData::writeFile(data().personFile(),
                                TestData::contactRecord({u"老客户"_qs, u"老公司"_qs, {}, {}, {}, {}, {}, {}, {},
                                                         u"13900000000"_qs})));
}

void TestCliImport::importThenList_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("rows"); // after the contact already there
    QTest::addColumn<QString>("said");     // a part of what the command printed

    const QByteArray own = TestData::gbk(CsvColumns::headerLine());
    const QStringList none;
    // The last line has no line break and must still be imported.
    QTest::newRow("lf") << own + "\n" + TestData::gbk(u"张三,z@a.cn,,13911111111\n李四,l@a.cn"_qs) << none << 0
                        << QStringList{u"张三||z@a.cn||13911111111"_qs, u"李四||l@a.cn||"_qs} << u"导入了 2 位客户"_qs;
    QTest::newRow("cr") << own + "\r" + TestData::gbk(u"张三,z@a.cn\r李四\r"_qs) << none << 0
                        << QStringList{u"张三||z@a.cn||"_qs, u"李四||||"_qs} << QString();
    // The commas and the line break inside quotes belong to their cells. The address itself is not
    // compared, but a wrong split there would keep 010-1 out of the phone column.
    QTest::newRow("quotes with commas and line breaks")
        << own + "\r\n" +
               TestData::gbk(u"\"张,三\",z@a.cn,,,\"一层\r\n二层\",,,010-1,,\"某某有限公司, 上海分公司\"\r\n李四\r\n"_qs)
        << none << 0 << QStringList{u"张,三|某某有限公司, 上海分公司|z@a.cn|010-1|"_qs, u"李四||||"_qs} << QString();
    // A quote that is never closed is kept as an ordinary character and the row ends at its own
    // line break. Otherwise the cell would swallow the next contact.
    QTest::newRow("unclosed quote")
        << own + "\r\n" + TestData::gbk(u"张三,\"z@a.cn,,,,,,010-1\r\n李四,l@a.cn\r\n"_qs) << none << 0
        << QStringList{u"张三||\"z@a.cn|010-1|"_qs, u"李四||l@a.cn||"_qs} << QString();
    // The name field holds 10 bytes in the book's code page, where é and ü take two each: "José
    // Mül" is 1+1+1+2+1+1+2+1 = 10, so the rest of Müller is cut.
    QTest::newRow("utf-8 with accents") << u"Name,E-mail Address\nJosé Müller,jm@x.de\nRenée,r@x.fr\n"_qs.toUtf8()
                                        << none << 0
                                        << QStringList{u"José Mül||jm@x.de||"_qs, u"Renée||r@x.fr||"_qs} << QString();
    // The GBK bytes of these names, such as D0 BB for 谢, also form valid UTF-8 sequences, so a
    // check for valid UTF-8 alone would choose the wrong encoding.
    QTest::newRow("short gbk") << QByteArray("Name,Mobile Phone\r\n") + TestData::gbk(u"卢毛,13911111111\r\n谢石,\r\n"_qs)
                               << none << 0 << QStringList{u"卢毛||||13911111111"_qs, u"谢石||||"_qs} << QString();
    QTest::newRow("gb18030") << QByteArray("a,b\r\n\xD5\xC5\xC8\xFD\xA2\xE3,x@y.cn\r\n") << none << 0
                             << QStringList{u"张三€||x@y.cn||"_qs} << QString();
    QTest::newRow("utf-16 unicode text") << utf16le(u"姓名\t手机\t单位\r\n张三\t13911111111\t甲公司\r\n"_qs) << none << 0
                                         << QStringList{u"张三|甲公司|||13911111111"_qs} << QString();
    QTest::newRow("characters the book cannot hold")
        << u"姓名,电子邮件地址\n张三,z@a.cn\nPeña,p@a.cn\n"_qs.toUtf8() << none << 1 << QStringList{}
        << u"第 3 行"_qs;
    // With the option the same file loses just the row that cannot be stored.
    QTest::newRow("characters the book cannot hold, skipped")
        << u"姓名,电子邮件地址\n张三,z@a.cn\nPeña,p@a.cn\n"_qs.toUtf8() << QStringList{u"--skip-unstorable"_qs} << 0
        << QStringList{u"张三||z@a.cn||"_qs} << u"导入了 1 位客户"_qs;
    QTest::newRow("own header") << own + "\r\n" + TestData::gbk(u"张三,z@a.cn,,139,,,,010-1,,甲公司,,"_qs) << none << 0
                                << QStringList{u"张三|甲公司|z@a.cn|010-1|139"_qs} << QString();
    // First and last name are joined with a space, and the title Mr. is not taken into the name.
    QTest::newRow("outlook english")
        << u"Title,First Name,Middle Name,Last Name,Company,Business Phone,Mobile Phone,E-mail Address\n"
           "Mr.,John,,Smith,Acme,010-1,139,js@acme.com\n"_qs.toUtf8()
        << none << 0 << QStringList{u"John Smith|Acme|js@acme.com|010-1|139"_qs} << QString();
    // For a Chinese name the surname goes first and no space is added, although the given name is
    // the earlier column.
    QTest::newRow("outlook chinese")
        << TestData::gbk(u"名,姓,单位,商务电话,移动电话,电子邮件地址\r\n三,张,甲公司,010-1,139,z@a.cn\r\n"_qs) << none << 0
        << QStringList{u"张三|甲公司|z@a.cn|010-1|139"_qs} << QString();
    QTest::newRow("foxmail") << TestData::gbk(u"姓名,电子邮件地址,手机,办公电话,公司\r\n张三,z@a.cn,139,010-1,甲公司\r\n"_qs)
                             << none << 0 << QStringList{u"张三|甲公司|z@a.cn|010-1|139"_qs} << QString();
    QTest::newRow("google contacts")
        << u"Name,Given Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
           "Organization 1 - Name\n张三,三,张,* Other,z@a.cn,Mobile,139,甲公司\n"_qs.toUtf8()
        << none << 0 << QStringList{u"张三|甲公司|z@a.cn||139"_qs} << QString();
    // The byte order mark must not stick to the first heading, or the name column would not be
    // recognised.
    QTest::newRow("phone app / wps") << u"\uFEFF姓名,手机,电话,邮箱,单位\r\n张三,139,010-1,z@a.cn,甲公司\r\n"_qs.toUtf8()
                                     << none << 0 << QStringList{u"张三|甲公司|z@a.cn|010-1|139"_qs} << QString();
    // With no known heading the first line is still skipped as a header, and the cells are read in
    // the column order of the program's own CSV.
    QTest::newRow("unknown header: by position")
        << TestData::gbk(u"甲,乙,丙\r\n张三,z@a.cn,,139,,,,010-1,,甲公司\r\n"_qs) << none << 0
        << QStringList{u"张三|甲公司|z@a.cn|010-1|139"_qs} << QString();
    // The dashes are ignored when numbers are compared, so this contact counts as present. The
    // import then adds nothing, not even the new contact, and reports line, name and number as
    // they stand in the file.
    QTest::newRow("already in book: stops")
        << TestData::gbk(u"姓名,手机\r\n老客户,139-0000-0000\r\n新客户,138\r\n"_qs) << none << 1 << QStringList{}
        << u"2\t老客户\t139-0000-0000"_qs;
    QTest::newRow("already in book: skipped")
        << TestData::gbk(u"姓名,手机\r\n老客户,139-0000-0000\r\n新客户,138\r\n"_qs)
        << QStringList{u"--skip-existing"_qs} << 0 << QStringList{u"新客户||||138"_qs} << QString();
    // The matching contact is added a second time next to the old one.
    QTest::newRow("already in book: kept")
        << TestData::gbk(u"姓名,手机\r\n老客户,139-0000-0000\r\n新客户,138\r\n"_qs)
        << QStringList{u"--keep-existing"_qs} << 0 << QStringList{u"老客户||||139-0000-0000"_qs, u"新客户||||138"_qs}
        << QString();
    // An equal name is not enough to count as present: with 137 in place of the known number the
    // row is imported without any option.
    QTest::newRow("same name, other number: not asked")
        << TestData::gbk(u"姓名,手机\r\n老客户,137\r\n"_qs) << none << 0 << QStringList{u"老客户||||137"_qs} << QString();

    // The = at the end of the ORG line is a soft line break, so the company continues on the next
    // line. The N value lists the surname first.
    QTest::newRow("vcard android 2.1 quoted-printable")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89;;;\r\n"
                      "TEL;CELL:139\r\nORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=94=B2=\r\n=E5=85=AC=E5=8F=B8\r\n"
                      "END:VCARD\r\n")
        << none << 0 << QStringList{u"张三|甲公司|||139"_qs} << u"导入了 1 张名片，0 张未能导入"_qs;
    // The item1. prefix must not hide the EMAIL property, and the empty unit after the semicolon
    // in ORG must not reach the company name.
    QTest::newRow("vcard ios 3.0")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nFN:John Smith\r\nORG:Acme;\r\n"
                      "item1.EMAIL;type=INTERNET;type=pref:js@acme.com\r\nTEL;type=CELL;type=VOICE;type=pref:139\r\n"
                      "END:VCARD\r\n")
        << none << 0 << QStringList{u"John Smith|Acme|js@acme.com||139"_qs} << QString();
    // The phone arrives as a URI whose tel: prefix is dropped, and its quoted type list contains a
    // comma.
    QTest::newRow("vcard 4.0") << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:王五\r\nTEL;VALUE=uri;TYPE=\"work,voice\":"
                                             "tel:010-1\r\nEMAIL:w@a.cn\r\nEND:VCARD\r\n")
                               << none << 0 << QStringList{u"王五||w@a.cn|010-1|"_qs} << QString();
    // A is cut short by the next BEGIN and C by the end of the file. Both are left out, B is still
    // imported, and the status stays 0.
    QTest::newRow("vcard missing END")
        << QByteArray("BEGIN:VCARD\r\nFN:A\r\nBEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:C\r\n") << none << 0
        << QStringList{u"B||||"_qs} << u"第 1 张名片没有结束行"_qs;
    QTest::newRow("vcard big5")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=BIG5:\xB3\xAF\xA4\x6A\xA4\xE5\r\nEND:VCARD\r\n") << none
        << 0 << QStringList{u"陳大文||||"_qs} << QString();
    // Builds one NOTE property spread over 100000 continuation lines. Unfolding has to stay
    // roughly linear in the size of the input, or the run would exceed the time limit in
    // velmoraCli().
    QByteArray folded("BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE");
    for (int i = 0; i < 100000; ++i)
        folded += "\r\n ;X-P=" + QByteArray::number(i);
    folded += ":x\r\nFN:长\r\nEND:VCARD\r\n";
    QTest::newRow("vcard folded 1.4 MB") << folded << none << 0 << QStringList{u"长||||"_qs} << QString();
    // The surname has two characters; with only the N property present, the full name has to be
    // put together from its parts.
    QTest::newRow("vcard compound surname")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:欧阳;修;;;\r\nEND:VCARD\r\n") << none << 0
        << QStringList{u"欧阳修||||"_qs} << QString();
}

// Each file through velmora-cli import, then the book through velmora-cli list.
void TestCliImport::importThenList() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, rows);
    QFETCH(QString, said);
    // The vCard cases use this .csv name too, so the format has to be recognised from the content
    // and not from the extension.
    const QString path = tmp_->filePath(u"in.csv"_qs);
    QVERIFY(TestData::writeFile(path, file));
    const Run imported = velmoraCli(QStringList{u"--data"_qs, data().root(), u"import"_qs, path} + options);
    // Printing the program's output on a mismatch shows why the import was refused, which the
    // status alone would not tell.
    QVERIFY2(imported.status == status, qPrintable(imported.out + imported.err));
    QVERIFY2(said.isEmpty() || (imported.out + imported.err).contains(said), qPrintable(imported.out + imported.err));
    const Run listed = velmoraCli({u"--data"_qs, data().root(), u"list"_qs});
    QCOMPARE(listed.status, 0);
    QStringList got;
    // The order counts: imported contacts must follow the old one in the order of the file.
    for (const QString& line : listed.out.split(u'\n', Qt::SkipEmptyParts))
        got.append(shown(line));
    QCOMPARE(got, QStringList{kOld} + rows);
    // A snapshot to go back to was taken before the book changed.
    if (status == 0)
        QCOMPARE(QDir(tmp_->filePath(u"Backups"_qs)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestCliImport::refusedWhileTheProgramHoldsTheFolder() {
    const QString path = tmp_->filePath(u"in.csv"_qs);
    QVERIFY(TestData::writeFile(path, QByteArray("a,b\r\nBob,b@c.d\r\n")));
    {
        // The lock is held by the test process itself and ends with this block, so the second
        // import below must succeed.
        DataLock running(data());
        QVERIFY(running.acquire());
        const Run refused = velmoraCli({u"--data"_qs, data().root(), u"import"_qs, path});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(u"正在使用数据目录"_qs), qPrintable(refused.err));
        // Listing is still allowed under the lock, and the single line shows that the refused
        // import added nothing.
        QCOMPARE(velmoraCli({u"--data"_qs, data().root(), u"list"_qs}).out.count(u'\n'), 1);
    }
    QCOMPARE(velmoraCli({u"--data"_qs, data().root(), u"import"_qs, path}).status, 0);
    QCOMPARE(velmoraCli({u"--data"_qs, data().root(), u"list"_qs}).out.count(u'\n'), 2);
}

// Wrong arguments give status 2: no file, two files, or two options that contradict each other. A
// file that does not exist is a failure of the import itself and gives 1. The final listing proves
// that none of these calls changed the book.
void TestCliImport::badCalls() {
    const QString path = tmp_->filePath(u"in.csv"_qs);
    QVERIFY(TestData::writeFile(path, QByteArray("a,b\r\nBob,b@c.d\r\n")));
    const QString root = data().root();
    QCOMPARE(velmoraCli({u"--data"_qs, root, u"import"_qs}).status, 2);
    QCOMPARE(velmoraCli({u"--data"_qs, root, u"import"_qs, path, u"--skip-existing"_qs, u"--keep-existing"_qs}).status,
             2);
    QCOMPARE(velmoraCli({u"--data"_qs, root, u"import"_qs, path, path}).status, 2);
    const Run missing = velmoraCli({u"--data"_qs, root, u"import"_qs, tmp_->filePath(u"nowhere.csv"_qs)});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains(u"nowhere.csv"_qs));
    QCOMPARE(velmoraCli({u"--data"_qs, root, u"list"_qs}).out.count(u'\n'), 1);
}

QTEST_GUILESS_MAIN(TestCliImport)
#include "test_cli_import.moc"

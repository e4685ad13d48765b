/*
 * Checks how CSV text becomes contact records: splitting lines, parsing fields, cutting names,
 * guessing the encoding, choosing columns, and refusing files that cannot be used. In the
 * table-driven tests a _data slot adds rows of input and expected output, and the slot of the same
 * name runs once per row. Whole files go through CsvImport::ImportBytes and single lines through
 * ParseLine; only fileErrors reads from disk. The tests share nothing but the constant header
 * bytes, so they can run alone or in another order. A result's ok flag is checked before its
 * records are read.
 */
#include "core/Cp936.h"
#include "exchange/CsvColumns.h"
#include "exchange/CsvImport.h"
#include "support/TestData.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(ContactRecord)
Q_DECLARE_METATYPE(CsvEncoding::Kind)

namespace {

// The twelve values of a record in CSV field order, for comparing with a line's fields.
QStringList csvOrder(const ContactRecord& record) {
    QStringList values;
    // The table is indexed by CSV position and gives the contact field found there, so walking it
    // turns a record, which is indexed by field, back into the order of a line.
    for (ContactField f : CsvColumns::kContactFieldOf)
        values << record[f];
    return values;
}

const QByteArray kHeader = TestData::gbk(CsvColumns::headerLine());

} // namespace

// Qt Test runs the private slots as tests and takes a slot ending in _data as the table of the
// slot named before the suffix. When renaming, keep the two names matched, and keep the column
// names equal to those given to QFETCH.
class TestCsvImport : public QObject {
    Q_OBJECT
private slots:
    void lineEnds_data();
    void lineEnds();
    void parseLine_data();
    void parseLine();
    void nameCutBytes_data();
    void nameCutBytes();
    void fieldsLandInTheirColumns();
    void fileLines_data();
    void fileLines();
    void encoding_data();
    void encoding();
    void encodingGuess_data();
    void encodingGuess();
    void moreEncodings_data();
    void moreEncodings();
    void headings_data();
    void headings();
    void chosenColumns();
    void unstorable();
    void longLineKeepsUsedFields();
    void capacity();
    void fileErrors();
    void dialogTexts();
};

void TestCsvImport::lineEnds_data() {
    QTest::addColumn<QByteArray>("body"); // after the header line
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qsizetype>>("lines");
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_qs, u"b"_qs} << QList<qsizetype>{2, 3};
    QTest::newRow("lone cr") << QByteArray("a\rb\r") << QStringList{u"a"_qs, u"b"_qs} << QList<qsizetype>{2, 3};
    QTest::newRow("lf only") << QByteArray("a\nb\n") << QStringList{u"a"_qs, u"b"_qs} << QList<qsizetype>{2, 3};
    QTest::newRow("mixed") << QByteArray("a\nb\r\nc\rd") << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}
                           << QList<qsizetype>{2, 3, 4, 5};
    QTest::newRow("empty lines skipped, counted") << QByteArray("\r\na\n\nb") << QStringList{u"a"_qs, u"b"_qs}
                                                 << QList<qsizetype>{3, 5};
    QTest::newRow("cr then crlf") << QByteArray("a\r\r\nb") << QStringList{u"a"_qs, u"b"_qs}
                                  << QList<qsizetype>{2, 4};
    QTest::newRow("line break in quotes, counted")
        << QByteArray("\"a\r\nx\",1\nb") << QStringList{u"a x"_qs, u"b"_qs} << QList<qsizetype>{2, 4};
    // A quote without a partner is plain text: it stays in the name, and the two lines after it
    // remain contacts of their own.
    QTest::newRow("unclosed quote swallows nothing")
        << QByteArray("\"a,1\r\nb,2\r\nc,3") << QStringList{u"\"a"_qs, u"b"_qs, u"c"_qs}
        << QList<qsizetype>{2, 3, 4};
    QTest::newRow("quote closed by another line's quote")
        << QByteArray("\"a,1\nb,\"c\nd,4") << QStringList{u"\"a"_qs, u"b"_qs, u"d"_qs}
        << QList<qsizetype>{2, 3, 4};
}

void TestCsvImport::lineEnds() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    QFETCH(QList<qsizetype>, lines);
    const CsvImport::Result result = CsvImport::ImportBytes(kHeader + "\r\n" + body, 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QStringList got;
    for (const ContactRecord& r : result.records)
        got << r[kName];
    QCOMPARE(got, names);
    QCOMPARE(result.positions, lines);
}

// Expected lists hold twelve entries. An empty {} is a null QString, which compares equal to an
// empty one, so a missing field and an empty field look the same here.
void TestCsvImport::parseLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields"); // CSV field order
    QTest::newRow("twelve fields")
        << u"张三,z@a.cn,010-3,139,北京路1号,100000,www.a.cn,010-1,010-2,甲公司,经理,销售部"_qs
        << QStringList{u"张三"_qs,      u"z@a.cn"_qs, u"010-3"_qs,    u"139"_qs,
                       u"北京路1号"_qs, u"100000"_qs, u"www.a.cn"_qs, u"010-1"_qs,
                       u"010-2"_qs,     u"甲公司"_qs, u"经理"_qs,     u"销售部"_qs};
    QTest::newRow("fourteen fields") << u"a,b,c,d,e,f,g,h,i,j,k,l,m,n"_qs
                                     << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs,
                                                    u"g"_qs, u"h"_qs, u"i"_qs, u"j"_qs, u"k"_qs, u"l"_qs};
    QTest::newRow("consecutive commas")
        << u"a,,,d,,,,,,j,,l"_qs
        << QStringList{u"a"_qs, {}, {}, u"d"_qs, {}, {}, {}, {}, {}, u"j"_qs, {}, u"l"_qs};
    // A value in quotes keeps its comma; later fields stay in place.
    QTest::newRow("quoted comma") << u"a,b,c,d,e,f,g,h,i,\"某某有限公司, 上海分公司\",k,l"_qs
                                  << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs,
                                                 u"g"_qs, u"h"_qs, u"i"_qs, u"某某有限公司, 上海分公司"_qs,
                                                 u"k"_qs, u"l"_qs};
    // Inside a quoted value two quotes stand for one, and the outer pair is removed. The line has
    // just two fields, so the other ten come out empty.
    QTest::newRow("doubled quotes") << u"\"他说\"\"好\"\"\",a"_qs
                                    << QStringList{u"他说\"好\""_qs, u"a"_qs, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    // A quote that never closes: the line is split as the Windows program splits it.
    QTest::newRow("unclosed quote") << u"a,b,c,d,e,f,g,h,i,\"甲公司, 北京,k,l"_qs
                                    << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs,
                                                   u"g"_qs, u"h"_qs, u"i"_qs, u"\"甲公司"_qs, u"北京"_qs, u"k"_qs};
    QTest::newRow("quote inside a value") << u"a\"b,c"_qs
                                          << QStringList{u"a\"b"_qs, u"c"_qs, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    // The b after the second quote means this is not a quoted value, so the field is kept as
    // written, with both quotes, instead of losing them.
    QTest::newRow("text after the closing quote")
        << u"\"a\"b,c"_qs << QStringList{u"\"a\"b"_qs, u"c"_qs, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    // Only ordinary spaces are trimmed from the ends. A tab or the full-width space U+3000 is part
    // of the value and has to survive.
    QTest::newRow("blanks trimmed, tabs and full-width spaces kept")
        << u"  张三 , a ,\tb\t,\u3000c\u3000, 5 ,6,7,8,9,10,11,12 "_qs
        << QStringList{u"张三"_qs, u"a"_qs,  u"\tb\t"_qs, u"\u3000c\u3000"_qs,
                       u"5"_qs,    u"6"_qs,  u"7"_qs,     u"8"_qs,
                       u"9"_qs,    u"10"_qs, u"11"_qs,    u"12"_qs};
    QTest::newRow("fewer fields") << u"张三,z@a.cn"_qs
                                  << QStringList{u"张三"_qs, u"z@a.cn"_qs, {}, {}, {}, {},
                                                 {},         {},           {}, {}, {}, {}};
    QTest::newRow("only commas") << u",,,,,,,,,,,"_qs << QStringList(12);
    QTest::newRow("quoted name")
        << u"\"张三\",a"_qs << QStringList{u"张三"_qs, u"a"_qs, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
}

void TestCsvImport::parseLine() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(csvOrder(CsvImport::ParseLine(line)), fields);
}

// A name keeps at most ten bytes of code page 936, where a Chinese character takes two bytes and
// an ASCII letter one. The expected value is given in bytes because the limit counts bytes, not
// characters.
void TestCsvImport::nameCutBytes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored"); // code page 936 bytes of the imported name
    // Six characters are twelve bytes. Five of them fill the ten, so the sixth is lost.
    QTest::newRow("six Chinese characters") << u"欧阳司马上官"_qs << TestData::gbk(u"欧阳司马上"_qs);
    QTest::newRow("eleven letters") << u"abcdefghijk"_qs << QByteArray("abcdefghij");
    // Five letters and two characters make nine bytes. The third character would take bytes ten
    // and eleven, so it is dropped whole; keeping byte ten alone would leave half a character.
    QTest::newRow("letters then Chinese, 11 bytes") << u"abcde张三李"_qs << TestData::gbk(u"abcde张三"_qs);
    QTest::newRow("four Chinese characters") << u"张三李四"_qs << TestData::gbk(u"张三李四"_qs);
    QTest::newRow("exactly ten letters") << u"abcdefghij"_qs << QByteArray("abcdefghij");
    // The cut comes before trimming: leading blanks take bytes of the ten.
    QTest::newRow("leading blanks count") << u"  张三李四王"_qs << TestData::gbk(u"张三李四"_qs);
    QTest::newRow("trailing blank cut away") << u"abcdefghij "_qs << QByteArray("abcdefghij");
    // The blank and the letters a to i fill the ten bytes. The j is cut first and the blank
    // trimmed afterwards, which leaves nine letters.
    QTest::newRow("blank before eleventh byte") << u" abcdefghij"_qs << QByteArray("abcdefghi");
}

void TestCsvImport::nameCutBytes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    // The second field shows that cutting the name neither moves nor shortens what follows it.
    const ContactRecord record = CsvImport::ParseLine(name + u",a"_qs);
    QCOMPARE(Cp936::encode(record[kName]), stored);
    QCOMPARE(record[kEMail], u"a"_qs);
}

// Looks the twelve values up by their field constants. It does not go through csvOrder, so its
// expectations do not depend on the position table.
void TestCsvImport::fieldsLandInTheirColumns() {
    const ContactRecord r =
        CsvImport::ParseLine(u"n,mail,home,mobile,addr,zip,web,phone,fax,company,job,dept"_qs);
    QCOMPARE(r[kName], u"n"_qs);
    QCOMPARE(r[kCompany], u"company"_qs);
    QCOMPARE(r[kDepartment], u"dept"_qs);
    QCOMPARE(r[kJob], u"job"_qs);
    QCOMPARE(r[kAddress], u"addr"_qs);
    QCOMPARE(r[kHomePage], u"web"_qs);
    QCOMPARE(r[kEMail], u"mail"_qs);
    QCOMPARE(r[kZipCode], u"zip"_qs);
    QCOMPARE(r[kPhone], u"phone"_qs);
    QCOMPARE(r[kCellPhone], u"mobile"_qs);
    QCOMPARE(r[kFax], u"fax"_qs);
    QCOMPARE(r[kHomePhone], u"home"_qs);
}

void TestCsvImport::fileLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("header skipped") << kHeader + "\r\nA,1\r\nB,2\r\n" << QStringList{u"A"_qs, u"B"_qs};
    // The first line is dropped even when it holds a contact: A is lost and only B comes in.
    QTest::newRow("first line is a contact") << QByteArray("A,1\r\nB,2\r\n") << QStringList{u"B"_qs};
    QTest::newRow("lone cr") << kHeader + "\rA,1\rB,2" << QStringList{u"A"_qs, u"B"_qs};
    QTest::newRow("last line without end") << kHeader + "\r\nA,1\r\nB,2" << QStringList{u"A"_qs, u"B"_qs};
    QTest::newRow("lf only") << kHeader + "\nA,1\nB,2\n" << QStringList{u"A"_qs, u"B"_qs};
    QTest::newRow("header only") << kHeader + "\r\n" << QStringList{};
    QTest::newRow("empty lines skipped") << kHeader + "\r\n\r\nA,1\r\n\r\n\r\nB,2\r\n"
                                         << QStringList{u"A"_qs, u"B"_qs};
    // Only a line of zero length is skipped. Three blanks are one field that trims to nothing, so
    // the line gives a contact with an empty name.
    QTest::newRow("blank-only line is a contact") << kHeader + "\r\n   \r\n" << QStringList{QString()};
    QTest::newRow("same name twice") << kHeader + "\r\nA,1\r\nA,2\r\n" << QStringList{u"A"_qs, u"A"_qs};
}

void TestCsvImport::fileLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QStringList got;
    for (const ContactRecord& r : result.records)
        got << r[kName];
    QCOMPARE(got, names);
    QCOMPARE(result.notImported, 0);
    // Plain ASCII is reported as code page 936 as well, which the row without the Chinese header
    // relies on.
    QCOMPARE(result.encoding, CsvEncoding::Kind::Cp936);
}

// One contact in several encodings has to read the same. The utf8 column only tells whether the
// result is something other than code page 936; the exact kind is checked in moreEncodings.
void TestCsvImport::encoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    const QString line = u"张三,z@a.cn,,,北京路1号,,,,,甲公司,经理,销售部"_qs;
    const QString text = CsvColumns::headerLine() + u"\r\n"_qs + line + u"\r\n"_qs;
    QTest::newRow("code page 936") << Cp936::encode(text) << false;
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << true;
    QTest::newRow("utf-8 without bom") << text.toUtf8() << true;
    // An ASCII header followed by UTF-8 Chinese is UTF-8 as a whole.
    QTest::newRow("ascii header, utf-8 body") << QByteArray("a,b\r\n") + line.toUtf8() + "\r\n"
                                              << true;
}

void TestCsvImport::encoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.encoding != CsvEncoding::Kind::Cp936, utf8);
    QCOMPARE(result.records.size(), 1);
    const ContactRecord& r = result.records.first();
    QCOMPARE(r[kName], u"张三"_qs); // the byte-order mark belongs to the header line, not to a name
    QCOMPARE(r[kAddress], u"北京路1号"_qs);
    QCOMPARE(r[kCompany], u"甲公司"_qs);
    QCOMPARE(r[kDepartment], u"销售部"_qs);
}

// Cases that must be guessed from the content. Some short names have code page 936 bytes that are
// also valid UTF-8, so testing for validity alone would choose wrongly.
void TestCsvImport::encodingGuess_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("company"); // of the first contact
    // An ASCII header reads the same in both encodings and gives no hint, so the decision rests on
    // the few bytes of the contact lines.
    const QByteArray ascii("Name,E-mail Address,Home Phone,Mobile Phone,Business Street,Business Postal Code,"
                           "Business Web Page,Business Phone,Business Fax,Company,Job Title,Department\r\n");
    const auto lines = [](const QStringList& rows) {
        QString text;
        for (const QString& row : rows)
            text += row + u"\r\n"_qs;
        return text;
    };
    const QString outlook =
        CsvColumns::headerLine() + u"\r\n"_qs +
        lines({u"张三,zs@example.com,010-62345678,13912345678,北京市海淀区中关村大街1号,100080,"
               u"www.example.com,010-62345679,010-62345670,北京甲公司,经理,销售部"_qs,
               u"李四,,,,上海市浦东新区,200120,,021-5555,,乙公司,,"_qs});
    // In code page 936 卢毛 is C2 AC C3 AB. The same bytes are two well-formed UTF-8 sequences, for
    // ¬ and ë. The rest of the line is ASCII and does not settle the question.
    const QString luMao = lines({u"卢毛,lu@example.com,010-1234,13800000000,,100000,,,,,,"_qs});
    const QString xieShi = lines({u"谢石,,,,,,,,,,,"_qs});
    const QString both = lines({u"卢毛,,,,,,,,,,,"_qs, u"谢石,,,,,,,,,,,"_qs});
    const QString zhang = lines({u"张,,,,,,,,,丙公司,,"_qs});
    const QString wang = lines({u"王五,,,,,,,,,,,"_qs});

    // Code page 936 as Outlook Express and Chinese Windows tools write it.
    QTest::newRow("gbk, outlook header")
        << Cp936::encode(outlook) << false << QStringList{u"张三"_qs, u"李四"_qs} << u"北京甲公司"_qs;
    // Short GBK names that are valid UTF-8 as well, behind an ASCII header.
    QTest::newRow("gbk 卢毛, valid utf-8")
        << ascii + Cp936::encode(luMao) << false << QStringList{u"卢毛"_qs} << QString();
    QTest::newRow("gbk 谢石, valid utf-8")
        << ascii + Cp936::encode(xieShi) << false << QStringList{u"谢石"_qs} << QString();
    QTest::newRow("gbk 卢毛 and 谢石")
        << ascii + Cp936::encode(both) << false << QStringList{u"卢毛"_qs, u"谢石"_qs} << QString();
    QTest::newRow("gbk, one character")
        << ascii + Cp936::encode(zhang) << false << QStringList{u"张"_qs} << u"丙公司"_qs;
    QTest::newRow("gbk 王五") << ascii + Cp936::encode(wang) << false << QStringList{u"王五"_qs} << QString();
    // UTF-8 as newer tools write it.
    QTest::newRow("utf-8, outlook header")
        << outlook.toUtf8() << true << QStringList{u"张三"_qs, u"李四"_qs} << u"北京甲公司"_qs;
    QTest::newRow("utf-8 卢毛") << ascii + luMao.toUtf8() << true << QStringList{u"卢毛"_qs} << QString();
    QTest::newRow("utf-8 谢石 and 卢毛")
        << ascii + both.toUtf8() << true << QStringList{u"卢毛"_qs, u"谢石"_qs} << QString();
    QTest::newRow("utf-8, one character")
        << ascii + zhang.toUtf8() << true << QStringList{u"张"_qs} << u"丙公司"_qs;
    QTest::newRow("utf-8 with bom, short") << QByteArray("\xEF\xBB\xBF") + ascii + both.toUtf8() << true
                                           << QStringList{u"卢毛"_qs, u"谢石"_qs} << QString();
    QString utf16 = QString::fromLatin1(ascii) + both;
    // The mark FF FE announces little-endian text, so the loop writes the low byte of each unit
    // first: the N that starts the header becomes 4E 00.
    QByteArray utf16le("\xFF\xFE");
    for (const QChar c : utf16)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // The utf8 column is true although this is UTF-16, since the test only asks for a kind other
    // than code page 936.
    QTest::newRow("utf-16 with bom") << utf16le << true << QStringList{u"卢毛"_qs, u"谢石"_qs} << QString();
    QTest::newRow("ascii only") << ascii + "Bob,,,,,,,,,Acme,,\r\n"
                                << false << QStringList{u"Bob"_qs} << u"Acme"_qs;
}

// Real-shaped files of both encodings, including short GBK names that happen to be valid UTF-8.
void TestCsvImport::encodingGuess() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QFETCH(QStringList, names);
    QFETCH(QString, company);
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.encoding != CsvEncoding::Kind::Cp936, utf8);
    QStringList got;
    for (const ContactRecord& r : result.records)
        got << r[kName];
    // A failed QCOMPARE returns from the test, so first() below is reached only when the list has
    // the expected names, at least one in these rows.
    QCOMPARE(got, names);
    QCOMPARE(result.records.first()[kCompany], company);
}

void TestCsvImport::moreEncodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CsvEncoding::Kind>("kind");
    QTest::addColumn<QString>("name");
    const QByteArray header("a,b\r\n");
    // Jos takes three bytes, é two, the blank and M one each and ü two. That is nine, so one l
    // still fits. The limit counts code page 936 bytes even though the file is UTF-8.
    QTest::newRow("utf-8 accented latin") << header + u"José Müller,x\r\n"_qs.toUtf8() << CsvEncoding::Kind::Utf8
                                          << u"José Mül"_qs; // cut to 10 bytes of code page 936
    QTest::newRow("utf-8 latin, lf") << header + u"Renée,x\nAndré,y\n"_qs.toUtf8() << CsvEncoding::Kind::Utf8
                                     << u"Renée"_qs;
    QTest::newRow("utf-8 cyrillic") << header + u"Иван,x\r\n"_qs.toUtf8() << CsvEncoding::Kind::Utf8
                                    << u"Иван"_qs;
    QTest::newRow("utf-8 greek") << header + u"Σοφια,x\r\n"_qs.toUtf8() << CsvEncoding::Kind::Utf8
                                 << u"Σοφια"_qs;
    QTest::newRow("gbk 卢毛") << header + TestData::gbk(u"卢毛,x"_qs) << CsvEncoding::Kind::Cp936 << u"卢毛"_qs;
    QTest::newRow("gbk 谢石") << header + TestData::gbk(u"谢石,x"_qs) << CsvEncoding::Kind::Cp936 << u"谢石"_qs;
    // A8 cannot start a UTF-8 character, so unlike 卢毛 this row cannot be read as UTF-8 at all. Its
    // name is exactly ten bytes long and nothing is cut.
    QTest::newRow("gbk José Müller") << header + QByteArray("Jos\xA8\xA6 M\xA8\xB9l,x\r\n")
                                     << CsvEncoding::Kind::Cp936 << u"José Mül"_qs;
    // € is A2E3 in GB18030 and 80 in code page 936.
    QTest::newRow("gb18030") << header + QByteArray("\xD5\xC5\xC8\xFD\xA2\xE3,x\r\n") << CsvEncoding::Kind::Gb18030
                             << u"张三€"_qs;
    // The fields are separated by tabs. If the tab were not recognised, the line would be one
    // field and the name would carry the tab and some digits after 张三.
    const QString tabbed = u"姓名\t手机\r\n张三\t13912345678\r\n"_qs;
    QByteArray utf16le("\xFF\xFE");
    for (const QChar c : tabbed)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("utf-16le tab-separated") << utf16le << CsvEncoding::Kind::Utf16LE << u"张三"_qs;
    QByteArray utf16be("\xFE\xFF");
    for (const QChar c : tabbed)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    QTest::newRow("utf-16be tab-separated") << utf16be << CsvEncoding::Kind::Utf16BE << u"张三"_qs;
}

// Encodings beyond the table above: accented Latin in UTF-8 next to GBK that reads as valid
// UTF-8, GB18030, and Excel's "Unicode text".
void TestCsvImport::moreEncodings() {
    QFETCH(QByteArray, bytes);
    QFETCH(CsvEncoding::Kind, kind);
    QFETCH(QString, name);
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000, u"book.csv"_qs);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.encoding, kind);
    QCOMPARE(result.records.first()[kName], name);
}

// The same contact, laid out as different programs export it, must give the same five values.
// byHeading tells whether the columns were found by their headings or taken in the fixed order.
void TestCsvImport::headings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byHeading");
    QTest::addColumn<QStringList>("fields"); // name, company, mobile, phone, e-mail
    const QStringList zhang{u"张三"_qs, u"甲公司"_qs, u"13912345678"_qs, u"010-1"_qs, u"z@a.cn"_qs};
    // Headings that already stand in the fixed order count as read by position: name first, e-mail
    // second, mobile fourth, phone eighth, company tenth.
    QTest::newRow("own header") << CsvColumns::headerLine() + u"\n张三,z@a.cn,,13912345678,,,,010-1,,甲公司,,"_qs
                                << false << zhang;
    QTest::newRow("outlook express english")
        << u"Name,E-mail Address,Home Phone,Mobile Phone,Business Street,Business Postal Code,Business Web Page,"
           "Business Phone,Business Fax,Company,Job Title,Department\n张三,z@a.cn,,13912345678,,,,010-1,,甲公司,,"_qs
        << false << zhang;
    // No column holds the full name. First name 三 and last name 张 must give 张三, with the family
    // name in front and no blank. The title 先生 is left out.
    QTest::newRow("outlook english")
        << u"Title,First Name,Middle Name,Last Name,Company,Department,Job Title,Business Phone,Mobile Phone,"
           "E-mail Address\n先生,三,,张,甲公司,,,010-1,13912345678,z@a.cn"_qs
        << true << zhang;
    QTest::newRow("outlook chinese")
        << u"称谓,名,中间名,姓,单位,部门,职务,商务电话,移动电话,电子邮件地址\n先生,三,,张,甲公司,,,010-1,13912345678,z@a.cn"_qs
        << true << zhang;
    QTest::newRow("foxmail")
        << u"姓名,名,姓,昵称,电子邮件地址,手机,办公电话,公司\n张三,三,张,小张,z@a.cn,13912345678,010-1,甲公司"_qs
        << true << zhang;
    // These headings do not say which number is which; the type column before each value does.
    // Mobile sends the first number to the mobile field, Work sends the second to the phone field.
    QTest::newRow("google contacts")
        << u"Name,Given Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
           "Phone 2 - Type,Phone 2 - Value,Organization 1 - Name\n张三,三,张,* Other,z@a.cn,Mobile,13912345678,Work,"
           "010-1,甲公司"_qs
        << true << zhang;
    QTest::newRow("phone app / wps")
        << u"姓名,手机,电话,邮箱,单位\n张三,13912345678,010-1,z@a.cn,甲公司"_qs << true << zhang;
    // Latin parts are joined the other way round: given name first, with a blank between.
    QTest::newRow("latin name from parts")
        << u"First Name,Last Name,Company\nJohn,Smith,Acme"_qs << true
        << QStringList{u"John Smith"_qs, u"Acme"_qs, {}, {}, {}};
    // None of the four headings is known, so the fixed order applies. The contact line is longer
    // than the header, and its fields past the fourth are read all the same.
    QTest::newRow("unknown header: by position")
        << u"甲,乙,丙,丁\n张三,z@a.cn,,13912345678,,,,010-1,,甲公司"_qs << false << zhang;
}

// The headings choose the columns when they are known; any other file is read by position.
void TestCsvImport::headings() {
    QFETCH(QString, text);
    QFETCH(bool, byHeading);
    QFETCH(QStringList, fields);
    const CsvImport::Result result = CsvImport::ImportBytes(text.toUtf8(), 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.columns.byHeading, byHeading);
    QCOMPARE(result.records.size(), 1);
    const ContactRecord& r = result.records.first();
    // The inner parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments.
    QCOMPARE((QStringList{r[kName], r[kCompany], r[kCellPhone], r[kPhone], r[kEMail]}), fields);
}

// A map passed by the caller decides the columns. It is indexed by contact field and holds the
// zero-based column of the file, or kNone for a field that stays empty.
void TestCsvImport::chosenColumns() {
    CsvColumnMap map = CsvColumnMap::byPosition();
    map.column.fill(CsvColumnMap::kNone);
    // The name comes from the second column and the mobile number from the first. The fixed order
    // takes the name from the first, so an ignored map would show at once.
    map.column[kName] = 1;
    map.column[kCellPhone] = 0;
    const CsvImport::Result result =
        CsvImport::ImportBytes("x,y\r\n13912345678,Bob\r\n", 5000, u"book.csv"_qs, map);
    QVERIFY(result.ok);
    QCOMPARE(result.records.first()[kName], u"Bob"_qs);
    QCOMPARE(result.records.first()[kCellPhone], u"13912345678"_qs);
    QCOMPARE(result.records.first()[kEMail], QString());
}

// A contact with characters the book cannot hold is set aside and named; the others are taken.
void TestCsvImport::unstorable() {
    const QByteArray bytes = u"a,b\r\n张三,x\r\nPeña,y\r\n李四,z\r\nFrançois,w\r\n"_qs.toUtf8();
    CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.records.size(), 2);
    QCOMPARE(result.positions, (QList<qsizetype>{2, 4}));
    QCOMPARE(result.unstorable.size(), 2);
    QCOMPARE(result.unstorable.at(0).position, 3);
    QCOMPARE(result.unstorable.at(0).characters, QStringList{u"ñ"_qs});
    // One question covers the whole file: it names both lines and both characters, and counts the
    // contacts that could still come in.
    const QString question = result.unstorableQuestion();
    QVERIFY2(question.contains(u"第 3、5 行"_qs), qPrintable(question));
    QVERIFY(question.contains(u"ñ"_qs) && question.contains(u"ç"_qs));
    QVERIFY(question.contains(u"是否导入其他 2 行"_qs));

    // Nothing else to import: refused, naming the lines.
    result = CsvImport::ImportBytes(u"a,b\r\nStraße,x\r\n"_qs.toUtf8(), 5000, u"book.csv"_qs);
    // With no other contact to offer there is nothing to ask, so the result is a failure, and its
    // error names the line and the character.
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(u"第 2 行"_qs));
    QVERIFY(result.error.contains(u"ß"_qs));
    // A GB18030 four-byte character.
    result = CsvImport::ImportBytes(QByteArray("a,b\r\n\xD5\xC5\x95\x32\x82\x36,x\r\n\xC0\xEE,y\r\n"), 5000,
                                    u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.encoding, CsvEncoding::Kind::Gb18030);
    QCOMPARE(result.records.size(), 1);
    QCOMPARE(result.unstorable.size(), 1);
}

// A line of a million fields keeps only the fields it fills.
void TestCsvImport::longLineKeepsUsedFields() {
    // Two filled fields and a million commas make 1,000,002 fields. The surplus must neither
    // disturb the e-mail address nor hide contact B on the next line.
    QByteArray bytes = kHeader + "\r\nA,a@b.cn";
    bytes += QByteArray(1000000, ',');
    bytes += "\r\nB\r\n";
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.records.size(), 2);
    QCOMPARE(result.records.first()[kEMail], u"a@b.cn"_qs);
    QCOMPARE(result.positions, (QList<qsizetype>{2, 3}));
}

// The second argument of ImportBytes limits how many contacts are taken, counted from the top of
// the file. Reaching the limit is not an error, so ok stays true.
void TestCsvImport::capacity() {
    QByteArray bytes = kHeader + "\r\n";
    // Five contacts, each followed by an empty line. With a limit of 2, C1 and C2 are taken and
    // three are left over.
    for (int i = 1; i <= 5; ++i)
        bytes += "C" + QByteArray::number(i) + "\r\n\r\n";
    CsvImport::Result result = CsvImport::ImportBytes(bytes, 2, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.records.size(), 2);
    QCOMPARE(result.records.at(1)[kName], u"C2"_qs);
    QCOMPARE(result.notImported, 3); // empty lines are not counted
    // The counts in the message, 2 and 3, come from the result and not from the 5000 passed in.
    QVERIFY(result.limitMessage(5000).contains(u"导入了 2 行"_qs));
    QVERIFY(result.limitMessage(5000).contains(u"另有 3 行未能导入"_qs));

    result = CsvImport::ImportBytes(bytes, 0, u"book.csv"_qs);
    QVERIFY(result.ok);
    QCOMPARE(result.records.size(), 0);
    QCOMPARE(result.notImported, 5);
}

// A file that cannot be used gives a failed result whose error names its path as the platform
// writes it, hence toNativeSeparators in the comparisons. The temporary folder is deleted when dir
// goes out of scope.
void TestCsvImport::fileErrors() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(u"缺少.csv"_qs);
    CsvImport::Result result = CsvImport::ImportFile(missing, 5000);
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QDir::toNativeSeparators(missing)));

    // The dialog accepts any typed name, a folder's too.
    result = CsvImport::ImportFile(dir.path(), 5000);
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QDir::toNativeSeparators(dir.path())));

    // A file without any bytes is refused, whereas a file with just a header, as in fileLines,
    // succeeds with no contacts.
    const QString empty = dir.filePath(u"empty.csv"_qs);
    QVERIFY(TestData::writeFile(empty, QByteArray()));
    result = CsvImport::ImportFile(empty, 5000);
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QDir::toNativeSeparators(empty)));
    QVERIFY(result.records.isEmpty());

    // Three bytes of byte-order mark and no text count as an empty file, not as a header line.
    const QString bomOnly = dir.filePath(u"bom.csv"_qs);
    QVERIFY(TestData::writeFile(bomOnly, QByteArray("\xEF\xBB\xBF")));
    QVERIFY(!CsvImport::ImportFile(bomOnly, 5000).ok);

    const QString good = dir.filePath(u"good.csv"_qs);
    QVERIFY(TestData::writeFile(good, kHeader + "\r\n" + TestData::gbk(u"王五,w@b.cn"_qs) + "\r\n"));
    result = CsvImport::ImportFile(good, 5000);
    QVERIFY(result.ok);
    QCOMPARE(result.records.size(), 1);
    QCOMPARE(result.records.first()[kName], u"王五"_qs);
    QCOMPARE(result.records.first()[kEMail], u"w@b.cn"_qs);
}

// The texts are compared whole, so a changed letter or line break fails here. The second part of
// the notice has no prefix, but it joins the u literal before it and becomes UTF-16 too.
void TestCsvImport::dialogTexts() {
    QCOMPARE(
        CsvImport::noticeText(),
        u"请注意，您在OutLook Express里导出的 .csv 文件必须包括以下项目：\n\n"
        "姓名,电子邮件地址,住宅电话,移动电话,公司所在街道,公司所在地的邮政编码,业务网页,业务电话,业务传真,公司,职务,部门"_qs);
    QCOMPARE(CsvImport::dialogTitle(), u"请选择准备导入的文件"_qs);
    const QList<FileFilter> filters = CsvImport::dialogFilters();
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).description, u"逗号分隔 (*.csv)"_qs);
    QCOMPARE(filters.at(0).pattern, u"*.csv"_qs);
    QCOMPARE(filters.at(1).description, u"文本文件 (*.txt)"_qs);
    QCOMPARE(filters.at(1).pattern, u"*.txt"_qs);
    QCOMPARE(CsvImport::doneText(), u"客户资料导入完毕"_qs);
}

// This starts a QCoreApplication without a GUI, so no test here may create a widget. The class is
// declared in this source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestCsvImport)
#include "test_csv_import.moc"

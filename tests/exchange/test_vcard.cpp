/*
 * Checks the vCard exchange at three levels: bytes parsed and written in memory, files written and
 * read back, and the commands of the main window and the command-line program. Samples are raw
 * bytes in the charsets and line endings under test, and what comes out is compared field by field
 * with expected records. Exports are checked as text, read back by the program's own parser, and
 * read by Python's vobject, so that a mistake shared by writer and parser still shows. Tests that
 * need files put them in a temporary folder renewed for each run of a test function.
 */
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "core/Settings.h"
#include "contacts/ContactCommands.h"
#include "exchange/VCard.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Code page 936 bytes of a text as quoted-printable ("=CD=F5").
QByteArray gbkQuotedPrintable(const QString& text) {
    QByteArray out;
    // The cast keeps bytes from 0x80 up positive. Where char is signed, 0xCD would otherwise be
    // extended to a negative int and print as more than two hex digits.
    for (const char c : TestData::gbk(text))
        out += '=' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper();
    return out;
}

// Builds a record from the named fields alone; the others stay empty, so a comparison with it also
// proves that the import put nothing into them. A field given twice keeps the later value.
ContactRecord record(std::initializer_list<std::pair<ContactField, QString>> values) {
    ContactRecord r;
    for (const auto& [field, value] : values)
        r[field] = value;
    return r;
}

// Flattens a record into a list in field order. That is the row form ExportBytes() and
// ExportFile() take, and on a mismatch QCOMPARE names the first index that differs.
QStringList cells(const ContactRecord& r) {
    return QStringList(r.begin(), r.end());
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot X with a partner X_data runs
// once for each row the partner adds, and QFETCH picks the columns by name, so column names and
// variable names have to match.
class TestVCard : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so no run finds the files of another;
    // cleanup() deletes the folder with its contents.
    void init() { tmp_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() { tmp_.reset(); }

    void phoneSamples_data();
    void phoneSamples();
    void cardsCutShortAndCharsets_data();
    void cardsCutShortAndCharsets();
    void foldedParametersReadLinearly();
    void familyNameApart_data();
    void familyNameApart();
    void exportIsFoldedAndEscaped();
    void exportThenImportGivesTheSameFields();
    void anotherReaderReadsTheExport();
    void menuCommandsImportAndExport();

private:
    // Owned through a pointer so that init() can replace the folder for each run.
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Each row holds a whole file, the records it has to give in file order, and the number of cards
// that hold nothing to import.
void TestVCard::phoneSamples_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<ContactRecord>>("expected");
    QTest::addColumn<int>("empty");

    // The WORK number comes after both mobiles and still gets kPhone, so the second mobile must
    // not claim that field first. The base64 photo runs over a folded line up to the blank line
    // and leaves no trace in the record. The second card has nothing but a photo: it counts as
    // empty and gives no record.
    QTest::newRow("Android 2.1, quoted-printable UTF-8")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:2.1\r\n"
               "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89;;;\r\n"
               // A long value goes on after a soft line break.
               "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=\r\n=E4=B8=89\r\n"
               "TEL;CELL:139-0123-4567\r\n"
               "TEL;CELL:138 0123 4567\r\n"
               "TEL;WORK;VOICE:010-65881234\r\n"
               "EMAIL;HOME:zhang@example.cn\r\n"
               "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=8D=8E=E8=BF=9C=E5=85=AC=E5=8F=B8\r\n"
               "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsL\r\n"
               " DBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwL\r\n"
               "\r\n"
               "END:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:2.1\r\nPHOTO;ENCODING=BASE64;JPEG:/9j/4AAQ\r\n\r\nEND:VCARD\r\n")
        << QList<ContactRecord>{record({{kName, u"张三"_qs},
                                        {kCompany, u"华远公司"_qs},
                                        {kEMail, u"zhang@example.cn"_qs},
                                        {kPhone, u"010-65881234"_qs},
                                        {kCellPhone, u"139-0123-4567"_qs},
                                        // A second mobile takes the voice field still free.
                                        {kHomePhone, u"138 0123 4567"_qs}})}
        << 1;

    // The first card is raw GBK with no CHARSET, bare LF line ends and no FN, so the name is
    // joined from N. Its address parts come out as country, city, street without blanks, and the
    // postal code goes to its own field. In the second card the semicolon between the two
    // quoted-printable parts is literal and still separates family and given name.
    QTest::newRow("older Chinese phone, 2.1 in GBK")
        << (QByteArray("BEGIN:VCARD\nVERSION:2.1\n") + TestData::gbk(u"N:李;四\n"_qs) +
            "TEL;PREF;CELL:13512345678\nTEL;FAX:010-12345678\n" +
            TestData::gbk(u"ADR;WORK:;;建国路88号;北京;;100022;中国\n"_qs) + "END:VCARD\n" +
            "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE:" +
            gbkQuotedPrintable(u"王"_qs) + ";" + gbkQuotedPrintable(u"五"_qs) +
            "\nTEL;HOME:88881234\nEND:VCARD\n")
        << QList<ContactRecord>{record({{kName, u"李四"_qs},
                                        {kAddress, u"中国北京建国路88号"_qs},
                                        {kZipCode, u"100022"_qs},
                                        {kCellPhone, u"13512345678"_qs},
                                        {kFax, u"010-12345678"_qs}}),
                                record({{kName, u"王五"_qs}, {kHomePhone, u"88881234"_qs}})}
        << 0;

    // Prefixes such as "item1." must not hide the property name, and X-ABADR leaves no trace.
    // Unfolding drops the line break and one blank, so "Cuper" and "tino" join to "Cupertino". A
    // Latin address keeps the order street, city, region, country with ", " between, unlike the
    // Chinese one above. A number marked WORK and FAX belongs to kFax, not kPhone.
    QTest::newRow("3.0 of a mail program: groups, folded lines")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//Mac OS X 10.15//EN\r\n"
                      "N:Smith;John;;;\r\nFN:John Smith\r\nORG:Acme Inc.;Sales\r\nTITLE:Manager\r\n"
                      "item1.EMAIL;type=INTERNET;type=pref:john@acme.example\r\n"
                      "item2.TEL;type=CELL;type=VOICE;type=pref:+1 555 0100\r\n"
                      "item3.ADR;type=WORK;type=pref:;;1 Infinite Loop;Cuper\r\n tino;CA;95014;USA\r\n"
                      "item3.X-ABADR:us\r\nitem4.URL;type=pref:http://acme.example\r\n"
                      "TEL;type=WORK;type=FAX:+1 555 0199\r\nEND:VCARD\r\n")
        << QList<ContactRecord>{record({{kName, u"John Smith"_qs},
                                        {kCompany, u"Acme Inc."_qs},
                                        {kDepartment, u"Sales"_qs},
                                        {kJob, u"Manager"_qs},
                                        {kAddress, u"1 Infinite Loop, Cupertino, CA, USA"_qs},
                                        {kHomePage, u"http://acme.example"_qs},
                                        {kEMail, u"john@acme.example"_qs},
                                        {kZipCode, u"95014"_qs},
                                        {kCellPhone, u"+1 555 0100"_qs},
                                        {kFax, u"+1 555 0199"_qs}})}
        << 0;

    // A quoted TYPE holds several types in one value: "voice,cell" has to give the mobile and
    // "work,voice" the office phone. The "tel:" scheme is cut off while the number keeps its plus
    // sign and hyphens. In ORG the escaped comma belongs to the company, and the bare semicolon
    // starts the department.
    QTest::newRow("4.0, quoted types, tel: values, escapes")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:王小明\r\nN:王;小明;;;\r\n"
                      "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+8613900001111\r\n"
                      "TEL;VALUE=uri;TYPE=\"work,voice\":tel:+86-10-6588-1234\r\n"
                      "TEL;TYPE=home:010-8456-0000\r\nEMAIL;TYPE=work:wang@example.cn\r\n"
                      "ORG:北京科技\\, 有限;研发部\r\nEND:VCARD\r\n")
        << QList<ContactRecord>{record({{kName, u"王小明"_qs},
                                        {kCompany, u"北京科技, 有限"_qs},
                                        {kDepartment, u"研发部"_qs},
                                        {kEMail, u"wang@example.cn"_qs},
                                        {kPhone, u"+86-10-6588-1234"_qs},
                                        {kCellPhone, u"+8613900001111"_qs},
                                        {kHomePhone, u"010-8456-0000"_qs}})}
        << 0;
}

void TestVCard::phoneSamples() {
    QFETCH(QByteArray, file);
    QFETCH(QList<ContactRecord>, expected);
    QFETCH(int, empty);
    const VCard::ImportResult result = VCard::ImportBytes(file, 5000, u"phone.vcf"_qs);
    QVERIFY2(result.collected.ok, qPrintable(result.collected.error));
    QCOMPARE(result.emptyCards, empty);
    // A failed QCOMPARE leaves the function, so the loop below never indexes past the end of a
    // shorter result.
    QCOMPARE(result.collected.records.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(cells(result.collected.records[i]), cells(expected[i]));
}

// Broken cards are listed by their position in the file, counted from 1. An empty note means that
// the import must give no notes at all, not that the notes go unchecked.
void TestVCard::cardsCutShortAndCharsets_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qsizetype>>("broken");
    QTest::addColumn<QString>("note"); // a part of the notes for the user
    // The second BEGIN arrives while card 1 is still open. Card 1 is given up, although its FN was
    // read, and B and C come in as usual.
    QTest::newRow("missing END")
        << QByteArray("BEGIN:VCARD\r\nFN:A\r\nBEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:C\r\nEND:VCARD\r\n")
        << QStringList{u"B"_qs, u"C"_qs} << QList<qsizetype>{1} << u"第 1 张名片没有结束行 END:VCARD"_qs;
    // Here the data itself ends inside card 2, in the middle of a TEL line. The name B was
    // complete, but without END the card is not imported.
    QTest::newRow("last card cut short")
        << QByteArray("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\nTEL:1") << QStringList{u"A"_qs}
        << QList<qsizetype>{2} << u"第 2 张名片没有结束行"_qs;
    // 陳大文 in BIG5, as older Taiwanese and Hong Kong phones write it.
    QTest::newRow("BIG5")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=BIG5:\xB3\xAF\xA4\x6A\xA4\xE5\r\nEND:VCARD\r\n")
        << QStringList{u"陳大文"_qs} << QList<qsizetype>{} << QString();
    // The single byte E9 is é in ISO-8859-1 but no valid UTF-8 on its own, so the row passes only
    // if CHARSET is applied after the quoted-printable decoding.
    QTest::newRow("ISO-8859-1 quoted-printable")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ren=E9e\r\n"
                      "END:VCARD\r\n")
        << QStringList{u"Renée"_qs} << QList<qsizetype>{} << QString();
    QTest::newRow("GB18030")
        << QByteArray("BEGIN:VCARD\r\nFN;CHARSET=GB18030:\xD5\xC5\xC8\xFD\r\nEND:VCARD\r\n")
        << QStringList{u"张三"_qs} << QList<qsizetype>{} << QString();
    // A charset that is not recognised does not cost the card: Bob is imported, the broken list
    // stays empty, and only a note tells the user about it.
    QTest::newRow("unknown charset")
        << QByteArray("BEGIN:VCARD\r\nFN;CHARSET=X-NOWHERE:Bob\r\nEND:VCARD\r\n") << QStringList{u"Bob"_qs}
        << QList<qsizetype>{} << u"第 1 张名片的字符集 X-NOWHERE 无法识别"_qs;
}

// A card without its END is counted and the cards after it still read; CHARSET goes to iconv.
void TestVCard::cardsCutShortAndCharsets() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QList<qsizetype>, broken);
    QFETCH(QString, note);
    const VCard::ImportResult result = VCard::ImportBytes(file, 5000, u"phone.vcf"_qs);
    QVERIFY2(result.collected.ok, qPrintable(result.collected.error));
    QStringList got;
    for (const ContactRecord& r : result.collected.records)
        got << r[kName];
    QCOMPARE(got, names);
    QCOMPARE(result.brokenCards, broken);
    // The two counts agree because each card in these rows has a name. A card without any data
    // would count as not imported too, as menuCommandsImportAndExport() shows.
    QCOMPARE(result.notImported(), int(broken.size()));
    const QString notes = result.notes.join(u'\n');
    QVERIFY2(note.isEmpty() ? notes.isEmpty() : notes.contains(note), qPrintable(notes));
    // The closing message has to carry all the notes, since it is what tells the user which cards
    // were left out.
    QVERIFY(VCard::importDoneText(result.imported(), result.notImported(), result.notes).contains(notes));
}

// One property whose parameters run over 100 000 folded lines is read whole (its time is
// measured in bench_directory).
void TestVCard::foldedParametersReadLinearly() {
    // NOTE is left open here. Each folded line adds one more parameter, so unfolded it reads
    // NOTE;X-P=0;X-P=1 and so on, up to the colon added after the loop.
    QByteArray file("BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE");
    for (int i = 0; i < 100000; ++i)
        file += "\r\n ;X-P=" + QByteArray::number(i);
    file += ":x\r\nFN:A\r\nEND:VCARD\r\n";
    // Guards the sample itself: 100 000 lines of 8 fixed bytes and 1 to 5 digits come to about
    // 1.29 million bytes.
    QVERIFY(file.size() > 1000000);
    const QList<VCard::Card> cards = VCard::Parse(file);
    QCOMPARE(cards.size(), 1);
    // FN stands after the huge property, so finding it shows that the parser ended the folded line
    // in the right place.
    QCOMPARE(cards.first().fields[kName], u"A"_qs);
}

// Pairs a full name with the N line the export has to write for it. A plain surname takes one
// character, the compound surnames listed here take two.
void TestVCard::familyNameApart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("n");
    QTest::newRow("single surname") << u"张三"_qs << QByteArray("N:张;三;;;");
    QTest::newRow("欧阳") << u"欧阳修"_qs << QByteArray("N:欧阳;修;;;");
    QTest::newRow("司马") << u"司马相如"_qs << QByteArray("N:司马;相如;;;");
    QTest::newRow("诸葛") << u"诸葛亮"_qs << QByteArray("N:诸葛;亮;;;");
    QTest::newRow("上官") << u"上官婉儿"_qs << QByteArray("N:上官;婉儿;;;");
    QTest::newRow("西门") << u"西门庆"_qs << QByteArray("N:西门;庆;;;");
    // With only two characters, taking 欧阳 as a compound surname would leave no given name, so the
    // name is split one and one.
    QTest::newRow("surname alone") << u"欧阳"_qs << QByteArray("N:欧;阳;;;");
    // A Latin name is not taken apart: it goes whole into the family part, and the empty given
    // name adds no blank when it is read back.
    QTest::newRow("latin name whole") << u"John Smith"_qs << QByteArray("N:John Smith;;;;");
}

// Phones sort and show Chinese names by the family name; the parts join back without a blank.
void TestVCard::familyNameApart() {
    QFETCH(QString, name);
    QFETCH(QByteArray, n);
    const QByteArray bytes = VCard::ExportBytes({cells(record({{kName, name}}))});
    // The line breaks on both sides make this a match of the whole line. Without the leading one,
    // "N:" could also match the end of "FN:".
    QVERIFY2(bytes.contains("\r\n" + n + "\r\n"), bytes.constData());
    // Without FN the name comes from N alone.
    QByteArray withoutFn = bytes;
    withoutFn.replace("FN:" + name.toUtf8() + "\r\n", "");
    // Makes sure the removal took effect. With FN still there, the next check could pass without N
    // being used.
    QVERIFY(!withoutFn.contains("FN:"));
    QCOMPARE(VCard::Parse(withoutFn).first().fields[kName], name);
    // Given name first with a blank when the parts are not both Chinese.
    QCOMPARE(VCard::Parse("BEGIN:VCARD\r\nN:Smith;John;;;\r\nEND:VCARD\r\n").first().fields[kName], u"John Smith"_qs);
    QCOMPARE(VCard::Parse("BEGIN:VCARD\r\nN:Wang;小明;;;\r\nEND:VCARD\r\n").first().fields[kName], u"小明 Wang"_qs);
}

// Uses a company with each character that needs escaping, an address too long for one line, and
// several fields left empty.
void TestVCard::exportIsFoldedAndEscaped() {
    ContactRecord r = record({{kName, u"张三丰"_qs},
                              {kCompany, u"甲;乙,丙\\丁"_qs},
                              {kAddress, QString(20, u'路')},
                              {kZipCode, u"100022"_qs},
                              {kCellPhone, u"13901234567"_qs}});
    const QByteArray bytes = VCard::ExportBytes({cells(r)});
    // Both lines are 13 bytes with their CRLF, hence 26.
    QCOMPARE(bytes.left(26), QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    // Semicolon, comma and backslash in the company each get a backslash in front. The last
    // semicolon of ORG is a bare separator, followed by the empty department.
    QVERIFY(bytes.contains("FN:张三丰\r\nN:张;三丰;;;\r\nORG:甲\\;乙\\,丙\\\\丁;\r\n"));
    QVERIFY(bytes.contains("TEL;TYPE=CELL:13901234567\r\n"));
    // Empty fields write no line of their own; job and office phone are not set in this record.
    QVERIFY(!bytes.contains("TITLE") && !bytes.contains("TEL;TYPE=WORK,VOICE"));
    for (const QByteArray& line : bytes.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData());     // 75 octets and the CR
        // A character cut by a fold would decode to the replacement character U+FFFD, and encoding
        // that again gives other bytes than the line had.
        QVERIFY(QString::fromUtf8(line).toUtf8() == line); // never inside a character
    }
    // The 40-byte address (60 octets in UTF-8) is folded and reads back whole.
    QVERIFY(bytes.contains("ADR;TYPE=WORK:;;路路"));
    // The prefix "ADR;TYPE=WORK:;;" takes 16 octets and each 路 takes 3. At most 19 of them fit
    // into 75 (16 + 57 = 73), so at least the twentieth has to go to a line that starts with a
    // blank.
    QVERIFY(bytes.contains("\r\n 路"));
    QCOMPARE(cells(VCard::Parse(bytes).first().fields), cells(r));
}

// Takes three rows through a real file: one with twelve fields filled, one with a comma, semicolon
// and backslash in its values, and one with a name alone. Order and number of the records have to
// survive as well.
void TestVCard::exportThenImportGivesTheSameFields() {
    const QList<ContactRecord> rows{
        record({{kName, u"张三"_qs},
                {kCompany, u"华远地产股份有限公司"_qs},
                {kDepartment, u"销售部"_qs},
                {kJob, u"经理"_qs},
                {kAddress, u"北京市朝阳区建国路88号SOHO现代城"_qs},
                {kHomePage, u"www.huayuan.example"_qs},
                {kEMail, u"zhang.san@huayuan.example"_qs},
                {kZipCode, u"100022"_qs},
                {kPhone, u"010-65881234"_qs},
                {kCellPhone, u"13901234567"_qs},
                {kFax, u"010-65881235"_qs},
                {kHomePhone, u"010-84561234"_qs}}),
        record({{kName, u"Li, Si"_qs}, {kCompany, u"A;B\\C"_qs}, {kJob, u"CEO"_qs}}),
        record({{kName, u"王五"_qs}})};
    QList<QStringList> list;
    for (const ContactRecord& r : rows)
        list.append(cells(r));
    const QString path = tmp_->filePath(u"book"_qs);
    QString error;
    // The path is given without a suffix; ExportFile() adds ".vcf" and returns the name it really
    // wrote.
    QCOMPARE(VCard::ExportFile(path, list, &error), path + u".vcf"_qs);
    const VCard::ImportResult back = VCard::ImportFile(path + u".vcf"_qs, 5000);
    QVERIFY2(back.collected.ok, qPrintable(back.collected.error));
    QCOMPARE(back.collected.records.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(cells(back.collected.records[i]), cells(rows[i]));
}

// Reading our own export cannot show a misreading of the format that writer and parser share, so
// an independent library gets the same bytes.
void TestVCard::anotherReaderReadsTheExport() {
    const ContactRecord r = record({{kName, u"张三"_qs},
                                    {kCompany, u"华远;地产"_qs},
                                    {kDepartment, u"销售部"_qs},
                                    {kJob, u"经理"_qs},
                                    {kAddress, u"北京市朝阳区建国路88号SOHO现代城"_qs},
                                    {kHomePage, u"www.huayuan.example"_qs},
                                    {kEMail, u"zhang@huayuan.example"_qs},
                                    {kZipCode, u"100022"_qs},
                                    {kPhone, u"010-65881234"_qs},
                                    {kCellPhone, u"13901234567"_qs},
                                    {kFax, u"010-65881235"_qs},
                                    {kHomePhone, u"010-84561234"_qs}});
    const QString path = tmp_->filePath(u"book.vcf"_qs);
    QVERIFY(TestData::writeFile(path, VCard::ExportBytes({cells(r)})));
    // Python's vobject, installed for this test (Debian python3-vobject).
    QProcess python;
    // With -c, Python puts the arguments after the script into sys.argv from index 1, which is
    // where the path arrives. The script prints a single JSON object, so the values come back with
    // their structure intact.
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, uR"(
import json, sys, vobject
card = vobject.readOne(open(sys.argv[1], encoding="utf-8").read())
adr = card.adr.value
print(json.dumps({
    "fn": card.fn.value, "family": card.n.value.family, "org": card.org.value,
    "title": card.title.value, "street": adr.street, "code": adr.code,
    "adrType": card.adr.params.get("TYPE"), "url": card.url.value, "email": card.email.value,
    "tel": [[t.value, ",".join(t.params.get("TYPE", []))] for t in card.tel_list],
}, ensure_ascii=False))
)"_qs,
                                          path});
    // Also false when Python could not be started, so a missing interpreter fails the test here.
    QVERIFY(python.waitForFinished());
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QCOMPARE(read[u"fn"_qs].toString(), r[kName]);
    QCOMPARE(read[u"family"_qs].toString(), u"张"_qs);
    // The escaped semicolon must not split the company: vobject has to see exactly two parts. The
    // extra parentheses keep the macro from taking the comma in the braces as the end of its
    // argument.
    QCOMPARE(read[u"org"_qs].toArray(), (QJsonArray{r[kCompany], r[kDepartment]}));
    QCOMPARE(read[u"title"_qs].toString(), r[kJob]);
    QCOMPARE(read[u"street"_qs].toString(), r[kAddress]);
    QCOMPARE(read[u"code"_qs].toString(), r[kZipCode]);
    QCOMPARE(read[u"adrType"_qs].toArray(), QJsonArray{u"WORK"_qs});
    QCOMPARE(read[u"url"_qs].toString(), r[kHomePage]);
    QCOMPARE(read[u"email"_qs].toString(), r[kEMail]);
    // Fixes the order of the TEL lines as well as the order of the types within each, since both
    // are compared as arrays.
    QCOMPARE(read[u"tel"_qs].toArray(),
             (QJsonArray{QJsonArray{r[kPhone], u"WORK,VOICE"_qs}, QJsonArray{r[kCellPhone], u"CELL"_qs},
                         QJsonArray{r[kFax], u"WORK,FAX"_qs}, QJsonArray{r[kHomePhone], u"HOME,VOICE"_qs}}));
}

// Drives the commands as a user would, with scripted answers in place of the dialogs. The steps
// build on each other: the import adds a second contact, the export writes both, the refused
// import must change nothing, and the command line then has to give the same file.
void TestVCard::menuCommandsImportAndExport() {
    TestData::resetUserHomes();
    Settings().SaveSetting(Settings::kViewRemind, u"Y"_qs);
    ScriptedDialogs dialogs;
    const DataDir data(tmp_->filePath(u"Data"_qs));
    QDir().mkpath(data.root());
    QVERIFY(TestData::writeFile(data.personFile(), TestData::contactRecord({u"老客户"_qs})));
    FrmMain w(data);
    QVERIFY(w.Form_Load());
    // Right after the CSV import and export.
    const QList<QAction*> items = controls(w).mnuCustomer->actions();
    const qsizetype at = items.indexOf(controls(w).mnuOutport);
    QCOMPARE(items.value(at + 1)->text(), u"导入 vCard…"_qs);
    QCOMPARE(items.value(at + 2)->text(), u"导出 vCard…"_qs);
    QVERIFY(controls(w).mnuImportVCard->isEnabled() && controls(w).mnuOutportVCard->isEnabled());

    // The second card has a version but no data. It gives no contact and is counted in the message
    // as not imported.
    const QString phone = tmp_->filePath(u"phone.vcf"_qs);
    QVERIFY(TestData::writeFile(phone,
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:赵六\r\nTEL;TYPE=CELL:13600000000\r\n"
                                "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"));
    // The answer has to be queued before trigger(), which runs the command, including its file
    // dialog, before it returns.
    dialogs.fileAnswers.enqueue(phone);
    controls(w).mnuImportVCard->trigger();
    QCOMPARE(dialogs.fileRequests.constLast().title, u"请选择准备导入的 vCard 文件"_qs);
    QCOMPARE(dialogs.messages.constLast().text, u"客户资料导入完毕\n导入了 1 张名片，1 张未能导入。"_qs);
    // The contact written before the window was loaded, plus 赵六. subItem() counts rows from 1, so
    // row 2 is the new one.
    QCOMPARE(controls(w).ListView1->rowCount(), 2);
    QCOMPARE(controls(w).ListView1->subItem(2, kCellPhone), u"13600000000"_qs);
    // Written at once, as the CSV import writes.
    QCOMPARE(TestData::readFile(data.personFile()).size(), 500);

    dialogs.fileAnswers.enqueue(tmp_->filePath(u"out"_qs));
    controls(w).mnuOutportVCard->trigger();
    QCOMPARE(dialogs.messages.constLast().text, u"客户资料导出完毕"_qs);
    const QList<VCard::Card> cards = VCard::Parse(TestData::readFile(tmp_->filePath(u"out.vcf"_qs)));
    QCOMPARE(cards.size(), 2);
    // The export keeps the order of the contacts, so the imported one comes second.
    QCOMPARE(cards[1].fields[kName], u"赵六"_qs);

    // A character the contact file cannot hold: the card is named and the others come in only
    // when the user says so.
    QVERIFY(TestData::writeFile(phone,
                                "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B😀\r\nEND:VCARD\r\n"));
    dialogs.fileAnswers.enqueue(phone);
    controls(w).mnuImportVCard->trigger();
    QVERIFY2(dialogs.questions.constLast().text.contains(u"的第 2 张名片含有这些字符"_qs),
             qPrintable(dialogs.questions.constLast().text));
    // Card A could be stored, yet it stays out too, because the question was not answered with
    // yes.
    QCOMPARE(controls(w).ListView1->rowCount(), 2);

    // The command line writes the same cards.
    QProcess cli;
    // Reads the contacts from the data folder, not from the window. VELMORA_BIN_DIR has to name
    // the folder of the built program; otherwise the process does not start and the next check
    // fails.
    cli.start(qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs,
              {u"--data"_qs, data.root(), u"export-vcard"_qs, tmp_->filePath(u"cli.VCF"_qs)});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    // The upper-case suffix counts as a vCard suffix: the path is printed as given, with no second
    // ".vcf" added.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), tmp_->filePath(u"cli.VCF"_qs) + u'\n');
    // Compared byte for byte with the menu's export, which holds only while the refused import has
    // left the stored contacts alone.
    QCOMPARE(TestData::readFile(tmp_->filePath(u"cli.VCF"_qs)),
             TestData::readFile(tmp_->filePath(u"out.vcf"_qs)));
}

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// at the end; without it the program does not link.
QTEST_MAIN(TestVCard)
#include "test_vcard.moc"

/*
 * Checks how contact rows become a CSV file: the name of the file, the order and quoting of its
 * columns, its exact bytes and what happens when it cannot be written. The tests go from the parts
 * to the whole: first the extension rule and the bytes built in memory, then files in a temporary
 * directory. The round trips finally read an exported file back through the importer, so a change
 * to column order, quoting or encoding has to keep both sides in step.
 */
#include "core/Cp936.h"
#include "exchange/CsvColumns.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "support/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Adds CR LF after each line, the last one included. A line break inside a quoted value stays the
// single LF it was, since line ends are added only here.
QByteArray crlf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_qs;
    return Cp936::encode(text);
}

// A contact list row: row text, then sub-items 1 to 11.
QStringList listRow(const QString& name, const QString& company = QString(),
                    const QString& address = QString(), const QString& email = QString()) {
    // Creates a full row of empty cells first, so fields that a test does not name are exported as
    // empty columns.
    QStringList cells(kContactFieldCount);
    cells[kName] = name;
    cells[kCompany] = company;
    cells[kAddress] = address;
    cells[kEMail] = email;
    return cells;
}

} // namespace

// The extension and line tests take their cases from the slots ending in _data; the others write
// files or compare fixed texts.
class TestCsvExport : public QObject {
    Q_OBJECT
private slots:
    void csvExtension_data();
    void csvExtension();
    void lines_data();
    void lines();
    void replacesExistingFile();
    void unwritableTarget();
    void roundTrip();
    void roundTripKeepsCommasAndCutsLongNames();
    void dialogTexts();
};

void TestCsvExport::csvExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << u"/tmp/book"_qs << u"/tmp/book.csv"_qs;
    QTest::newRow("csv") << u"/tmp/book.csv"_qs << u"/tmp/book.csv"_qs;
    // The comparison is case-sensitive, so a name ending in CSV gets a second extension.
    QTest::newRow("upper case CSV") << u"/tmp/book.CSV"_qs << u"/tmp/book.CSV.csv"_qs;
    // The last three letters decide, not the dot: "mycsv" already ends in csv and stays unchanged.
    QTest::newRow("ends in csv without dot") << u"/tmp/mycsv"_qs << u"/tmp/mycsv"_qs;
    QTest::newRow("txt") << u"/tmp/book.txt"_qs << u"/tmp/book.txt.csv"_qs;
    // The length of 16 is given because the text contains a NUL, at which the conversion would
    // otherwise stop. The blank, the NUL and the blank after the 13 characters of the name are all
    // removed before the ending is checked.
    QTest::newRow("trailing blanks and nul")
        << QString::fromUtf16(u"/tmp/book.csv \0 ", 16) << u"/tmp/book.csv"_qs;
    QTest::newRow("Chinese name") << u"/tmp/客户"_qs << u"/tmp/客户.csv"_qs;
}

void TestCsvExport::csvExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(CsvExport::WithCsvExtension(chosen), written);
}

void TestCsvExport::lines_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("lines");
    const QString header = CsvColumns::headerLine();
    QTest::newRow("empty book") << QList<QStringList>{} << QStringList{header};

    // Each cell holds its own index, so the expected line shows directly which cell feeds which
    // column: the third column, for example, takes cell 11 and the tenth takes cell 1, the
    // company.
    QStringList numbered;
    for (int c = 0; c < kContactFieldCount; ++c)
        numbered << u"c%1"_qs.arg(c);
    QTest::newRow("field order") << QList<QStringList>{numbered}
                                 << QStringList{header, u"c0,c6,c11,c9,c4,c7,c5,c8,c10,c1,c3,c2"_qs};

    QTest::newRow("trailing blanks and nuls removed, leading kept")
        << QList<QStringList>{listRow(u"张三  "_qs, QString::fromUtf16(u"  甲公司\0 ", 7), u" 地址 "_qs)}
        << QStringList{header, u"张三,,,, 地址,,,,,  甲公司,,"_qs};
    // Quoted only where a comma, a quote or a line break would break the value apart.
    QTest::newRow("comma and quote quoted")
        << QList<QStringList>{listRow(u"李四"_qs, u"\"乙, 公司\""_qs)}
        << QStringList{header, u"李四,,,,,,,,,\"\"\"乙, 公司\"\"\",,"_qs};
    // One comma in the name is enough to quote the value, while the empty columns stay bare.
    QTest::newRow("comma alone quoted") << QList<QStringList>{listRow(u"某某有限公司, 上海分公司"_qs)}
                                        << QStringList{header, u"\"某某有限公司, 上海分公司\",,,,,,,,,,,"_qs};
    // The value keeps its LF inside the quotes, so one record spans two lines of the file.
    QTest::newRow("line break quoted") << QList<QStringList>{listRow(u"王五"_qs, QString(), u"一层\n二层"_qs)}
                                       << QStringList{header, u"王五,,,,\"一层\n二层\",,,,,,,"_qs};
    // An apostrophe or a semicolon does not separate anything in this format, so neither causes
    // quoting.
    QTest::newRow("other values as they are")
        << QList<QStringList>{listRow(u"A'B"_qs, u"甲;乙"_qs)} << QStringList{header, u"A'B,,,,,,,,,甲;乙,,"_qs};
    QTest::newRow("every row in order")
        << QList<QStringList>{listRow(u"A"_qs), listRow(u"B"_qs), listRow(u"C"_qs)}
        << QStringList{header, u"A,,,,,,,,,,,"_qs, u"B,,,,,,,,,,,"_qs, u"C,,,,,,,,,,,"_qs};
    // A row with fewer cells than fields is filled up with empty columns instead of being refused:
    // two cells still give twelve columns.
    QTest::newRow("short row") << QList<QStringList>{{u"王五"_qs, u"丙公司"_qs}}
                               << QStringList{header, u"王五,,,,,,,,,丙公司,,"_qs};
}

// Compares encoded bytes, not text, which covers line ends and encoding as well. A quote inside a
// value is doubled and the value then wrapped, so a cell that starts with one quote starts with
// three in the file.
void TestCsvExport::lines() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, lines);
    QCOMPARE(CsvExport::ExportBytes(rows), crlf(lines));
}

void TestCsvExport::replacesExistingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"book.csv"_qs);
    // The old content is much longer than the new, so any part of it left at the end would show.
    QVERIFY(TestData::writeFile(path, QByteArray(4096, 'x')));
    const CsvExport::Result result = CsvExport::ExportFile(path, {listRow(u"张三"_qs)});
    QVERIFY(result.ok);
    QCOMPARE(result.path, path);
    QCOMPARE(TestData::readFile(path), crlf({CsvColumns::headerLine(), u"张三,,,,,,,,,,,"_qs}));

    // The name without extension resolves to the file just written, which is replaced by a header
    // alone.
    const CsvExport::Result appended = CsvExport::ExportFile(dir.filePath(u"book"_qs), {});
    QVERIFY(appended.ok);
    QCOMPARE(appended.path, dir.filePath(u"book.csv"_qs));
    QCOMPARE(TestData::readFile(path), crlf({CsvColumns::headerLine()}));
    // Neither a file named "book" nor a temporary file may remain beside the result.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"book.csv"_qs});
}

// A failed export must report the path in native form, create nothing and leave a folder that has
// the chosen name in place.
void TestCsvExport::unwritableTarget() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"missing/book.csv"_qs);
    CsvExport::Result result = CsvExport::ExportFile(path, {listRow(u"张三"_qs)});
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QDir::toNativeSeparators(path)));
    QVERIFY(!QFileInfo::exists(path));

    // A folder of the chosen name: the folder stays as it is.
    const QString folder = dir.filePath(u"taken.csv"_qs);
    QVERIFY(QDir().mkpath(folder));
    result = CsvExport::ExportFile(folder, {});
    QVERIFY(!result.ok);
    QVERIFY(QFileInfo(folder).isDir());
}

// Exports without an extension and imports from the path that the result returns. The rows cover a
// full record, a name of ten letters, a record without a name and a company containing quotes.
void TestCsvExport::roundTrip() {
    QTemporaryDir dir;
    QList<QStringList> rows;
    QStringList full{u"张三"_qs,
                     u"甲公司"_qs,
                     u"销售部"_qs,
                     u"经理"_qs,
                     u"北京市海淀区中关村大街1号"_qs,
                     u"www.a.com.cn"_qs,
                     u"zhang@a.cn"_qs,
                     u"100080"_qs,
                     u"010-62345678"_qs,
                     u"13912345678"_qs,
                     u"010-62345679"_qs,
                     u"010-87654321"_qs};
    rows << full << listRow(u"abcdefghij"_qs, u"乙公司"_qs) << listRow(QString(), u"无名公司"_qs)
         << listRow(u"王五"_qs, u"\"引号\"公司"_qs);
    const CsvExport::Result written = CsvExport::ExportFile(dir.filePath(u"book"_qs), rows);
    QVERIFY(written.ok);

    const CsvImport::Result read = CsvImport::ImportFile(written.path, 5000);
    QVERIFY(read.ok);
    // The importer must recognise the encoding by itself; otherwise the Chinese fields compared
    // below would not match.
    QCOMPARE(read.encoding, CsvEncoding::Kind::Cp936);
    QCOMPARE(read.records.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (int k = 0; k < kContactFieldCount; ++k)
            QCOMPARE(read.records.at(i)[k], rows.at(i).at(k));
}

// Shows what a round trip changes: names are shortened and trimmed on import, while a comma inside
// an address survives through quoting.
void TestCsvExport::roundTripKeepsCommasAndCutsLongNames() {
    QTemporaryDir dir;
    const QList<QStringList> rows{
        listRow(u"张三李四王五"_qs, u"甲公司"_qs, u"北京路1号, 3层"_qs, u"z@a.cn"_qs),
        listRow(u" 李四"_qs, u"乙公司"_qs)};
    const CsvExport::Result written = CsvExport::ExportFile(dir.filePath(u"book.csv"_qs), rows);
    QVERIFY(written.ok);
    const CsvImport::Result read = CsvImport::ImportFile(written.path, 5000);
    QVERIFY(read.ok);
    QCOMPARE(read.records.size(), 2);
    const ContactRecord& first = read.records.at(0);
    // Six Chinese characters come back as five, which take 10 bytes in CP936. The ten-letter name
    // in roundTrip has the same length and is kept whole.
    QCOMPARE(first[kName], u"张三李四王"_qs);
    QCOMPARE(first[kEMail], u"z@a.cn"_qs);
    QCOMPARE(first[kAddress], u"北京路1号, 3层"_qs);
    // The postcode column follows the address, so an address split at its comma would have put "
    // 3层" here.
    QCOMPARE(first[kZipCode], QString());
    QCOMPARE(first[kCompany], u"甲公司"_qs);
    QCOMPARE(read.records.at(1)[kName], u"李四"_qs); // the leading blank is trimmed on the way in
}

// These texts are shown to the user and are compared literally, so changing the wording means
// changing it here too.
void TestCsvExport::dialogTexts() {
    QCOMPARE(CsvExport::dialogTitle(), u"Please select a file"_qs);
    const QList<FileFilter> filters = CsvExport::dialogFilters();
    QCOMPARE(filters.size(), 1);
    QCOMPARE(filters.at(0).description, u"逗号分隔 (*.csv)"_qs);
    QCOMPARE(filters.at(0).pattern, u"*.csv"_qs);
    QCOMPARE(CsvExport::doneText(), u"客户资料导出完毕"_qs);
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "test_csv_export.moc"

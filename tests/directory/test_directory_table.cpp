/*
 * Checks the built-in directory of provinces, places, postcodes and area codes, and the search
 * over it. The table is loaded once before the other tests, which share it and only read it. One
 * group of tests guards the data itself: row format, order, block sizes and uniqueness. The other
 * runs queries through the lookup and compares refusal, number of rows, content and order. Adding,
 * removing or moving a row therefore means changing the expected counts here as well.
 */
#include "directory/DirectoryTable.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// Qt Test calls the private slots in the order of declaration, with initTestCase first, and feeds
// lookup from the rows that lookup_data builds.
class TestDirectoryTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowFormat();
    void regionBlocks();
    void firstLastAndNamedRows();
    void areaCode0571();
    void everyRowFoundByItsPostcode();
    void noDuplicates();
    void lookup_data();
    void lookup();

private:
    DirectoryTable table_;
};

// If the size check fails here, Qt Test skips the remaining tests, so none of them runs on a table
// that was not loaded. The 2291 rows equal the sum of the block sizes listed in regionBlocks.
void TestDirectoryTable::initTestCase() {
    table_ = DirectoryTable::load();
    QCOMPARE(table_.size(), 2291);
}

void TestDirectoryTable::rowFormat() {
    // province (2-3 characters), place (2-7), six-digit postcode, area code "0" + 2 to 4 digits,
    // each followed by exactly one blank.
    static const QRegularExpression row(QStringLiteral("^(\\S{2,3}) (\\S{2,7}) ([0-9]{6}) (0[0-9]{2,4}) $"));
    for (qsizetype i = 0; i < table_.size(); ++i) {
        const QString& r = table_.rows().at(i);
        QVERIFY2(row.match(r).hasMatch(), qPrintable(QStringLiteral("row %1: \"%2\"").arg(i).arg(r)));
        // The blank that ends each row must not produce a fifth, empty field.
        QCOMPARE(DirectoryTable::fields(r).size(), 4);
    }
}

// Counts the rows of each province in runs and compares names, sizes and order at once. A row that
// strays from its block starts a new run and so breaks the comparison, even when the total stays
// the same.
void TestDirectoryTable::regionBlocks() {
    const QList<QPair<QString, int>> expected{
        {u"北京"_qs, 9},    {u"上海"_qs, 10},  {u"天津"_qs, 6},   {u"重庆"_qs, 32}, {u"河北"_qs, 145},
        {u"山西"_qs, 106},  {u"河南"_qs, 129}, {u"辽宁"_qs, 60},  {u"吉林"_qs, 48}, {u"黑龙江"_qs, 80},
        {u"内蒙古"_qs, 88}, {u"江苏"_qs, 75},  {u"山东"_qs, 110}, {u"安徽"_qs, 78}, {u"浙江"_qs, 79},
        {u"福建"_qs, 68},   {u"湖北"_qs, 82},  {u"湖南"_qs, 101}, {u"广东"_qs, 98}, {u"广西"_qs, 88},
        {u"江西"_qs, 92},   {u"四川"_qs, 130}, {u"海南"_qs, 20},  {u"贵州"_qs, 81}, {u"云南"_qs, 126},
        {u"西藏"_qs, 24},   {u"陕西"_qs, 97},  {u"甘肃"_qs, 82},  {u"青海"_qs, 42}, {u"宁夏"_qs, 20},
        {u"新疆"_qs, 85},
    };
    // Consecutive runs of the same province, in table order: each region is one contiguous block.
    QList<QPair<QString, int>> blocks;
    for (const QString& r : table_.rows()) {
        const QString province = DirectoryTable::fields(r).value(0);
        // A new run opens at the first row and whenever the province differs from that of the run
        // before. Nine Beijing rows followed by a Shanghai row thus give {北京, 9} and open {上海, 0},
        // which is then raised to 1.
        if (blocks.isEmpty() || blocks.last().first != province)
            blocks.append({province, 0});
        ++blocks.last().second;
    }
    QCOMPARE(blocks, expected);
}

void TestDirectoryTable::firstLastAndNamedRows() {
    QCOMPARE(table_.rows().first(), u"北京 北京 100000 010 "_qs);
    QCOMPARE(table_.rows().last(), u"新疆 昭苏 835600 0999 "_qs);
    // Samples of the less regular rows: a postcode not ending in 00, postcodes with a leading zero
    // and a five-digit area code.
    for (const QString& r :
         {u"重庆 巴县 401320 023 "_qs, u"河北 石家庄 050000 0311 "_qs, u"内蒙古 阿拉善左旗 750300 04831 "_qs,
          u"河北 永年 057100 0310 "_qs, u"浙江 杭州 310000 0571 "_qs})
        QVERIFY2(table_.rows().contains(r), qPrintable(r));
}

// Compares the area code field alone, so the Hebei row with postcode 057100 is not counted. That
// is why there are 8 rows here but 9 in the lookup of "0571", which also matches inside a
// postcode.
void TestDirectoryTable::areaCode0571() {
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < table_.size(); ++i)
        if (DirectoryTable::fields(table_.rows().at(i)).value(3) == u"0571"_qs)
            positions.append(i);
    // Eight ascending positions whose first and last lie 7 apart leave no room for a gap.
    QCOMPARE(positions.size(), 8);
    // One group of consecutive rows, after the Hebei row whose postcode holds the same digits.
    QCOMPARE(positions.last() - positions.first(), 7);
    QVERIFY(table_.rows().indexOf(u"河北 永年 057100 0310 "_qs) < positions.first());
}

// Looks up each row by its own postcode. This also covers postcodes that do not end in 00, which
// widening alone would miss.
void TestDirectoryTable::everyRowFoundByItsPostcode() {
    for (const QString& r : table_.rows()) {
        const DirectoryLookupResult result = LookupDirectory(table_, DirectoryTable::fields(r).value(2));
        QVERIFY2(!result.refused && result.rows.contains(r), qPrintable(r));
    }
}

void TestDirectoryTable::noDuplicates() {
    QSet<QString> seen;
    for (const QString& r : table_.rows()) {
        QVERIFY2(!seen.contains(r), qPrintable(r));
        seen.insert(r);
    }
}

// An empty expected list means that the rows themselves are not compared, which keeps large
// results such as the 85 rows of a region short. Those cases rely on the count and the prefix.
void TestDirectoryTable::lookup_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected"); // the exact rows, when given
    QTest::addColumn<QString>("prefix");       // every row begins with it, when given

    const QString beijing = u"北京 北京 100000 010 "_qs;
    QTest::newRow("postcode") << u"100000"_qs << false << 1 << QStringList{beijing} << QString();
    QTest::newRow("postcode widened") << u"100012"_qs << false << 1 << QStringList{beijing} << QString();
    // Widened to "401300", which no row holds: the postcode as typed finds its own row.
    QTest::newRow("own postcode not ending in 00")
        << u"401320"_qs << false << 1 << QStringList{u"重庆 巴县 401320 023 "_qs} << QString();
    // A city district: the widened postcode finds the city, the typed one the district itself.
    QTest::newRow("district and its city")
        << u"116041"_qs << false << 2
        << QStringList{u"辽宁 大连 116000 0411 "_qs, u"辽宁 旅顺 116041 0411 "_qs} << QString();
    QTest::newRow("postcode nowhere") << u"401399"_qs << false << 0 << QStringList{} << QString();
    QTest::newRow("place name") << u"巴县"_qs << false << 1 << QStringList{u"重庆 巴县 401320 023 "_qs}
                                << QString();
    QTest::newRow("leading zero unchanged")
        << u"050000"_qs << false << 1 << QStringList{u"河北 石家庄 050000 0311 "_qs} << QString();
    // Widening would give 050000 and find 石家庄, so the expected count of 0 shows that a postcode
    // with a leading zero is searched as typed.
    QTest::newRow("leading zero not widened") << u"050012"_qs << false << 0 << QStringList{} << QString();
    QTest::newRow("area code") << u"0571"_qs << false << 9
                               << QStringList{u"河北 永年 057100 0310 "_qs, u"浙江 杭州 310000 0571 "_qs,
                                              u"浙江 萧山 311200 0571 "_qs, u"浙江 余杭 311100 0571 "_qs,
                                              u"浙江 富阳 311400 0571 "_qs, u"浙江 临安 311300 0571 "_qs,
                                              u"浙江 桐庐 311500 0571 "_qs, u"浙江 淳安 311700 0571 "_qs,
                                              u"浙江 建德 311600 0571 "_qs}
                               << QString();
    // A number that is not six characters long is refused. Blanks count as characters: the next
    // two queries hold a valid postcode but are seven characters long. The area code 0571 is
    // accepted despite its four digits.
    QTest::newRow("five digits") << u"12345"_qs << true << 0 << QStringList{} << QString();
    QTest::newRow("leading blank") << u" 100000"_qs << true << 0 << QStringList{} << QString();
    QTest::newRow("trailing blank") << u"100000 "_qs << true << 0 << QStringList{} << QString();
    // A decimal number counts as a postcode too: its last two characters become "00".
    QTest::newRow("decimal number") << u"1000.5"_qs << false << 1 << QStringList{beijing} << QString();
    QTest::newRow("city") << u"杭州"_qs << false << 1 << QStringList{u"浙江 杭州 310000 0571 "_qs}
                          << QString();
    QTest::newRow("region") << u"新疆"_qs << false << 85 << QStringList{} << u"新疆 "_qs;
    QTest::newRow("municipality") << u"北京"_qs << false << 9 << QStringList{} << u"北京 "_qs;
    // An empty query is not refused and returns the whole table.
    QTest::newRow("empty") << QString() << false << 2291 << QStringList{} << QString();
    QTest::newRow("no match") << u"伦敦"_qs << false << 0 << QStringList{} << QString();
}

void TestDirectoryTable::lookup() {
    QFETCH(QString, query);
    QFETCH(bool, refused);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    QFETCH(QString, prefix);

    const DirectoryLookupResult result = LookupDirectory(table_, query);
    QCOMPARE(result.refused, refused);
    QCOMPARE(result.rows.size(), count);
    // Cases without a list of rows skip this comparison; for those that expect no match, the count
    // of 0 has already settled it.
    if (!expected.isEmpty())
        QCOMPARE(result.rows, expected);
    for (const QString& r : result.rows)
        QVERIFY(r.startsWith(prefix));
    // Table order is kept: the matches appear in the order of the table.
    qsizetype last = -1;
    for (const QString& r : result.rows) {
        // Each search starts after the previous match. A row that is out of order or not in the
        // table gives -1, which is never greater than last, not even on the first pass when last
        // is -1.
        const qsizetype at = table_.rows().indexOf(r, last + 1);
        QVERIFY(at > last);
        last = at;
    }
}

// No window is needed, so the tests run without a GUI application. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDirectoryTable)
#include "test_directory_table.moc"

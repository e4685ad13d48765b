/*
 * Pins down the small text helpers by tables of input and expected result: trimming, reading a
 * number leniently, judging strictly whether a text is a number, splitting, and showing a size in
 * KB. Each _data slot fills the rows that the slot of the same name then runs through one at a
 * time, so a new case is a new row. No state passes between rows, and no application object is
 * needed. Several rows mark where a helper differs from the Qt function one might swap in for it.
 */
#include "core/TextUtil.h"

#include <QtTest>
#include <limits>

using namespace TextUtil;

class TestTextUtil : public QObject {
    Q_OBJECT
private slots:
    void trimTrailing_data();
    void trimTrailing();
    void trimBlanks_data();
    void trimBlanks();
    void numericValue_data();
    void numericValue();
    void plainNumber_data();
    void plainNumber();
    void splitText_data();
    void splitText();
    void sizeText_data();
    void sizeText();
};

void TestTextUtil::trimTrailing_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blanks") << u"张三   "_qs << u"张三"_qs;
    // The length is given because fromUtf16 would otherwise stop at the first NUL. The six units
    // are a, b, blank, NUL, blank, NUL; the two kinds alternate, so stripping first one and then
    // the other would not reach "ab".
    QTest::newRow("nuls and blanks mixed") << QString::fromUtf16(u"ab \0 \0", 6) << u"ab"_qs;
    QTest::newRow("leading kept") << u"  x  "_qs << u"  x"_qs;
    // QString::trimmed would remove this tab and the full-width space below; here both are
    // content.
    QTest::newRow("tab kept") << u"x\t"_qs << u"x\t"_qs;
    QTest::newRow("full-width space kept") << u"x\u3000"_qs << u"x\u3000"_qs;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only blanks") << u"    "_qs << QString();
}

void TestTextUtil::trimTrailing() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TrimTrailing(in), out);
}

void TestTextUtil::trimBlanks_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("both ends") << u"  张 三  "_qs << u"张 三"_qs;
    QTest::newRow("tabs stay") << u"\tx\t"_qs << u"\tx\t"_qs;
    QTest::newRow("full-width stays") << u"\u3000x "_qs << u"\u3000x"_qs;
    // Unlike TrimTrailing, TrimBlanks treats a NUL as text, so the two are not interchangeable.
    QTest::newRow("nul stays") << QString::fromUtf16(u"x\0", 2) << QString::fromUtf16(u"x\0", 2);
    QTest::newRow("only blanks") << u"   "_qs << QString();
}

void TestTextUtil::trimBlanks() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TrimBlanks(in), out);
}

// The number at the start of the text counts and the rest is ignored. Text without one gives 0, so
// a caller cannot tell "x" from "0" by the result.
void TestTextUtil::numericValue_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << u"0"_qs << 0;
    QTest::newRow("one") << u"1"_qs << 1;
    QTest::newRow("two") << u"2"_qs << 2;
    QTest::newRow("letters") << u"x"_qs << 0;
    QTest::newRow("empty") << QString() << 0;
    // Halves go to the even neighbour: 1.5 and 2.5 both give 2, and 0.5 gives 0. Rounding halves
    // up would turn the last two into 3 and 1.
    QTest::newRow("1.5 to even 2") << u"1.5"_qs << 2;
    QTest::newRow("2.5 to even 2") << u"2.5"_qs << 2;
    QTest::newRow("0.5 to even 0") << u"0.5"_qs << 0;
    QTest::newRow("1.4") << u"1.4"_qs << 1;
    QTest::newRow("1.6") << u"1.6"_qs << 2;
    QTest::newRow("leading blanks") << u"   3"_qs << 3;
    QTest::newRow("trailing text") << u"12abc"_qs << 12;
    QTest::newRow("minus one") << u"-1"_qs << -1;
    QTest::newRow("plus") << u"+2"_qs << 2;
    QTest::newRow("point first") << u".7"_qs << 1;
    // Reading stops at the second point, leaving 1.2, which rounds to 1.
    QTest::newRow("second point ends number") << u"1.2.3"_qs << 1;
    QTest::newRow("tab is not a blank") << u"\t1"_qs << 0;
    QTest::newRow("sign only") << u"-"_qs << 0;
    // The value is beyond the int range, so it is held at the largest int instead of wrapping
    // round.
    QTest::newRow("huge saturates") << u"99999999999999"_qs << std::numeric_limits<int>::max();
}

void TestTextUtil::numericValue() {
    QFETCH(QString, in);
    QFETCH(int, value);
    QCOMPARE(NumericValue(in), value);
}

// Here the whole text must be a number apart from outer blanks: "12a" is refused, though
// NumericValue takes 12 from "12abc".
void TestTextUtil::plainNumber_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("digits") << u"01012345678"_qs << true;
    QTest::newRow("blanks around") << u"  123 "_qs << true;
    QTest::newRow("sign") << u"-12"_qs << true;
    QTest::newRow("one point") << u"1.5"_qs << true;
    QTest::newRow("two points") << u"1.5.1"_qs << false;
    QTest::newRow("dash inside") << u"010-1234"_qs << false;
    QTest::newRow("inner blank") << u"010 1234"_qs << false;
    QTest::newRow("letter") << u"12a"_qs << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("only sign") << u"+"_qs << false;
    QTest::newRow("thousands separator") << u"1,000"_qs << false;
    QTest::newRow("exponent") << u"1e5"_qs << false;
}

void TestTextUtil::plainNumber() {
    QFETCH(QString, in);
    QFETCH(bool, numeric);
    QCOMPARE(IsPlainNumber(in), numeric);
}

// A limit of -1 means no limit. A positive limit is the greatest number of parts, the last of
// which keeps the remaining text with its delimiters.
void TestTextUtil::splitText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("n delimiters n+1 parts")
        << u"a,b,c"_qs << u","_qs << -1 << false << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
    QTest::newRow("consecutive") << u"a,,b"_qs << u","_qs << -1 << false
                                 << QStringList{u"a"_qs, QString(), u"b"_qs};
    QTest::newRow("at start and end")
        << u",a,"_qs << u","_qs << -1 << false << QStringList{QString(), u"a"_qs, QString()};
    // Empty text still gives one empty part, in line with no delimiters making one part; a limit
    // of zero is what gives an empty list.
    QTest::newRow("empty text") << QString() << u","_qs << -1 << false << QStringList{QString()};
    QTest::newRow("limit zero") << u"a,b"_qs << u","_qs << 0 << false << QStringList{};
    QTest::newRow("limit one") << u"a,b"_qs << u","_qs << 1 << false << QStringList{u"a,b"_qs};
    QTest::newRow("limit two keeps rest")
        << u"a,b,c"_qs << u","_qs << 2 << false << QStringList{u"a"_qs, u"b,c"_qs};
    // An empty delimiter matches nowhere and the text stays whole, where QString::split would
    // break it into characters.
    QTest::newRow("empty delimiter") << u"a,b"_qs << QString() << -1 << false << QStringList{u"a,b"_qs};
    // Quotes do not shield a delimiter, so this is no parser for quoted CSV fields.
    QTest::newRow("quotes are plain")
        << u"\"x,y\",z"_qs << u","_qs << -1 << false << QStringList{u"\"x"_qs, u"y\""_qs, u"z"_qs};
    QTest::newRow("long delimiter") << u"aXYbXYc"_qs << u"XY"_qs << -1 << false
                                    << QStringList{u"a"_qs, u"b"_qs, u"c"_qs};
    QTest::newRow("case exact") << u"aXb"_qs << u"x"_qs << -1 << false << QStringList{u"aXb"_qs};
    QTest::newRow("case ignored") << u"aXb"_qs << u"x"_qs << -1 << true << QStringList{u"a"_qs, u"b"_qs};
}

void TestTextUtil::splitText() {
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(int, limit);
    QFETCH(bool, ignoreCase);
    QFETCH(QStringList, parts);
    QCOMPARE(SplitText(text, delimiter, limit, ignoreCase ? CompareMode::IgnoreCase : CompareMode::Exact),
             parts);
}

// Sizes are rounded up to whole KB and never move to a larger unit. Zero stays 0 KB, but a single
// byte already shows as 1 KB.
void TestTextUtil::sizeText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << qint64(0) << u"0 KB"_qs;
    QTest::newRow("one byte is not nothing") << qint64(1) << u"1 KB"_qs;
    QTest::newRow("below a kilobyte") << qint64(750) << u"1 KB"_qs;
    QTest::newRow("one kilobyte") << qint64(1024) << u"1 KB"_qs;
    // 1025 is one byte more than 1024, so a second KB is begun.
    QTest::newRow("just over rounds up") << qint64(1025) << u"2 KB"_qs;
    QTest::newRow("three kilobytes") << qint64(3000) << u"3 KB"_qs;
    QTest::newRow("below a megabyte, no grouping yet") << qint64(999 * 1024) << u"999 KB"_qs;
    QTest::newRow("thousands grouped") << qint64(1000 * 1024) << u"1,000 KB"_qs;
    QTest::newRow("megabytes stay in KB") << qint64(3670016) << u"3,584 KB"_qs;
    // The first factor is qint64 so that the product, 5,368,709,120, is not computed in int, where
    // it would overflow.
    QTest::newRow("gigabytes") << qint64(5) * 1024 * 1024 * 1024 << u"5,242,880 KB"_qs;
    // 2^63 - 1 divided by 1024 and rounded up is 2^53, the number shown. Adding 1023 before
    // dividing would overflow here.
    QTest::newRow("largest size, no overflow")
        << std::numeric_limits<qint64>::max() << u"9,007,199,254,740,992 KB"_qs;
    // A negative size stands for an unknown one and shows as nothing, not as 0 KB.
    QTest::newRow("not known") << qint64(-1) << QString();
}

void TestTextUtil::sizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    // The qualifier is needed: inside this class plain sizeText would find the test slot itself,
    // not the helper.
    QCOMPARE(TextUtil::sizeText(bytes), shown);
}

QTEST_APPLESS_MAIN(TestTextUtil)
#include "test_textutil.moc"

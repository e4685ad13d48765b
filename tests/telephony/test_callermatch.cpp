#include "telephony/CallerMatch.h"
#include "telephony/DialString.h"

#include <QtTest>

namespace {

// name, then phone (8), mobile (9), fax (10), home phone (11); the other cells empty.
QStringList row(const QString& name, const QString& phone, const QString& mobile, const QString& fax = {},
                const QString& home = {}) {
    QStringList cells(12);
    cells[0] = name;
    cells[8] = phone;
    cells[9] = mobile;
    cells[10] = fax;
    cells[11] = home;
    return cells;
}

const QList<QStringList> kBook{
    row(u"甲"_qs, u"13901234567"_qs, u""_qs), // a mobile number in the phone column
    row(u"乙"_qs, u"01065881234"_qs, u"13812345678"_qs),
    row(u"丙"_qs, u"010-65880000"_qs, u""_qs, u"057187650000"_qs),
    row(u"丁"_qs, u"65881234"_qs, u"  013700000000 "_qs, u""_qs, u" 02150501234 "_qs),
    row(u"戊"_qs, u"01065881234"_qs, u"13812345678"_qs), // same numbers as 乙, later in the list
    row(u"己"_qs, u"UNKNOWN"_qs, u""_qs),
};

} // namespace

class TestCallerMatch : public QObject {
    Q_OBJECT
private slots:
    void matchCaller_data();
    void matchCaller();
    void buildDialString_data();
    void buildDialString();
};

void TestCallerMatch::matchCaller_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("row"); // -1: no match
    QTest::newRow("mobile found in mobile column, first of two") << u"13812345678"_qs << true << 1;
    QTest::newRow("mobile not looked up in phone column") << u"13901234567"_qs << true << -1;
    QTest::newRow("013 is mobile, stored with blanks around") << u"013700000000"_qs << true << 3;
    QTest::newRow("landline in phone column, earlier row wins") << u"01065881234"_qs << false << 1;
    QTest::newRow("landline in fax column") << u"057187650000"_qs << false << 2;
    QTest::newRow("landline in home phone, stored with blanks") << u"02150501234"_qs << false << 3;
    QTest::newRow("dash in stored value never matches") << u"01065880000"_qs << false << -1;
    QTest::newRow("no suffix match without area code") << u"65881234"_qs << false << 3;
    QTest::newRow("no suffix match of long number") << u"1065881234"_qs << false << -1;
    QTest::newRow("UNKNOWN is a landline text") << u"UNKNOWN"_qs << false << 5;
    QTest::newRow("empty matches first empty fax") << QString() << false << 0;
    QTest::newRow("number itself is not trimmed") << u" 65881234"_qs << false << -1;
}

void TestCallerMatch::matchCaller() {
    QFETCH(QString, number);
    QFETCH(bool, mobile);
    QFETCH(int, row);
    const CallerMatch m = MatchCaller(number, kBook);
    QCOMPARE(m.numberClass == NumberClass::Mobile, mobile);
    QCOMPARE(m.row.value_or(-1), row);
}

void TestCallerMatch::buildDialString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("dial");
    QTest::newRow("long distance gets prefix")
        << u"01065881234"_qs << true << u"01065881234"_qs << u"6212401065881234"_qs;
    QTest::newRow("local as typed") << u"65881234"_qs << true << u"65881234"_qs << u"65881234"_qs;
    QTest::newRow("mobile 13 no prefix")
        << u"13812345678"_qs << true << u"13812345678"_qs << u"13812345678"_qs;
    QTest::newRow("mobile with 0 gets prefix")
        << u"013812345678"_qs << true << u"013812345678"_qs << u"62124013812345678"_qs;
    QTest::newRow("blanks around trimmed")
        << u"  01065881234 "_qs << true << u"01065881234"_qs << u"6212401065881234"_qs;
    QTest::newRow("sign allowed, no prefix")
        << u"+8613812345678"_qs << true << u"+8613812345678"_qs << u"+8613812345678"_qs;
    QTest::newRow("one decimal point") << u"0.5"_qs << true << u"0.5"_qs << u"621240.5"_qs;
    QTest::newRow("dash refused") << u"010-65881234"_qs << false << QString() << QString();
    QTest::newRow("brackets refused") << u"(010)65881234"_qs << false << QString() << QString();
    QTest::newRow("inner blank refused") << u"010 65881234"_qs << false << QString() << QString();
    QTest::newRow("letters refused") << u"UNKNOWN"_qs << false << QString() << QString();
    QTest::newRow("empty refused") << QString() << false << QString() << QString();
    QTest::newRow("only blanks refused") << u"   "_qs << false << QString() << QString();
    QTest::newRow("thousands separator refused") << u"65,881,234"_qs << false << QString() << QString();
    QTest::newRow("exponent refused") << u"1E10"_qs << false << QString() << QString();
    QTest::newRow("currency refused") << u"$100"_qs << false << QString() << QString();
    QTest::newRow("two points refused") << u"1.2.3"_qs << false << QString() << QString();
    QTest::newRow("full-width digits refused") << u"０１０"_qs << false << QString() << QString();
}

void TestCallerMatch::buildDialString() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, number);
    QFETCH(QString, dial);
    const auto d = BuildDialString(text, u"62124"_qs);
    QCOMPARE(d.has_value(), accepted);
    if (d) {
        QCOMPARE(d->number, number);
        QCOMPARE(d->dial, dial);
    }
    // A calling card's commas in the prefix pass unchanged.
    if (d && number.startsWith(u'0'))
        QCOMPARE(BuildDialString(text, u"17951,123,456"_qs)->dial, u"17951,123,456"_qs + number);
}

QTEST_APPLESS_MAIN(TestCallerMatch)
#include "test_callermatch.moc"

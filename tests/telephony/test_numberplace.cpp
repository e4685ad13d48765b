/*
 * Checks how a phone number in any written form is classified, placed and matched to a contact,
 * with one table of numbers feeding three independent calls: ClassifyNumber,
 * PhoneNumbers::placeText and MatchCaller. The table's expected contact is an index into a small
 * fixed address book, so the book and the table have to change together. Further tests look at the
 * parsed facts behind the place text, and at the loader's answers for files that are not the
 * number module. The place texts and facts come from that module, so a first check stops the run
 * when it gives nothing.
 */
#include "core/ProgramModule.h"
#include "telephony/CallerMatch.h"
#include "telephony/PhoneNumbers.h"

#include <QtTest>

namespace {

// name, then phone (8) and mobile (9); the other cells empty.
QStringList row(const QString& name, const QString& phone, const QString& mobile = {}) {
    // Twelve cells are made up front so that indexes 8 and 9 exist; a phone or mobile not given
    // stays a null string.
    QStringList cells(12);
    cells[0] = name;
    cells[8] = phone;
    cells[9] = mobile;
    return cells;
}

// A contact's position here is the "row" value the table expects, so new contacts belong at the
// end: one put before 上海 would move it from 2 to 3 and fail its rows. The numbers carry blanks,
// brackets, hyphens and +86 on purpose, as the match has to see through them.
const QList<QStringList> kBook{
    row(u"常州"_qs, QString(), u"139 1234 5678"_qs),
    row(u"北京"_qs, u"010-6588 1234"_qs),
    row(u"上海"_qs, u"+86 21 5050 1234"_qs),
    row(u"深圳"_qs, u"(0755)2666 1234"_qs),
    row(u"四百"_qs, u"400-812-3456"_qs),
    row(u"八百"_qs, u"800 812 3456"_qs),
    row(u"银行"_qs, u"95555"_qs),
};

} // namespace

// Numbers as a caller ID, a log or a box holds them: the class caller identification looks them
// up by, where they are from as the program shows it, and which contact they find.
class TestNumberPlace : public QObject {
    Q_OBJECT
private slots:
    // Qt Test skips the remaining tests when initTestCase fails, so a number module that cannot
    // answer shows up as one failure here and not as dozens in the table.
    void initTestCase() { QVERIFY(PhoneNumbers::facts(u"13912345678"_qs).has_value()); }
    void numbers_data();
    void numbers();
    void factsOfAFixedLine();
    void brokenModuleIsRefused();
};

void TestNumberPlace::numbers_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("areaCode"); // the user's own
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("row"); // -1: nobody
    const QString none;
    const QString changzhou = u"江苏 常州 手机"_qs;
    QTest::newRow("mobile 139") << u"13912345678"_qs << none << true << changzhou << 0;
    QTest::newRow("mobile with +86") << u"+8613912345678"_qs << none << true << changzhou << 0;
    QTest::newRow("mobile with 0086") << u"008613912345678"_qs << none << true << changzhou << 0;
    QTest::newRow("mobile with long-distance 0") << u"013912345678"_qs << none << true << changzhou << 0;
    QTest::newRow("mobile 138, not in the book") << u"13812345678"_qs << none << true << u"江苏 连云港 手机"_qs << -1;
    QTest::newRow("mobile 159") << u"15912345678"_qs << none << true << u"云南 文山壮族苗族自治州 手机"_qs << -1;
    QTest::newRow("mobile 186") << u"+86 186 1234 5678"_qs << none << true << u"北京 手机"_qs << -1;
    QTest::newRow("mobile 177 with 0") << u"017700001111"_qs << none << true << u"北京 手机"_qs << -1;
    QTest::newRow("mobile 199, country-wide range") << u"19912345678"_qs << none << true << u"手机"_qs << -1;
    // The class comes from the shape of the number alone: it is still Mobile although no place
    // text is known for it.
    QTest::newRow("mobile shape the data does not know") << u"16912345678"_qs << none << true << QString() << -1;
    QTest::newRow("beijing with area code") << u"01065881234"_qs << none << false << u"北京 固定电话"_qs << 1;
    QTest::newRow("beijing with +86") << u"+86 10 6588 1234"_qs << none << false << u"北京 固定电话"_qs << 1;
    // The own area code completes the local number for the match: 010 and 65881234 give
    // 01065881234, which is contact 1. placeText is not told the area, so the place stays empty.
    QTest::newRow("beijing without area code, own area 010")
        << u"65881234"_qs << u"010"_qs << false << QString() << 1;
    QTest::newRow("beijing without area code, no own area") << u"65881234"_qs << none << false << QString() << -1;
    QTest::newRow("shanghai with area code") << u"02150501234"_qs << none << false << u"上海 固定电话"_qs << 2;
    QTest::newRow("shanghai without area code, own area 021")
        << u"50501234"_qs << u"021"_qs << false << QString() << 2;
    QTest::newRow("shenzhen with area code") << u"075526661234"_qs << none << false << u"广东 深圳 固定电话"_qs << 3;
    QTest::newRow("shenzhen without area code, own area 0755")
        << u"26661234"_qs << u"0755"_qs << false << QString() << 3;
    QTest::newRow("chengdu, several cities") << u"02885551234"_qs << none << false << u"四川 成都、资阳、眉山 固定电话"_qs << -1;
    QTest::newRow("nanning") << u"07712345678"_qs << none << false << u"广西 南宁 固定电话"_qs << -1;
    QTest::newRow("400") << u"4008123456"_qs << none << false << u"全国 400 电话"_qs << 4;
    QTest::newRow("800") << u"8008123456"_qs << none << false << u"全国 800 电话"_qs << 5;
    QTest::newRow("service 95555") << u"95555"_qs << none << false << u"服务号码"_qs << 6;
    QTest::newRow("service 10086") << u"10086"_qs << none << false << u"服务号码"_qs << -1;
    // The first five digits, 17951, are a dialling prefix; what follows is 13912345678, so class,
    // place and contact are those of the bare mobile.
    QTest::newRow("ip prefix before a mobile") << u"1795113912345678"_qs << none << true << changzhou << 0;
    QTest::newRow("ip prefix before a mobile with 0") << u"17951013912345678"_qs << none << true << changzhou << 0;
    QTest::newRow("ip prefix before a fixed line")
        << u"17951075526661234"_qs << none << false << u"广东 深圳 固定电话"_qs << 3;
    QTest::newRow("ip prefix 12593 and a blank") << u"12593 13912345678"_qs << none << true << changzhou << 0;
    // The place is found although the leading 0 is absent, but the match does not supply it:
    // 1065881234 is not taken for contact 1, while +86 10 6588 1234 is.
    QTest::newRow("no digit added: Beijing without its 0")
        << u"1065881234"_qs << none << false << u"北京 固定电话"_qs << -1;
    QTest::newRow("abroad") << u"+852 2123 4567"_qs << none << false << u"香港 电话"_qs << -1;
    QTest::newRow("UNKNOWN") << u"UNKNOWN"_qs << none << false << QString() << -1;
    QTest::newRow("empty") << QString() << none << false << QString() << -1;
}

void TestNumberPlace::numbers() {
    QFETCH(QString, number);
    QFETCH(QString, areaCode);
    QFETCH(bool, mobile);
    QFETCH(QString, place);
    QFETCH(int, row);
    // Only mobile or not is compared; a mix-up between two other classes would pass here.
    QCOMPARE(ClassifyNumber(number) == NumberClass::Mobile, mobile);
    QCOMPARE(PhoneNumbers::placeText(number), place);
    // The fetched row hides the helper function of the same name. An empty result becomes -1,
    // which can't be mistaken for contact 0.
    QCOMPARE(MatchCaller(number, kBook, areaCode).row.value_or(-1), row);
}

void TestNumberPlace::factsOfAFixedLine() {
    // Prefix, blank and hyphen all drop out, while the area code's 0 stays in the national form:
    // 0755 and 26661234 give 075526661234.
    const auto shenzhen = PhoneNumbers::facts(u"17951 0755-2666 1234"_qs);
    QVERIFY(shenzhen);
    QCOMPARE(shenzhen->kind, NumberFacts::Kind::FixedLine);
    QCOMPARE(shenzhen->countryCode, 86);
    QCOMPARE(shenzhen->areaCode, u"0755"_qs);
    QCOMPARE(shenzhen->national, u"075526661234"_qs);
    // After a country code the area is written without its 0, and the facts put it back: 10
    // becomes 010, and the national form 01065881234.
    const auto beijing = PhoneNumbers::facts(u"0086 10 6588 1234"_qs);
    QVERIFY(beijing);
    QCOMPARE(beijing->areaCode, u"010"_qs);
    QCOMPARE(beijing->national, u"01065881234"_qs);
}

// What is not this build's number module is refused: a file that is no library at all, and a
// library of the program's that answers another interface (the mail engine).
void TestNumberPlace::brokenModuleIsRefused() {
    QTemporaryDir dir;
    // The file bears the module's real name, so it is the content that gets it refused.
    const QString junk = dir.filePath(u"velmora-phonenumbers.so"_qs);
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a module");
    file.close();
    const ProgramModule::Loaded notLoaded =
        ProgramModule::load(junk, kNumberLibraryInterfaceSymbol, kNumberLibraryInterface, kCreateNumberLibrarySymbol);
    QVERIFY(!notLoaded.entry);
    // The two refusals are told apart by this flag: false for a file that can't be loaded as a
    // library, true below for one that is a library but lacks the expected interface.
    QVERIFY(!notLoaded.broken);
    QVERIFY(!notLoaded.error.isEmpty());
    const QString mail = ProgramModule::pathFor(QCoreApplication::applicationDirPath(), u"velmora-mail.so"_qs);
    // Tells a mail library that was not built from one that was refused.
    QVERIFY(QFileInfo::exists(mail));
    const ProgramModule::Loaded other =
        ProgramModule::load(mail, kNumberLibraryInterfaceSymbol, kNumberLibraryInterface, kCreateNumberLibrarySymbol);
    QVERIFY(!other.entry);
    QVERIFY(other.broken);
    // The library folder is sought beside the program's folder: /opt/velmora/bin leads to
    // /opt/velmora/lib/velmora.
    QCOMPARE(PhoneNumbers::pathFor(u"/opt/velmora/bin"_qs), u"/opt/velmora/lib/velmora/velmora-phonenumbers.so"_qs);
}

QTEST_GUILESS_MAIN(TestNumberPlace)
#include "test_numberplace.moc"

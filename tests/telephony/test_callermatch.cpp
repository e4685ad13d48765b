/*
 * Checks how numbers are classified, how a caller is found in a contact list and how typed text
 * becomes a dial string. Each lookup case runs twice: MatchCaller() walks the fixed list kBook,
 * then a CallerIndex over a store filled from that list must agree with a walk over the store's
 * own rows. A further test changes the store under a living index. Expected results are positions
 * in kBook, so its order is part of the test data.
 */
#include "book/CustomerBook.h"
#include "core/DataDir.h"
#include "telephony/CallerIndex.h"
#include "telephony/CallerMatch.h"
#include "telephony/DialString.h"

#include <QTemporaryDir>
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

// Positions count from 0 and are the expected rows below: 乙 is 1, 丑 is 11. Inserting or reordering
// entries shifts them, and the order itself is tested where two contacts share a number.
const QList<QStringList> kBook{
    row(u"甲"_qs, u"13901234567"_qs, u""_qs), // a mobile number in the phone column
    row(u"乙"_qs, u"01065881234"_qs, u"13812345678"_qs),
    row(u"丙"_qs, u"010-65880000"_qs, u""_qs, u"057187650000"_qs),
    row(u"丁"_qs, u"65881234"_qs, u"  013700000000 "_qs, u""_qs, u" 02150501234 "_qs),
    row(u"戊"_qs, u"01065881234"_qs, u"13812345678"_qs), // same numbers as 乙, later in the list
    row(u"己"_qs, u"UNKNOWN"_qs, u""_qs),
    row(u"庚"_qs, u"(0755)2666 1234"_qs, u"159 1234 5678"_qs),
    row(u"辛"_qs, u"+86 20 8765 4321"_qs, u"+86 18612345678"_qs, u"77001122"_qs),
    row(u"壬"_qs, u"0571-8888 9999"_qs, u"17700001111"_qs),
    row(u"癸"_qs, u"８８８８１２３４"_qs, u"０１９９１２３４５６７８"_qs), // typed with full-width digits
    row(u"子"_qs, u"028-85551234"_qs, u""_qs, u""_qs, u"85551234"_qs),     // the same line twice
    row(u"丑"_qs, u"02885551234"_qs, u""_qs),
};

ContactRecord record(const QStringList& cells) {
    ContactRecord r;
    // value() gives an empty string for a missing cell, so a short list still fills the whole
    // record.
    for (int k = 0; k < kContactFieldCount; ++k)
        r[k] = cells.value(k);
    return r;
}

// The book above in a store, as the program holds it.
struct StoredBook {
    // Declared before the book, so it is destroyed after it: the folder outlasts the store that
    // uses it.
    QTemporaryDir dir;
    std::unique_ptr<CustomerBook> book;
    StoredBook() {
        book = CustomerBook::openDataFolder(DataDir(dir.filePath(u"Data"_qs)));
        DataDir(dir.filePath(u"Data"_qs)).ensureFolders();
        // Contacts are added in the order of kBook, which lets the tests use its positions for the
        // store as well.
        book->contacts().load();
        for (const QStringList& cells : kBook)
            book->contacts().add(record(cells));
    }
};

// The index's answer as a position in the store's list, -1 for nobody.
int indexedRow(CallerIndex& index, const ContactStore& store, const QString& number, const QString& areaCode) {
    // The index answers with a contact id, while MatchCaller() answers with a row; the id is
    // looked up in the list to make the two comparable.
    const CallerIndex::Found found = index.find(number, areaCode);
    return found.id ? static_cast<int>(store.contacts().indexOf(found.id)) : -1;
}

} // namespace

// The cases of matchCaller() share one stored book because they only read it;
// indexFollowsTheBook() builds its own, since it adds, changes and removes contacts.
class TestCallerMatch : public QObject {
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void matchCaller_data();
    void matchCaller();
    void indexFollowsTheBook();
    void buildDialString_data();
    void buildDialString();
};

void TestCallerMatch::classify_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("mobile");
    // Each prefix gives two cases of eleven digits, without and with a leading 0: "13" becomes
    // 13912345678 and 013912345678.
    for (const char* prefix : {"13", "14", "15", "16", "17", "18", "19"}) {
        const QString number = QString::fromLatin1(prefix) + u"912345678"_qs;
        QTest::newRow(prefix) << number << true;
        QTest::newRow(qPrintable(u"0"_qs + number)) << u"0"_qs + number << true;
    }
    // Near misses: a wrong second digit, one digit too few or too many, and a second leading zero.
    QTest::newRow("10x is no mobile") << u"10912345678"_qs << false;
    QTest::newRow("12x is no mobile") << u"12912345678"_qs << false;
    QTest::newRow("ten digits") << u"1391234567"_qs << false;
    QTest::newRow("twelve digits") << u"139123456789"_qs << false;
    QTest::newRow("two leading zeros") << u"0013912345678"_qs << false;
    QTest::newRow("beijing landline") << u"01065881234"_qs << false;
    QTest::newRow("local number") << u"65881234"_qs << false;
    QTest::newRow("the numbering plan reads through separators") << u"139-1234-5678"_qs << true;
    QTest::newRow("UNKNOWN") << u"UNKNOWN"_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCallerMatch::classify() {
    QFETCH(QString, number);
    QFETCH(bool, mobile);
    // Only mobile or not is checked; the other classes are not told apart here.
    QCOMPARE(ClassifyNumber(number) == NumberClass::Mobile, mobile);
}

void TestCallerMatch::matchCaller_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("areaCode"); // the user's own area code setting
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("row"); // -1: no match
    const QString none;
    // 乙 (1) and 戊 (4) both hold this mobile number; the earlier one is the caller.
    QTest::newRow("mobile found in mobile column, first of two") << u"13812345678"_qs << none << true << 1;
    // 甲 has exactly this number, but in the phone column, which a mobile caller is not compared
    // with.
    QTest::newRow("mobile not looked up in phone column") << u"13901234567"_qs << none << true << -1;
    QTest::newRow("013 is mobile, stored with blanks around") << u"013700000000"_qs << none << true << 3;
    QTest::newRow("013 caller finds the mobile stored without 0") << u"013812345678"_qs << none << true << 1;
    QTest::newRow("15x is mobile, stored with blanks inside") << u"15912345678"_qs << none << true << 6;
    QTest::newRow("18x stored with +86") << u"18612345678"_qs << none << true << 7;
    QTest::newRow("17x with the long-distance 0") << u"017700001111"_qs << none << true << 8;
    QTest::newRow("19x stored in full-width digits with 0") << u"19912345678"_qs << none << true << 9;
    QTest::newRow("landline in phone column, earlier row wins") << u"01065881234"_qs << none << false << 1;
    QTest::newRow("landline in fax column") << u"057187650000"_qs << none << false << 2;
    QTest::newRow("landline in home phone, stored with blanks") << u"02150501234"_qs << none << false << 3;
    QTest::newRow("dash in stored value: digits compared") << u"01065880000"_qs << none << false << 2;
    QTest::newRow("area code in brackets") << u"075526661234"_qs << none << false << 6;
    QTest::newRow("+86 and blanks") << u"02087654321"_qs << none << false << 7;
    QTest::newRow("dash and blank") << u"057188889999"_qs << none << false << 8;
    QTest::newRow("full-width local digits") << u"88881234"_qs << none << false << 9;
    // 乙 at 1 holds the same line as 01065881234, but without an own area code the two forms are
    // not linked, so 丁 at 3 is found.
    QTest::newRow("local number exactly as stored") << u"65881234"_qs << none << false << 3;
    // 020 and 87654321 make 02087654321, the same line as 辛's "+86 20 8765 4321".
    QTest::newRow("local caller, own area code finds long form") << u"87654321"_qs << u"020"_qs << false << 7;
    QTest::newRow("own area code given without its 0") << u"87654321"_qs << u"20"_qs << false << 7;
    QTest::newRow("local caller without own area code") << u"87654321"_qs << none << false << -1;
    // The other direction: without its 020 the number is 77001122, 辛's fax. The next case has 021
    // in front, so the same local number belongs to someone else.
    QTest::newRow("long caller finds the local form with own area code")
        << u"02077001122"_qs << u"020"_qs << false << 7;
    QTest::newRow("long caller of another area does not find local form")
        << u"02177001122"_qs << u"020"_qs << false << -1;
    QTest::newRow("exact local match") << u"85551234"_qs << u"028"_qs << false << 10;
    // 子 (10) stores 028-85551234, equal only once the dash is dropped; 丑 (11) stores the very same
    // characters and wins although it comes later.
    QTest::newRow("exact match keeps precedence over an earlier digit match")
        << u"02885551234"_qs << u"028"_qs << false << 11;
    // The blank rules out an exact match with either contact, so digits are compared and the
    // earlier 子 is found.
    QTest::newRow("digit match keeps list order") << u"028 85551234"_qs << u"028"_qs << false << 10;
    // This is 乙's number without its leading 0: sharing the last digits is not enough.
    QTest::newRow("no suffix match of long number") << u"1065881234"_qs << none << false << -1;
    QTest::newRow("number with blanks around: digits compared") << u" 65881234"_qs << none << false << 3;
    // 己 has this very text in the phone column, so plain equality would find a caller.
    QTest::newRow("UNKNOWN never matches, even stored") << u"UNKNOWN"_qs << none << false << -1;
    // Nearly all contacts have empty cells, which an empty number would otherwise equal.
    QTest::newRow("empty never matches an empty box") << QString() << none << false << -1;
    QTest::newRow("empty never matches with own area code") << QString() << u"010"_qs << false << -1;
    QTest::newRow("text without digits never matches") << u"P"_qs << none << false << -1;
}

void TestCallerMatch::matchCaller() {
    QFETCH(QString, number);
    QFETCH(QString, areaCode);
    QFETCH(bool, mobile);
    QFETCH(int, row);
    const CallerMatch m = MatchCaller(number, kBook, areaCode);
    QCOMPARE(m.numberClass == NumberClass::Mobile, mobile);
    // Pins the actual row; the comparison further down shows only that index and walk agree.
    QCOMPARE(m.row.value_or(-1), row);
    // The index over the stored book answers as the walk over the same list.
    static StoredBook stored;
    // Static, so one book and one index serve all data rows. The index is created after the book
    // and therefore destroyed before it.
    static CallerIndex index(stored.book->contacts());
    const ContactStore& store = stored.book->contacts();
    QCOMPARE(indexedRow(index, store, number, areaCode), MatchCaller(number, store.listRows(), areaCode).row.value_or(-1));
}

// The index is created once, before any change, and asked again after each add, modify and remove;
// an answer left over from an earlier state would differ from a fresh walk over the store.
void TestCallerMatch::indexFollowsTheBook() {
    StoredBook stored;
    ContactStore& store = stored.book->contacts();
    CallerIndex index(store);
    // Agreement alone would also hold if both found nobody, so the important steps check the
    // position too.
    const auto same = [&](const QString& number) {
        return indexedRow(index, store, number, u"010"_qs) ==
               MatchCaller(number, store.listRows(), u"010"_qs).row.value_or(-1);
    };
    // Held by 乙 at 1 and 戊 at 4 to begin with.
    const QString shared = u"13812345678"_qs;
    QVERIFY(same(shared));
    // Added at the end: an earlier contact with the number stays first; a new number is found.
    store.add(record(row(u"寅"_qs, u"010-6111 2222"_qs, shared)));
    QVERIFY(same(shared));
    QVERIFY(same(u"01061112222"_qs));
    // The local form is found through the own area code 010, as 寅 stores 010-6111 2222; 寅 stands
    // right after the original contacts.
    QCOMPARE(indexedRow(index, store, u"61112222"_qs, u"010"_qs), kBook.size());
    // The first contact of the number changes it: the next one is the caller.
    const ContactId first = store.contacts().at(1);
    // The version passed is the one the store holds now. 乙 loses both old numbers, which leaves 戊
    // as the first holder of the shared one.
    store.modify(first, store.version(first), record(row(u"乙"_qs, QString(), u"13000000000"_qs)));
    QVERIFY(same(shared));
    QVERIFY(same(u"13000000000"_qs));
    // A modified contact keeps its place in the list.
    QCOMPARE(indexedRow(index, store, u"13000000000"_qs, u"010"_qs), 1);
    // Position 4 is 戊, so only 寅, now last, still has the shared number.
    store.remove({store.contacts().at(4)});
    QVERIFY(same(shared));
    QCOMPARE(indexedRow(index, store, shared, u"010"_qs), store.contacts().size() - 1);
    // 乙 and 戊, who held this number in full, no longer do; 丁's local 65881234 still matches
    // through area code 010.
    QVERIFY(same(u"01065881234"_qs));
}

void TestCallerMatch::buildDialString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("dial");
    // Text starting with 0 is dialled with the prefix in front: 62124 and 01065881234 make
    // 6212401065881234. The number itself is returned without it.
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
    // The rule looks only at the first character, so 0.5 gets the prefix as well.
    QTest::newRow("one decimal point") << u"0.5"_qs << true << u"0.5"_qs << u"621240.5"_qs;
    QTest::newRow("dash refused") << u"010-65881234"_qs << false << QString() << QString();
    QTest::newRow("brackets refused") << u"(010)65881234"_qs << false << QString() << QString();
    QTest::newRow("inner blank refused") << u"010 65881234"_qs << false << QString() << QString();
    QTest::newRow("letters refused") << u"UNKNOWN"_qs << false << QString() << QString();
    QTest::newRow("empty refused") << QString() << false << QString() << QString();
    QTest::newRow("only blanks refused") << u"   "_qs << false << QString() << QString();
    // A general number parser may read separators, exponents or currency signs as numeric; a dial
    // string must not contain them.
    QTest::newRow("thousands separator refused") << u"65,881,234"_qs << false << QString() << QString();
    QTest::newRow("exponent refused") << u"1E10"_qs << false << QString() << QString();
    QTest::newRow("currency refused") << u"$100"_qs << false << QString() << QString();
    QTest::newRow("two points refused") << u"1.2.3"_qs << false << QString() << QString();
    // Refused for dialling, although the caller lookup above does match stored full-width digits.
    QTest::newRow("full-width digits refused") << u"０１０"_qs << false << QString() << QString();
}

void TestCallerMatch::buildDialString() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, number);
    QFETCH(QString, dial);
    const auto d = BuildDialString(text, u"62124"_qs);
    QCOMPARE(d.has_value(), accepted);
    // For refused text there is no result to look into, so the expected number and dial columns
    // stay empty.
    if (d) {
        QCOMPARE(d->number, number);
        QCOMPARE(d->dial, dial);
    }
    // A calling card's commas in the prefix pass unchanged.
    if (d && number.startsWith(u'0'))
        QCOMPARE(BuildDialString(text, u"17951,123,456"_qs)->dial, u"17951,123,456"_qs + number);
}

// Creates no application object; a test that needs an event loop cannot be added under this macro.
QTEST_APPLESS_MAIN(TestCallerMatch)
#include "test_callermatch.moc"

/*
 * Runs FindContacts on made-up contact lists and checks the outcome, the positions of the matching
 * rows and the rows handed back. The outcomes table gives full criteria and full rows, so one case
 * can mix several fields and check trimming on both sides. The chineseKeys table takes its cases
 * from shared support data and tries one criterion against one cell in a fixed list of three. Both
 * build their input as lists of twelve cells, where the index is the field.
 */
#include "contacts/FindContacts.h"
#include "support/ChineseSearchCases.h"

#include <QTest>

using Outcome = ContactSearchResult::Outcome;
using Rows = QList<QStringList>;

// QTest columns and QFETCH carry values as QVariant, so Outcome has to be a known metatype. The
// macro must stand at global scope, ahead of the functions that use the type.
Q_DECLARE_METATYPE(Outcome)

namespace {

// Twelve criteria with the given ones set (field index, text).
QStringList criteria(std::initializer_list<std::pair<int, QString>> set) {
    // Fields not named in the set stay null strings and so put no condition on the search. A field
    // index must lie in 0 to 11.
    QStringList c(12);
    for (const auto& [field, text] : set)
        c[field] = text;
    return c;
}

// The parameters do not follow cell order: the phone goes to cell 8 and the e-mail, given after
// it, to cell 6.
QStringList row(const QString& name, const QString& company = QString(), const QString& phone = QString(),
                const QString& email = QString()) {
    QStringList r(12);
    r[0] = name;
    r[1] = company;
    r[6] = email;
    r[8] = phone;
    return r;
}

} // namespace

class TestFindContacts : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void chineseKeys_data();
    void chineseKeys();
};

// Positions count from 0 in the list passed in, and the result rows stand in the same order as the
// positions.
void TestFindContacts::outcomes_data() {
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<Rows>("results");

    const Rows people{row(u"张三"_qs, u"甲公司"_qs, u"010-1234"_qs, u"abc@x.cn"_qs),
                      row(u"李四"_qs, u"乙公司"_qs, QString(), u"ABC@y.cn"_qs),
                      row(u"张四"_qs, u"甲方"_qs, u"999"_qs)};

    QTest::newRow("nothing typed") << criteria({}) << people << Outcome::NoCriteria << QList<int>{} << Rows{};
    // Blanks are trimmed from a criterion before it is judged, so a box holding nothing else
    // counts as not filled in.
    QTest::newRow("only blanks") << criteria({{0, u"   "_qs}, {8, u" "_qs}}) << people << Outcome::NoCriteria
                                 << QList<int>{} << Rows{};
    // Missing criteria are reported ahead of an empty list; with one criterion the same empty list
    // gives NoMatch, as a later case shows.
    QTest::newRow("no criteria on an empty list")
        << criteria({}) << Rows{} << Outcome::NoCriteria << QList<int>{} << Rows{};
    // NoMatch rather than NoCriteria shows that the tab was kept and searched for.
    QTest::newRow("a tab is not trimmed")
        << criteria({{0, u"\t"_qs}}) << people << Outcome::NoMatch << QList<int>{} << Rows{};
    // The ideographic space stays part of the criterion, so the second row, with a plain 甲, is not
    // found.
    QTest::newRow("full-width space is not trimmed")
        << criteria({{1, u"\u3000甲"_qs}}) << Rows{row(u"王五"_qs, u"\u3000甲"_qs), row(u"赵六"_qs, u"甲"_qs)}
        << Outcome::Matches << QList<int>{0} << Rows{row(u"王五"_qs, u"\u3000甲"_qs)};
    QTest::newRow("blank, 张, blank finds 张三 and 张四")
        << criteria({{0, u" 张 "_qs}}) << people << Outcome::Matches << QList<int>{0, 2}
        << Rows{people[0], people[2]};
    QTest::newRow("case-sensitive") << criteria({{6, u"abc"_qs}}) << people << Outcome::Matches
                                    << QList<int>{0} << Rows{people[0]};
    QTest::newRow("no match for other case")
        << criteria({{6, u"Abc"_qs}}) << people << Outcome::NoMatch << QList<int>{} << Rows{};
    QTest::newRow("full-width letter is not its half-width form")
        << criteria({{6, u"ａｂｃ"_qs}}) << people << Outcome::NoMatch << QList<int>{} << Rows{};
    QTest::newRow("criteria combine with AND") << criteria({{0, u"张"_qs}, {8, u"99"_qs}}) << people
                                               << Outcome::Matches << QList<int>{2} << Rows{people[2]};
    // Row 0 has a 0 in 010-1234 and 公司 in its company. Row 1 has the company but no phone, and row
    // 2 fails both criteria, which leaves position 0.
    QTest::newRow("an empty cell never matches") << criteria({{8, u"0"_qs}, {1, u"公司"_qs}}) << people
                                                 << Outcome::Matches << QList<int>{0} << Rows{people[0]};
    // The row has one cell, yet the criterion is on cell 8: a cell beyond the end must read as
    // empty, not be indexed.
    QTest::newRow("a short row has empty cells") << criteria({{8, u"1"_qs}}) << Rows{QStringList{u"甲"_qs}}
                                                 << Outcome::NoMatch << QList<int>{} << Rows{};
    QTest::newRow("a blank-only cell is empty") << criteria({{1, u"x"_qs}}) << Rows{row(u"甲"_qs, u"   "_qs)}
                                                << Outcome::NoMatch << QList<int>{} << Rows{};
    QTest::newRow("one criterion on an empty list")
        << criteria({{0, u"张"_qs}}) << Rows{} << Outcome::NoMatch << QList<int>{} << Rows{};

    Rows eight;
    // Customers 2, 5 and 7 get the company 中标; counted from 0 they are positions 1, 4 and 6.
    for (int i = 1; i <= 8; ++i)
        eight.append(
            row(QStringLiteral("客户%1").arg(i), i == 2 || i == 5 || i == 7 ? u"中标"_qs : u"其他"_qs));
    QTest::newRow("list order") << criteria({{1, u"中"_qs}}) << eight << Outcome::Matches
                                << QList<int>{1, 4, 6} << Rows{eight[1], eight[4], eight[6]};
    QTest::newRow("duplicates stay") << criteria({{0, u"李"_qs}}) << Rows{people[1], people[1]}
                                     << Outcome::Matches << QList<int>{0, 1} << Rows{people[1], people[1]};

    // The name loses blanks on both sides and the company keeps its leading ones. The phone ends
    // in blank, NUL, blank, and comes back as 12, so the trailing trim must take off NUL
    // characters too.
    QStringList padded = row(u"  王五  "_qs, u"  乙  "_qs);
    padded[8] = QStringLiteral("12 ") + QChar(0) + QStringLiteral(" ");
    QTest::newRow("results: name trimmed, other cells trailing-trimmed")
        << criteria({{0, u"王五"_qs}}) << Rows{padded} << Outcome::Matches << QList<int>{0}
        << Rows{row(u"王五"_qs, u"  乙"_qs, u"12"_qs)};
}

void TestFindContacts::outcomes() {
    QFETCH(QStringList, criteria);
    QFETCH(Rows, rows);
    QFETCH(Outcome, outcome);
    QFETCH(QList<int>, positions);
    QFETCH(Rows, results);
    // QCOMPARE leaves the function at the first difference, so a wrong outcome is reported before
    // the positions and rows that depend on it.
    const ContactSearchResult found = FindContacts(criteria, rows);
    QCOMPARE(found.outcome, outcome);
    QCOMPARE(found.positions, positions);
    QCOMPARE(found.rows, results);
}

void TestFindContacts::chineseKeys_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("found");
    for (const ChineseSearchCase& c : chineseSearchCases())
        QTest::newRow(c.name) << c.field << c.criterion << c.cell << c.found;
}

void TestFindContacts::chineseKeys() {
    QFETCH(int, field);
    QFETCH(QString, criterion);
    QFETCH(QString, cell);
    QFETCH(bool, found);
    // The contact stands between two others, so that a match must be this row and keep its place.
    QStringList wanted(12);
    // The name is set before the cell under test, so a case on the name field replaces 某人 with its
    // own text.
    wanted[kName] = u"某人"_qs;
    wanted[field] = cell;
    const Rows rows{row(u"王五"_qs, u"其他"_qs, u"0"_qs), wanted, row(u"赵六"_qs, u"其他"_qs, u"0"_qs)};
    QStringList typed(12);
    // The added blanks make each case depend on the criterion being trimmed as well as on the
    // match itself.
    typed[field] = u' ' + criterion + u' ';
    const ContactSearchResult result = FindContacts(typed, rows);
    QCOMPARE(result.positions, found ? QList<int>{1} : QList<int>{});
    // The returned cell is compared with the cell as given, although results come back trimmed; a
    // case that is found therefore needs a cell without trailing blanks. The value() calls yield
    // an empty string when there is no such row or cell.
    if (found)
        QCOMPARE(result.rows.value(0).value(field), cell);
}

QTEST_APPLESS_MAIN(TestFindContacts)
#include "test_findcontacts.moc"

/*
 * Runs FindDuplicateGroups over small contact lists and compares the groups, each flattened to one
 * string, with the expected strings. The numbers in an expected string are positions in the row's
 * own list, so moving a contact within a row changes what must be expected. Between them the rows
 * settle which shared values join contacts, which do not, and what the hint adds.
 */
#include "search/DuplicateGroups.h"
#include "store/ContactRecord.h"

#include <QTest>

using Rows = QList<QStringList>;

namespace {

// All twelve fields exist from the start, so the assignments by index land inside the list and the
// fields left alone stay empty.
QStringList contact(const QString& name, const QString& mobile = {}, const QString& phone = {}) {
    QStringList r(12);
    r[kName] = name;
    r[kCellPhone] = mobile;
    r[kPhone] = phone;
    return r;
}

// Groups as "members:reasons:hint", one per group, for comparing at a glance.
QStringList describe(const QList<DuplicateGroup>& groups) {
    QStringList out;
    for (const DuplicateGroup& g : groups) {
        QStringList members;
        for (int m : g.members)
            members.append(QString::number(m));
        // An empty hint still leaves its colon, hence expectations such as "0,2:同名:".
        out.append(members.join(u',') + u':' + DuplicateReasonText(g) + u':' + SharedLinesHint(g));
    }
    return out;
}

} // namespace

class TestDuplicateGroups : public QObject {
    Q_OBJECT
private slots:
    void groups_data();
    void groups();
};

void TestDuplicateGroups::groups_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no duplicates") << Rows{contact(u"张三"_qs, u"13912345678"_qs), contact(u"李四"_qs)}
                                   << QStringList{};
    QTest::newRow("same name, blanks and traditional form aside")
        << Rows{contact(u"张三"_qs), contact(u"李四"_qs), contact(u" 張三 "_qs)}
        << QStringList{u"0,2:同名:"_qs};
    QTest::newRow("same mobile however written")
        << Rows{contact(u"张三"_qs, u"139-1234-5678"_qs), contact(u"张先生"_qs, u"+86 13912345678"_qs)}
        << QStringList{u"0,1:同手机:"_qs};
    // Contacts 1 and 2 share the mobile, 2 and 3 the name. Contacts 1 and 3 have nothing in common
    // directly and still end up together, with both reasons given.
    QTest::newRow("a chain of name and mobile makes one group, in list order")
        << Rows{contact(u"王五"_qs, u"13700000000"_qs), contact(u"张三"_qs, u"13912345678"_qs),
                contact(u"张先生"_qs, u"13912345678"_qs), contact(u"张先生"_qs)}
        << QStringList{u"1,2,3:同名、同手机:"_qs};
    QTest::newRow("a shared landline alone makes no group")
        << Rows{contact(u"张三"_qs, {}, u"010-65881234"_qs), contact(u"李四"_qs, {}, u"01065881234"_qs)}
        << QStringList{};
    // Contact 2 is no member of the group but counts in the hint: 0 and 2 write the same landline
    // in two ways, which makes 2 位客户.
    QTest::newRow("a shared landline is a hint beside a group")
        << Rows{contact(u"张三"_qs, {}, u"010-65881234"_qs), contact(u"张三"_qs),
                contact(u"李四"_qs, {}, u"(010)6588 1234"_qs)}
        << QStringList{u"0,1:同名:共用电话：01065881234（2 位客户）"_qs};
    QTest::newRow("empty names and short numbers are no key")
        << Rows{contact(QString(), u"110"_qs), contact(u"  "_qs, u"110"_qs)} << QStringList{};
    // Groups are ordered by their first member, so 0,3 comes before 1,2.
    QTest::newRow("two groups") << Rows{contact(u"甲"_qs), contact(u"乙"_qs), contact(u"乙"_qs),
                                        contact(u"甲"_qs)}
                                << QStringList{u"0,3:同名:"_qs, u"1,2:同名:"_qs};
}

void TestDuplicateGroups::groups() {
    QFETCH(Rows, rows);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(FindDuplicateGroups(rows)), expected);
}

QTEST_APPLESS_MAIN(TestDuplicateGroups)
#include "test_duplicate_groups.moc"

// Several desks on one shared book: what one desk changes reaches the others at once, nothing
// overwrites anything unseen, and a desk that loses the server goes on and comes back by itself.

#include "BookUnderTest.h"
#include "book/CustomerBook.h"
#include "book/ServerBookAdmin.h"
#include "support/OtherDeskRun.h"
#include "support/TestPostgres.h"
#include "telephony/CallerIndex.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ContactChange)

namespace {

const QDate kDay(2024, 3, 5);
// Every wait is bounded: a change arrives within a second, a lost server is noticed within a few
// checks, and one that is back again is found within the longest pause between tries.
constexpr int kArrives = 5000;
constexpr int kNoticed = 15000;
constexpr int kFoundAgain = 45000;

struct Desk {
    std::unique_ptr<CustomerBook> book;
    SharedBookLink* link = nullptr;
};

Desk openDesk(const ServerAddress& address, const QString& name, bool follow = true) {
    Desk desk{CustomerBook::openServer(address, kDay, name)};
    if (!desk.book->contacts().load().ok || !desk.book->reminders().load().ok)
        qFatal("desk %s cannot load", qPrintable(name));
    if (follow)
        desk.link = desk.book->follow();
    return desk;
}

QString company(ContactStore& store, const QString& name) {
    return store.listCell(store.firstNamed(name), kCompany);
}

} // namespace

class TestSeveralDesks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void changesReachTheOtherDesks();
    void aDeskInAnotherProcess();
    void nothingIsOverwrittenUnseen();
    void aLostServerIsFoundAgain();

private:
    ServerAddress freshBook();
};

void TestSeveralDesks::initTestCase() {
    qRegisterMetaType<ContactChange>();
    if (!TestPostgres::instance().running())
        QFAIL(qPrintable(TestPostgres::instance().error()));
}

ServerAddress TestSeveralDesks::freshBook() {
    const ServerAddress address = TestPostgres::instance().createDatabase();
    if (!ServerBookAdmin::init(address).ok)
        qFatal("book init failed");
    return address;
}

void TestSeveralDesks::changesReachTheOtherDesks() {
    const ServerAddress address = freshBook();
    Desk a = openDesk(address, u"desk-a"_qs);
    Desk b = openDesk(address, u"desk-b"_qs);
    QVERIFY(a.link && a.link->state() == SharedBookLink::State::Connected);
    ContactStore& atA = a.book->contacts();
    ContactStore& atB = b.book->contacts();
    CallerIndex callerAtA(atA);
    QSignalSpy seenAtA(&atA, &ContactStore::contactsChanged);
    QSignalSpy seenAtB(&atB, &ContactStore::contactsChanged);

    // Added at B: in A's list, and A's caller ID knows the number a moment later.
    const ContactId zhang = atB.add(contact(u"张三"_qs, u"甲"_qs, u"010-6588 1234"_qs)).id;
    QVERIFY(zhang != 0);
    // The windows hear of it once the store has it.
    QTRY_COMPARE_WITH_TIMEOUT(seenAtA.size(), 1, kArrives);
    QCOMPARE(atA.contacts(), QList<ContactId>{zhang});
    QCOMPARE(atA.listRow(zhang), atB.listRow(zhang));
    QCOMPARE(callerAtA.find(u"01065881234"_qs, u"0519"_qs).id, zhang);
    QVERIFY(!seenAtA.constLast().at(0).value<ContactChange>().ours);

    // Modified at A, deleted at B: each shows at the other.
    QVERIFY(atA.modify(zhang, atA.version(zhang), contact(u"张三"_qs, u"乙"_qs)).ok);
    QTRY_COMPARE_WITH_TIMEOUT(company(atB, u"张三"_qs), u"乙"_qs, kArrives);
    QCOMPARE(atB.version(zhang), atA.version(zhang));
    const ContactId li = atA.add(contact(u"李四"_qs)).id;
    QTRY_COMPARE_WITH_TIMEOUT(atB.contacts().size(), 2, kArrives);
    QVERIFY(atB.remove({zhang}).result.ok);
    QTRY_COMPARE_WITH_TIMEOUT(atA.contacts(), QList<ContactId>{li}, kArrives);
    QCOMPARE(callerAtA.find(u"01065881234"_qs, u"0519"_qs).id, 0);

    // Each desk heard of its own changes once, as its own.
    QTest::qWait(300);
    int ownAtA = 0;
    for (const QList<QVariant>& signal : seenAtA)
        ownAtA += signal.at(0).value<ContactChange>().ours ? 1 : 0;
    QCOMPARE(ownAtA, 2); // the modify and the add
    QCOMPARE(seenAtA.size(), 4); // and B's add and delete

    // Reminders and history: the other desk hears whose changed.
    QSignalSpy remindersAtA(&a.book->reminders(), &ReminderStore::remindersChanged);
    QSignalSpy historyAtA(&a.book->histories(), &HistoryStore::historyChanged);
    QVERIFY(b.book->reminders().add(u"李四"_qs, u"3月5日"_qs, u"生日"_qs).ok);
    QVERIFY(b.book->histories().addEntry(u"李四"_qs, u"24年03月05日-来电"_qs).ok);
    QTRY_VERIFY_WITH_TIMEOUT(!remindersAtA.isEmpty() && !historyAtA.isEmpty(), kArrives);
    QCOMPARE(remindersAtA.constFirst(), (QList<QVariant>{u"李四"_qs, false}));
    QCOMPARE(historyAtA.constFirst(), (QList<QVariant>{u"李四"_qs, false}));
    QCOMPARE(a.book->reminders().remindersOf(u"李四"_qs), QStringList{u"3月5日\t生日"_qs});
}

void TestSeveralDesks::aDeskInAnotherProcess() {
    const ServerAddress address = freshBook();
    Desk a = openDesk(address, u"desk-a"_qs);
    ContactStore& atA = a.book->contacts();
    QCOMPARE(runOtherDesk(address, {u"add"_qs, u"王五"_qs, u"星河公司"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(company(atA, u"王五"_qs), u"星河公司"_qs, kArrives);
    QCOMPARE(runOtherDesk(address, {u"set"_qs, u"王五"_qs, QString::number(kCellPhone), u"13800000000"_qs}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(atA.listCell(atA.firstNamed(u"王五"_qs), kCellPhone), u"13800000000"_qs, kArrives);
}

void TestSeveralDesks::nothingIsOverwrittenUnseen() {
    const ServerAddress address = freshBook();
    Desk a = openDesk(address, u"desk-a"_qs);
    Desk b = openDesk(address, u"desk-b"_qs);
    ContactStore& atA = a.book->contacts();
    ContactStore& atB = b.book->contacts();

    // The same name added at both desks before either heard of the other: both contacts stay.
    const ContactId fromA = atA.add(contact(u"赵六"_qs, u"甲"_qs)).id;
    const ContactId fromB = atB.add(contact(u"赵六"_qs, u"乙"_qs)).id;
    QVERIFY(fromA != 0 && fromB != 0 && fromA != fromB);
    QTRY_COMPARE_WITH_TIMEOUT(atA.contacts(), (QList<ContactId>{fromA, fromB}), kArrives);
    QTRY_COMPARE_WITH_TIMEOUT(atB.contacts(), (QList<ContactId>{fromA, fromB}), kArrives);

    // A save against a version another desk replaced is refused, whether or not this desk heard.
    const qint64 shown = atA.version(fromA);
    QVERIFY(atB.modify(fromA, atB.version(fromA), contact(u"赵六"_qs, u"丙"_qs)).ok);
    const StoreResult stale = atA.modify(fromA, shown, contact(u"赵六"_qs, u"丁"_qs));
    QVERIFY(!stale.ok && stale.conflict);
    atA.refresh(fromA);
    QCOMPARE(company(atA, u"赵六"_qs), u"丙"_qs);

    // Entries and reminders of one customer from two desks both survive.
    QVERIFY(a.book->histories().addEntry(u"赵六"_qs, u"一"_qs).ok);
    QVERIFY(b.book->histories().addEntry(u"赵六"_qs, u"二"_qs).ok);
    QVERIFY(a.book->histories().modifyEntry(u"赵六"_qs, 0, u"一"_qs, u"一改"_qs).ok);
    QVERIFY(b.book->histories().modifyEntry(u"赵六"_qs, 1, u"二"_qs, u"二改"_qs).ok);
    QCOMPARE(a.book->histories().historyOf(u"赵六"_qs).entries, (QStringList{u"一改"_qs, u"二改"_qs}));
    QVERIFY(!b.book->histories().modifyEntry(u"赵六"_qs, 0, u"一"_qs, u"覆盖"_qs).ok);
    QVERIFY(a.book->reminders().add(u"赵六"_qs, u"1月1日"_qs, u"甲"_qs).ok);
    QVERIFY(b.book->reminders().add(u"赵六"_qs, u"2月2日"_qs, u"乙"_qs).ok);
    QCOMPARE(a.book->reminders().remindersOf(u"赵六"_qs).size(), 2);
}

void TestSeveralDesks::aLostServerIsFoundAgain() {
    TestPostgres& server = TestPostgres::instance();
    const ServerAddress address = freshBook();
    Desk a = openDesk(address, u"desk-a"_qs);
    ContactStore& atA = a.book->contacts();
    CallerIndex callerAtA(atA);
    const ContactId zhang = atA.add(contact(u"张三"_qs, u"甲"_qs, u"010-6588 1234"_qs)).id;
    QSignalSpy states(a.link, &SharedBookLink::stateChanged);

    QVERIFY(server.stop());
    QTRY_COMPARE_WITH_TIMEOUT(a.link->state(), SharedBookLink::State::Away, kNoticed);
    QVERIFY(a.link->stateText().contains(address.display()));
    // Away: the list and caller ID go on from what was loaded; a save says it was not saved.
    QCOMPARE(atA.contacts(), QList<ContactId>{zhang});
    QCOMPARE(callerAtA.find(u"01065881234"_qs, u"0519"_qs).id, zhang);
    const StoreResult away = atA.modify(zhang, atA.version(zhang), contact(u"张三"_qs, u"乙"_qs));
    QVERIFY(!away.ok && !away.conflict && away.error.contains(address.display()));
    QVERIFY(!atA.holdsFailedWrites());

    QVERIFY(server.start());
    // A change made by another desk before this one is back is caught up with when it is.
    Desk b = openDesk(address, u"desk-b"_qs, false);
    QVERIFY(b.book->contacts().add(contact(u"李四"_qs)).result.ok);
    QTRY_COMPARE_WITH_TIMEOUT(a.link->state(), SharedBookLink::State::Connected, kFoundAgain);
    QTRY_COMPARE_WITH_TIMEOUT(atA.contacts().size(), 2, kArrives);
    QCOMPARE(states.size(), 2); // away once, back once
    const StoreResult back = atA.modify(zhang, atA.version(zhang), contact(u"张三"_qs, u"乙"_qs));
    QVERIFY2(back.ok, qPrintable(back.error));
}

QTEST_GUILESS_MAIN(TestSeveralDesks)
#include "test_several_desks.moc"

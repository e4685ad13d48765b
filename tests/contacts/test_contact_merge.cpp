/*
 * Runs ContactMerge against a real CustomerBook in a temporary folder and checks what the contact,
 * history and reminder stores hold afterwards. The tests add contacts through the helpers, file
 * history or reminders by name, then merge by contact id. Contacts have ids while history and
 * reminders are looked up by name, so the cases turn on which names are still in use after the
 * merge. Qt Test calls init() before and cleanup() after each test function, so no data passes
 * from one test to the next.
 */
#include "book/CustomerBook.h"
#include "contacts/ContactMerge.h"
#include "core/DataDir.h"
#include "store/HistoryStore.h"
#include "store/ReminderStore.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

ContactRecord record(const QString& name, const QString& mobile = {}, const QString& company = {}) {
    ContactRecord r;
    r[kName] = name;
    r[kCellPhone] = mobile;
    r[kCompany] = company;
    return r;
}

} // namespace

// Merging contacts into the one kept: the kept name's history and reminders stay, other names'
// follow them, and nothing the kept contact holds is removed with the merged-away records.
class TestContactMerge : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void threeRecordsTwoNames();
    void aNameStillCarriedKeepsItsHistory();
    void remindersSharedByLongNamesAreNotDoubled();

private:
    ContactId add(const ContactRecord& r) { return book_->contacts().add(r).id; }
    // Returns void because a failing QVERIFY leaves the function with a bare return.
    void history(const QString& name, const QStringList& entries) {
        for (const QString& e : entries)
            QVERIFY(book_->histories().addEntry(name, e).ok);
    }
    QStringList historyOf(const QString& name) { return book_->histories().historyOf(name).entries; }

    // Declared before book_ so that, even without cleanup(), members are destroyed in reverse
    // order and the book goes before its folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CustomerBook> book_;
};

void TestContactMerge::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    const DataDir data(dir_->path());
    // ensureFolders() yields a value that tests false on success, hence the negation.
    QVERIFY(!data.ensureFolders());
    book_ = CustomerBook::openDataFolder(data);
    QVERIFY(book_->contacts().load().ok);
    QVERIFY(book_->reminders().load().ok);
}

void TestContactMerge::cleanup() {
    // The book goes first because deleting the QTemporaryDir removes the folder it was opened on.
    book_.reset();
    dir_.reset();
}

void TestContactMerge::threeRecordsTwoNames() {
    ContactStore& contacts = book_->contacts();
    const ContactId other = add(record(u"王五"_qs));
    const ContactId kept = add(record(u"张三"_qs, {}, u"甲公司"_qs));
    const ContactId sameName = add(record(u"张三"_qs, u"13912345678"_qs));
    const ContactId otherName = add(record(u"张先生"_qs, u"139-1234-5678"_qs, u"乙公司"_qs));
    // The four dates run 2 Jan 2026, 1 Jan 2026, 31 Dec 2025, 1 Mar 2026 once joined, so sorting
    // in either direction would change the expected list.
    history(u"张三"_qs, {u"26年01月02日-二"_qs, u"26年01月01日-一"_qs});
    history(u"张先生"_qs, {u"25年12月31日-三"_qs, u"26年03月01日-四"_qs});
    QVERIFY(book_->reminders().add(u"张三"_qs, u"05-01"_qs, u"生日"_qs).ok);
    QVERIFY(book_->reminders().add(u"张先生"_qs, u"10-01"_qs, u"签约"_qs).ok);

    // The chosen name differs from the kept contact's on purpose: company and phone must be taken
    // over, the name must not.
    ContactRecord chosen = record(u"张先生"_qs, u"13912345678"_qs, u"乙公司"_qs);
    const StoreResult merged = ContactMerge(contacts, book_->histories(), book_->reminders())
                                   .merge(kept, contacts.version(kept), chosen, {sameName, otherName});
    QVERIFY2(merged.ok, qPrintable(merged.error));

    // Both merged ids are gone, and the unrelated contact added first still comes first.
    QCOMPARE(contacts.contacts(), (QList<ContactId>{other, kept}));
    // The kept contact holds the chosen fields under its own name.
    QCOMPARE(contacts.listCell(kept, kName), u"张三"_qs);
    QCOMPARE(contacts.listCell(kept, kCompany), u"乙公司"_qs);
    QCOMPARE(contacts.listCell(kept, kCellPhone), u"13912345678"_qs);
    // Entries appended in file order, never sorted; the other name's file is gone.
    QCOMPARE(historyOf(u"张三"_qs), (QStringList{u"26年01月02日-二"_qs, u"26年01月01日-一"_qs,
                                                 u"25年12月31日-三"_qs, u"26年03月01日-四"_qs}));
    QCOMPARE(historyOf(u"张先生"_qs), QStringList{});
    QCOMPARE(book_->reminders().remindersOf(u"张三"_qs), (QStringList{u"05-01\t生日"_qs, u"10-01\t签约"_qs}));
    QCOMPARE(book_->reminders().remindersOf(u"张先生"_qs), QStringList{});
}

void TestContactMerge::aNameStillCarriedKeepsItsHistory() {
    ContactStore& contacts = book_->contacts();
    const ContactId kept = add(record(u"张三"_qs));
    const ContactId merged = add(record(u"李四"_qs));
    // This third contact keeps the name in use, so the merge has to copy the history and reminder
    // instead of moving them.
    add(record(u"李四"_qs)); // another customer of that name, not merged
    history(u"李四"_qs, {u"26年01月01日-a"_qs});
    QVERIFY(book_->reminders().add(u"李四"_qs, u"01-01"_qs, u"x"_qs).ok);
    // Passing the kept contact's own fields leaves them as they are, so the test isolates what
    // happens to the name-based data.
    QVERIFY(ContactMerge(contacts, book_->histories(), book_->reminders())
                .merge(kept, contacts.version(kept), contacts.fields(kept), {merged})
                .ok);
    QCOMPARE(historyOf(u"张三"_qs), QStringList{u"26年01月01日-a"_qs});
    QCOMPARE(historyOf(u"李四"_qs), QStringList{u"26年01月01日-a"_qs});
    QCOMPARE(book_->reminders().remindersOf(u"李四"_qs), QStringList{u"01-01\tx"_qs});
}

void TestContactMerge::remindersSharedByLongNamesAreNotDoubled() {
    // Reminders are filed under the first five Chinese characters of a name: these two share them.
    ContactStore& contacts = book_->contacts();
    // Both names have six characters and differ in the sixth alone, so the first five, 欧阳长名字, are
    // the same.
    const ContactId kept = add(record(u"欧阳长名字甲"_qs));
    const ContactId merged = add(record(u"欧阳长名字乙"_qs));
    QVERIFY(book_->reminders().add(u"欧阳长名字甲"_qs, u"01-01"_qs, u"x"_qs).ok);
    // Confirms the sharing before the merge: the reminder was added under the other name.
    QCOMPARE(book_->reminders().remindersOf(u"欧阳长名字乙"_qs), QStringList{u"01-01\tx"_qs});
    QVERIFY(ContactMerge(contacts, book_->histories(), book_->reminders())
                .merge(kept, contacts.version(kept), contacts.fields(kept), {merged})
                .ok);
    // Exactly one line must remain: appending the merged name's reminders would give two, and
    // removing them as left over would give none.
    QCOMPARE(book_->reminders().remindersOf(u"欧阳长名字甲"_qs), QStringList{u"01-01\tx"_qs});
}

QTEST_GUILESS_MAIN(TestContactMerge)
#include "test_contact_merge.moc"

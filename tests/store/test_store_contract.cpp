// What every implementation of the customer book promises: the same cases run against each.

#include "BookUnderTest.h"
#include "support/TestData.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs one set of cases against each implementation that booksUnderTest() lists. A test's _data
// slot calls books(), which adds one row per implementation; the test body then starts with
// open(), which creates an empty book in a fresh temporary folder and passes on to reopen() to
// open and load it. The tests work through the stores that book hands out: contacts, histories,
// reminders and calls. Calling reopen() again puts a new book object over the same folder, so
// whatever is read back afterwards comes from storage and not from the earlier object's memory.
Q_DECLARE_METATYPE(ContactChange)

namespace {

// The day reopen() opens each book under. The expected texts 24年03月05日 and 03月05日 below are
// written out from it, so a change here has to be carried into those strings too.
const QDate kDay(2024, 3, 5);

// Follows the order of contacts(), so a comparison with the result checks order as well as
// content, and a name held by two contacts appears twice.
QStringList names(ContactStore& store) {
    QStringList out;
    for (const ContactId id : store.contacts())
        out.append(store.listRow(id).value(kName));
    return out;
}

} // namespace

class TestStoreContract : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void contactsAddListModifyDelete_data() { books(); }
    void contactsAddListModifyDelete();
    void sameNameContacts_data() { books(); }
    void sameNameContacts();
    void versionsRefuseAStaleModify_data() { books(); }
    void versionsRefuseAStaleModify();
    void changeNotifications_data() { books(); }
    void changeNotifications();
    void importBatchStopsWhenFull_data() { books(); }
    void importBatchStopsWhenFull();
    void historyEntriesOneAtATime_data() { books(); }
    void historyEntriesOneAtATime();
    void remindersByCustomerAndDay_data() { books(); }
    void remindersByCustomerAndDay();
    void callsAppendedAndReadBack_data() { books(); }
    void callsAppendedAndReadBack();
    void restartInTheMiddle_data() { books(); }
    void restartInTheMiddle();

private:
    // This and the two functions below stand outside the slots section because Qt Test would run a
    // private slot as a test of its own.
    void books();
    // The book of the current row, created empty and loaded.
    CustomerBook& open();
    // Destroys the current book first, so references taken from it or from its stores must not be
    // used after the call.
    CustomerBook& reopen();

    // Declared before book_: members are destroyed in reverse order, so the book still goes before
    // its folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CustomerBook> book_;
};

void TestStoreContract::books() {
    QTest::addColumn<int>("implementation");
    const QList<BookUnderTest> all = booksUnderTest();
    // The row carries only an index. open() and reopen() look it up in a new call of
    // booksUnderTest(), so that list must come back in the same order each time.
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all[i].name)) << i;
}

void TestStoreContract::init() {
    // QSignalSpy can record a signal's argument only if its type is known to the meta-type system.
    // Registering it again for each row does no harm.
    qRegisterMetaType<ContactChange>();
    dir_ = std::make_unique<QTemporaryDir>();
}

void TestStoreContract::cleanup() {
    // The book works on files inside the folder, so it is closed before the folder is deleted.
    book_.reset();
    dir_.reset();
}

CustomerBook& TestStoreContract::open() {
    QFETCH(int, implementation);
    const BookUnderTest under = booksUnderTest().at(implementation);
    // QVERIFY cannot be used here, since it returns without a value on failure and this function
    // returns a reference. qFatal ends the whole run instead.
    if (!under.create(dir_->path()))
        qFatal("cannot create the book");
    return reopen();
}

CustomerBook& TestStoreContract::reopen() {
    QFETCH(int, implementation);
    // Without this the assignment below would open the new book while the old one still held the
    // folder, because the right-hand side is evaluated before the old object is released.
    book_.reset();
    book_ = booksUnderTest().at(implementation).open(dir_->path(), kDay);
    const ContactStore::LoadResult contacts = book_->contacts().load();
    if (!contacts.ok)
        qFatal("contacts did not load: %s", qPrintable(contacts.error));
    const ReminderStore::LoadResult reminders = book_->reminders().load();
    if (!reminders.ok)
        qFatal("reminders did not load: %s", qPrintable(reminders.error));
    return *book_;
}

void TestStoreContract::contactsAddListModifyDelete() {
    ContactStore& store = open().contacts();
    QVERIFY(store.contacts().isEmpty());
    // Measured before the first add, so the case does not depend on how many contacts an
    // implementation can hold.
    const int room = store.room();
    const ContactStore::Added a = store.add(contact(u"张三"_qs, u"星河公司"_qs, u"01065881234"_qs));
    const ContactStore::Added b = store.add(contact(u"李四"_qs));
    QVERIFY(a.result.ok && b.result.ok);
    QVERIFY(a.id != 0 && b.id != 0 && a.id != b.id);
    QCOMPARE(store.room(), room - 2);
    QCOMPARE(store.contacts(), (QList<ContactId>{a.id, b.id}));
    // A row has twelve cells. Only name (0), company (1) and phone (8) were given, and the others
    // must come back as empty strings.
    QCOMPARE(store.listRow(a.id),
             (QStringList{u"张三"_qs, u"星河公司"_qs, {}, {}, {}, {}, {}, {}, u"01065881234"_qs, {}, {}, {}}));
    // Fields are held blank-padded; the list shows them without the padding.
    QVERIFY(store.fields(a.id)[kCompany].startsWith(u"星河公司"_qs));
    QCOMPARE(store.fields(a.id)[kCompany].trimmed(), u"星河公司"_qs);
    // One cell for each contact in the order of contacts(); 李四 has no phone but still takes up a
    // cell.
    QCOMPARE(store.listColumn(kPhone), (QStringList{u"01065881234"_qs, QString()}));

    // A modification changes every field but the name, which keys history and reminders.
    ContactRecord changed = contact(u"王五"_qs, u"海天贸易"_qs);
    // This record has a cell phone but no phone number, which the check on kPhone below relies on.
    changed[kCellPhone] = u"13812345678"_qs;
    QVERIFY(store.modify(a.id, store.version(a.id), changed).ok);
    QCOMPARE(store.listRow(a.id).mid(0, 2), (QStringList{u"张三"_qs, u"海天贸易"_qs}));
    QCOMPARE(store.listRow(a.id).value(kCellPhone), u"13812345678"_qs);
    // The old number 01065881234 is gone: modify() replaces the fields with those of the record
    // and does not merge the two.
    QCOMPARE(store.listRow(a.id).value(kPhone), QString());

    const ContactStore::Removed removed = store.remove({a.id});
    QVERIFY(removed.result.ok);
    QCOMPARE(removed.namesGone, QStringList{u"张三"_qs});
    QCOMPARE(removed.remainingNames, QSet<QString>{u"李四"_qs});
    QCOMPARE(store.contacts(), QList<ContactId>{b.id});
    // 0 stands for "no such contact", which is why an id handed out by add() must never be 0.
    QCOMPARE(store.firstNamed(u"张三"_qs), 0);
}

void TestStoreContract::sameNameContacts() {
    ContactStore& store = open().contacts();
    const ContactId first = store.add(contact(u"张三"_qs, u"甲"_qs)).id;
    const ContactId other = store.add(contact(u"李四"_qs)).id;
    const ContactId second = store.add(contact(u"张三"_qs, u"乙"_qs)).id;
    QVERIFY(first && other && second && first != second);
    // Every "that name" rule means the first contact of the name.
    QCOMPARE(store.firstNamed(u"张三"_qs), first);
    QCOMPARE(store.firstNamed(u"赵六"_qs), 0);
    // The name goes (with its history and reminders) only with its last contact.
    ContactStore::Removed removed = store.remove({first});
    // The second 张三 still carries the name, so a caller acting on namesGone would leave the shared
    // history and reminders alone.
    QVERIFY(removed.namesGone.isEmpty());
    QVERIFY(removed.remainingNames.contains(u"张三"_qs));
    QCOMPARE(store.firstNamed(u"张三"_qs), second);
    removed = store.remove({second, other});
    // The names follow the ids as passed to remove(). In the book 李四 stood before the second 张三,
    // so book order would give the reverse.
    QCOMPARE(removed.namesGone, (QStringList{u"张三"_qs, u"李四"_qs}));
    QVERIFY(removed.remainingNames.isEmpty());
}

void TestStoreContract::versionsRefuseAStaleModify() {
    ContactStore& store = open().contacts();
    const ContactId id = store.add(contact(u"张三"_qs, u"甲"_qs)).id;
    const qint64 shown = store.version(id);
    QVERIFY(store.modify(id, shown, contact(u"张三"_qs, u"乙"_qs)).ok);
    // A successful modification must move the version on, otherwise the next save with the old
    // number could not be told from a current one.
    QVERIFY(store.version(id) != shown);
    // Saved over a version that is no longer the contact's: nothing changes.
    const StoreResult stale = store.modify(id, shown, contact(u"张三"_qs, u"丙"_qs));
    QVERIFY(!stale.ok);
    QVERIFY(stale.conflict);
    QVERIFY(!stale.error.isEmpty());
    QCOMPARE(store.listRow(id).value(kCompany), u"乙"_qs);
    // A contact deleted since it was shown is not brought back.
    const qint64 beforeDelete = store.version(id);
    // The version was read just before this, so only the deletion can cause the conflict that
    // follows.
    store.remove({id});
    const StoreResult gone = store.modify(id, beforeDelete, contact(u"张三"_qs, u"丁"_qs));
    QVERIFY(gone.conflict);
    QVERIFY(store.contacts().isEmpty());
}

void TestStoreContract::changeNotifications() {
    ContactStore& store = open().contacts();
    // Attached after open(), so signals sent while loading are not counted.
    QSignalSpy spy(&store, &ContactStore::contactsChanged);
    // Takes the signal out of the spy. The isEmpty() check at the end therefore shows that no
    // change sent a signal beyond the one taken for it.
    const auto last = [&spy] { return spy.takeLast().at(0).value<ContactChange>(); };
    const ContactId a = store.add(contact(u"张三"_qs)).id;
    ContactChange change = last();
    QCOMPARE(change.added, QList<ContactId>{a});
    QVERIFY(change.ours);
    QVERIFY(store.modify(a, store.version(a), contact(u"张三"_qs, u"甲"_qs)).ok);
    change = last();
    QCOMPARE(change.modified, QList<ContactId>{a});
    QVERIFY(change.added.isEmpty() && change.removed.isEmpty());
    // Two contacts, but a single signal that carries both ids in the order of the import.
    const ContactStore::Imported imported = store.importBatch({contact(u"李四"_qs), contact(u"王五"_qs)});
    QCOMPARE(last().added, imported.ids);
    store.remove({a});
    change = last();
    QCOMPARE(change.removed, QList<ContactId>{a});
    QVERIFY(change.ours);
    QVERIFY(spy.isEmpty());
}

void TestStoreContract::importBatchStopsWhenFull() {
    ContactStore& store = open().contacts();
    const ContactStore::Imported imported = store.importBatch({contact(u"甲"_qs), contact(u"乙"_qs), contact(u"甲"_qs)});
    QVERIFY(imported.result.ok);
    QCOMPARE(imported.ids.size(), 3);
    // The ids come back in the order of the input, and the repeated 甲 gets a contact of its own
    // instead of being merged or skipped.
    QCOMPARE(store.contacts(), imported.ids);
    QCOMPARE(names(store), (QStringList{u"甲"_qs, u"乙"_qs, u"甲"_qs}));
    QCOMPARE(store.firstNamed(u"甲"_qs), imported.ids.first());
    // capacity() counts all places and room() the free ones, so three contacts must account for a
    // gap of at least three.
    QVERIFY(store.capacity() >= store.room() + 3);
}

void TestStoreContract::historyEntriesOneAtATime() {
    HistoryStore& history = open().histories();
    QVERIFY(history.historyOf(u"张三"_qs).entries.isEmpty());
    // The blanks around the text are dropped and the year is cut to two digits: 2024-03-05 with "
    // 来访 " becomes 24年03月05日-来访.
    const QString first = HistoryStore::makeEntry(kDay, u"  来访 "_qs);
    QCOMPARE(first, u"24年03月05日-来访"_qs);
    QVERIFY(history.addEntry(u"张三"_qs, first).ok);
    QVERIFY(history.addEntry(u"张三"_qs, u"24年03月06日-回访"_qs).ok);
    QVERIFY(history.addEntry(u"李四"_qs, u"24年03月06日-报价"_qs).ok);
    // Contacts that share a name share a history; blanks around the name do not count.
    QCOMPARE(history.historyOf(u" 张三 "_qs).entries, (QStringList{first, u"24年03月06日-回访"_qs}));

    // An entry is addressed by its position, counted from 0, together with the text the caller
    // last saw there; both have to agree before it is changed.
    QVERIFY(history.modifyEntry(u"张三"_qs, 1, u"24年03月06日-回访"_qs, u"24年03月06日-电话"_qs).ok);
    // An entry that no longer reads as shown is left alone: another change came first.
    const StoreResult stale = history.modifyEntry(u"张三"_qs, 1, u"24年03月06日-回访"_qs, u"x"_qs);
    QVERIFY(stale.conflict);
    // Position 0 exists but holds the first entry, not 其他, so nothing is deleted.
    QVERIFY(history.deleteEntry(u"张三"_qs, 0, u"其他"_qs).conflict);
    QCOMPARE(history.historyOf(u"张三"_qs).entries, (QStringList{first, u"24年03月06日-电话"_qs}));
    QVERIFY(history.deleteEntry(u"张三"_qs, 0, first).ok);
    QCOMPARE(history.historyOf(u"张三"_qs).entries, QStringList{u"24年03月06日-电话"_qs});

    QVERIFY(history.removeCustomer(u"张三"_qs).ok);
    QVERIFY(history.historyOf(u"张三"_qs).entries.isEmpty());
    QCOMPARE(history.historyOf(u"李四"_qs).entries.size(), 1);
}

void TestStoreContract::remindersByCustomerAndDay() {
    ReminderStore& reminders = open().reminders();
    QVERIFY(!reminders.isFull());
    // The day holds a month and a day but no year, so dueOn(kDay) can match it on 03月05日 alone.
    QVERIFY(reminders.add(u"张三"_qs, u"03月05日"_qs, u"生日"_qs).ok);
    QVERIFY(reminders.add(u"张三"_qs, u"12月01日"_qs, u"合同"_qs).ok);
    QVERIFY(reminders.add(u"李四"_qs, u"03月05日"_qs, u"开业"_qs).ok);
    // A name longer than the reminder's name field is filed under the cut name, which every
    // customer cut to it shares.
    QVERIFY(reminders.add(u"欧阳长名字客户"_qs, u"01月01日"_qs, u"新年"_qs).ok);
    QCOMPARE(reminders.remindersOf(u"张三"_qs), (QStringList{u"03月05日\t生日"_qs, u"12月01日\t合同"_qs}));
    // The seven characters of 欧阳长名字客户 are cut to the first five, and those five are the key the
    // reminder is found under.
    QCOMPARE(reminders.remindersOf(u"欧阳长名字"_qs), QStringList{u"01月01日\t新年"_qs});
    const QStringList due = reminders.dueOn(kDay);
    QCOMPARE(due.size(), 2);
    QVERIFY(due[0].startsWith(u"张三"_qs) && due[1].startsWith(u"李四"_qs));

    QVERIFY(reminders.removeOn(u"张三"_qs, u"03月05日"_qs).ok);
    QCOMPARE(reminders.remindersOf(u"张三"_qs), QStringList{u"12月01日\t合同"_qs});
    // Kept while a remaining customer has its reminders filed under the same name.
    QVERIFY(reminders.removeCustomer(u"欧阳长名字客户"_qs, {u"欧阳长名字先生"_qs}).ok);
    // 欧阳长名字先生 is cut to the same five characters, so deleting these reminders would have taken
    // them from a customer who remains.
    QCOMPARE(reminders.remindersOf(u"欧阳长名字"_qs).size(), 1);
    QVERIFY(reminders.removeCustomer(u"李四"_qs).ok);
    QVERIFY(reminders.remindersOf(u"李四"_qs).isEmpty());
    // Both reminders for this day are gone by now: that of 张三 through removeOn(), that of 李四
    // through removeCustomer().
    QCOMPARE(reminders.dueOn(kDay), QStringList{});
}

void TestStoreContract::callsAppendedAndReadBack() {
    CallLogStore& calls = open().calls();
    // open() and append() return an error text, so an empty string means success.
    QVERIFY(calls.open().isEmpty());
    QVERIFY(calls.isOpen());
    QVERIFY(calls.append(u"L-13800138000 9:00:01"_qs).isEmpty());
    QVERIFY(calls.append(u"B-0105551234 9:10:00 张三"_qs).isEmpty());
    calls.close();
    // From here on the reference calls is dead, as its book was destroyed by reopen(). The entries
    // are read without opening the new book's log for writing.
    QCOMPARE(reopen().calls().todaysCalls().entries,
             (QStringList{u"L-13800138000 9:00:01"_qs, u"B-0105551234 9:10:00 张三"_qs}));
    // A run started the next day logs under that day; every day's calls read back in order.
    QFETCH(int, implementation);
    // A second book over the same folder while book_ is still alive, so an implementation has to
    // allow both at once.
    std::unique_ptr<CustomerBook> nextDay = booksUnderTest().at(implementation).open(dir_->path(), kDay.addDays(1));
    QVERIFY(nextDay->calls().open().isEmpty());
    QVERIFY(nextDay->calls().append(u"L-02150501234 0:05:00"_qs).isEmpty());
    // Read while the log is still open for appending, so the call just added must already be
    // visible to a reader.
    const CallLogStore::History history = nextDay->calls().everyCall();
    QVERIFY2(history.ok, qPrintable(history.error));
    QStringList read;
    for (const CallLogStore::LoggedCall& call : history.calls)
        read.append(call.day.toString(Qt::ISODate) + u' ' + call.entry);
    QCOMPARE(read, (QStringList{u"2024-03-05 L-13800138000 9:00:01"_qs, u"2024-03-05 B-0105551234 9:10:00 张三"_qs,
                                u"2024-03-06 L-02150501234 0:05:00"_qs}));
}

void TestStoreContract::restartInTheMiddle() {
    CustomerBook& book = open();
    const ContactId zhang = book.contacts().add(contact(u"张三"_qs, u"甲"_qs)).id;
    const ContactId li = book.contacts().add(contact(u"李四"_qs)).id;
    book.contacts().add(contact(u"王五"_qs));
    QVERIFY(book.contacts().modify(zhang, book.contacts().version(zhang), contact(u"张三"_qs, u"乙"_qs)).ok);
    QVERIFY(book.contacts().remove({li}).result.ok);
    QVERIFY(book.histories().addEntry(u"张三"_qs, u"24年03月05日-来访"_qs).ok);
    QVERIFY(book.reminders().add(u"张三"_qs, u"03月05日"_qs, u"生日"_qs).ok);
    // No orderly end: what each change reported as done is kept.
    CustomerBook& again = reopen();
    QCOMPARE(names(again.contacts()), (QStringList{u"张三"_qs, u"王五"_qs}));
    // Looked up by name instead of through zhang, so the case does not demand that ids stay the
    // same across a restart.
    const ContactId first = again.contacts().firstNamed(u"张三"_qs);
    QCOMPARE(again.contacts().listRow(first).value(kCompany), u"乙"_qs);
    QCOMPARE(again.histories().historyOf(u"张三"_qs).entries, QStringList{u"24年03月05日-来访"_qs});
    QCOMPARE(again.reminders().remindersOf(u"张三"_qs), QStringList{u"03月05日\t生日"_qs});
    // And after an orderly end the same.
    QVERIFY(again.contacts().saveAtExit().ok);
    QCOMPARE(names(reopen().contacts()), (QStringList{u"张三"_qs, u"王五"_qs}));
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStoreContract)
#include "test_store_contract.moc"

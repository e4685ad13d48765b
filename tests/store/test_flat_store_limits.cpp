// The data folder's own limits and failures, beside the contract every book keeps: 5000 contacts
// a run, and a contact file that cannot be written (a full disk: test_full_disk).

#include "book/CustomerBook.h"
#include "core/DataDir.h"
#include "flatstore/ContactBook.h"
#include "support/TestData.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A book in a fresh data folder, its contacts loaded.
std::unique_ptr<CustomerBook> openEmpty(const DataDir& data) {
    if (data.ensureFolders())
        return nullptr;
    std::unique_ptr<CustomerBook> book = CustomerBook::openDataFolder(data);
    return book->contacts().load().ok ? std::move(book) : nullptr;
}

} // namespace

class TestFlatStoreLimits : public QObject {
    Q_OBJECT
private slots:
    void fiveThousandContactsARun();
    void unwritableContactFileKeepsTheChange();
};

void TestFlatStoreLimits::fiveThousandContactsARun() {
    QTemporaryDir dir;
    const DataDir data(dir.path());
    const std::unique_ptr<CustomerBook> book = openEmpty(data);
    QVERIFY(book);
    ContactStore& store = book->contacts();
    QCOMPARE(store.capacity(), 5000);
    QList<ContactRecord> batch(5001);
    for (int i = 0; i < batch.size(); ++i)
        batch[i][kName] = QStringLiteral("客户%1").arg(i);
    const ContactStore::Imported imported = store.importBatch(batch);
    QVERIFY(imported.result.ok);
    QCOMPARE(imported.ids.size(), 5000);
    QCOMPARE(store.room(), 0);
    const ContactStore::Added refused = store.add(batch.last());
    QCOMPARE(refused.id, 0);
    QCOMPARE(refused.result.error, ContactBook::tableFullMessage());
    // A deleted contact's slot is freed by the next start only.
    store.remove({imported.ids.first()});
    QCOMPARE(store.add(batch.last()).id, 0);
    const std::unique_ptr<CustomerBook> next = CustomerBook::openDataFolder(data);
    QVERIFY(next->contacts().load().ok);
    QCOMPARE(next->contacts().room(), 1);
}

void TestFlatStoreLimits::unwritableContactFileKeepsTheChange() {
    QTemporaryDir dir;
    const DataDir data(dir.path());
    const std::unique_ptr<CustomerBook> book = openEmpty(data);
    QVERIFY(book);
    ContactStore& store = book->contacts();
    ContactRecord zhang;
    zhang[kName] = u"张三"_qs;
    QVERIFY(store.add(zhang).result.ok);
    // Something that is not a file now stands where the contact file was.
    QVERIFY(QFile::remove(data.personFile()));
    QVERIFY(QDir().mkdir(data.personFile()));
    ContactRecord li;
    li[kName] = u"李四"_qs;
    const ContactStore::Added added = store.add(li);
    QVERIFY(added.id != 0); // kept in the program
    QVERIFY(!added.result.ok);
    QVERIFY2(added.result.error.contains(QDir::toNativeSeparators(data.personFile())), qPrintable(added.result.error));
    QCOMPARE(store.contacts().size(), 2);
    // The end of the run tries again; what it cannot write is handed over whole.
    QVERIFY(!store.saveAtExit().ok);
    const std::optional<ContactStore::Unsaved> unsaved = store.unsaved();
    QVERIFY(unsaved);
    QCOMPARE(unsaved->name, data.personFile());
    QCOMPARE(unsaved->bytes, TestData::contactRecord({u"张三"_qs}) + TestData::contactRecord({u"李四"_qs}));
}

QTEST_GUILESS_MAIN(TestFlatStoreLimits)
#include "test_flat_store_limits.moc"

#include "flatstore/ContactBook.h"
#include "contacts/FindContacts.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A book of 500 contacts (the size the program is made for) in a folder on the disk the program
// runs from: every write below is synced, and a tmpfs would make syncing free.
struct BookOnDisk {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-book-XXXXXX")};
    ContactBook book{dir.filePath(QStringLiteral("Person.txt"))};

    BookOnDisk() {
        for (int i = 0; i < 500; ++i)
            book.AppendContactRow(contact(i));
        book.RewriteContacts();
    }
    static ContactRecord contact(int i) {
        ContactRecord r;
        r[kName] = QStringLiteral("客户%1").arg(i);
        r[kCompany] = QStringLiteral("北京第%1贸易有限公司").arg(i % 97);
        r[kPhone] = QStringLiteral("010-6%1").arg(1000000 + i);
        return r;
    }
};

} // namespace

// Saving a new contact: its record appended and synced.
static void BM_AddContactSynced(benchmark::State& state) {
    BookOnDisk disk;
    int i = 500;
    for (auto _ : state) {
        disk.book.AppendContactRow(BookOnDisk::contact(i++));
        if (!disk.book.WriteRow(disk.book.table().count()).ok)
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_AddContactSynced)->Unit(benchmark::kMillisecond)->Iterations(300);

// Saving a modified contact: its record rewritten in place and synced.
static void BM_ModifyContactSynced(benchmark::State& state) {
    BookOnDisk disk;
    int i = 0;
    for (auto _ : state) {
        const int row = 1 + i % 500;
        disk.book.table().setField(row, kCompany, QStringLiteral("改后公司%1").arg(i++));
        if (!disk.book.WriteRow(row).ok)
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_ModifyContactSynced)->Unit(benchmark::kMillisecond);

// Deleting a contact: the whole file of 500 contacts rewritten, synced and renamed over the old
// one, and the folder synced.
static void BM_DeleteContactRewrite(benchmark::State& state) {
    BookOnDisk disk;
    int i = 500;
    for (auto _ : state) {
        state.PauseTiming();
        disk.book.AppendContactRow(BookOnDisk::contact(i++));
        state.ResumeTiming();
        disk.book.table().MarkContactDeleted(disk.book.table().count());
        if (!disk.book.RewriteContacts().ok)
            state.SkipWithError("rewrite failed");
    }
}
BENCHMARK(BM_DeleteContactRewrite)->Unit(benchmark::kMillisecond)->Iterations(300);

// FindContacts over a full contact list (5000 rows) with two active criteria, the largest list
// the program can hold.
static void BM_FindContacts5000TwoCriteria(benchmark::State& state) {
    QList<QStringList> rows;
    rows.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        rows.append(QStringList{QStringLiteral("客户%1").arg(i),
                                QStringLiteral("北京第%1贸易有限公司").arg(i % 97), QStringLiteral("销售部"),
                                QStringLiteral("经理"), QStringLiteral("北京市海淀区中关村大街%1号").arg(i),
                                QStringLiteral("www.example%1.com.cn").arg(i),
                                QStringLiteral("user%1@example.com").arg(i), QStringLiteral("100080"),
                                QStringLiteral("010-6%1").arg(1000000 + i),
                                QStringLiteral("139%1").arg(10000000 + i),
                                QStringLiteral("010-8%1").arg(1000000 + i), QString()});
    }
    QStringList criteria(12);
    criteria[1] = QStringLiteral(" 贸易 "); // matches every row: the second criterion is always looked at
    criteria[8] = QStringLiteral("10012");  // matches a handful
    for (auto _ : state) {
        ContactSearchResult found = FindContacts(criteria, rows);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindContacts5000TwoCriteria)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

#include "flatstore/ContactBook.h"
#include "contacts/FindContacts.h"
#include "search/DuplicateGroups.h"
#include "search/SearchKey.h"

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

namespace {

// A full contact list (5000 rows, the most the program holds) with Chinese names, companies and
// addresses, numbers written in several ways, and a few customers entered twice.
QList<QStringList> fullList() {
    static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤单解");
    static const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红文斌宇浩凯健俊帆鹏晨");
    QList<QStringList> rows;
    rows.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        const int n = i % 4900; // the last hundred repeat earlier customers
        QString name = surnames[n % surnames.size()];
        name += given[(n / 7) % given.size()];
        if (n % 3 != 0)
            name += given[(n / 13) % given.size()];
        rows.append(QStringList{name, QStringLiteral("北京第%1贸易有限公司").arg(i % 97), QStringLiteral("销售部"),
                                QStringLiteral("经理"), QStringLiteral("北京市海淀区中关村大街%1号").arg(i),
                                QStringLiteral("www.example%1.com.cn").arg(i),
                                QStringLiteral("user%1@example.com").arg(i), QStringLiteral("100080"),
                                QStringLiteral("010-6%1").arg(1000000 + i % 2500),
                                i % 2 ? QStringLiteral("139 %1").arg(10000000 + n) : QStringLiteral("+86139%1").arg(10000000 + n),
                                QStringLiteral("010-8%1").arg(1000000 + i), QString()});
    }
    return rows;
}

std::vector<ContactKeys> keysOf(const QList<QStringList>& rows) {
    std::vector<ContactKeys> keys;
    keys.reserve(static_cast<std::size_t>(rows.size()));
    for (const QStringList& row : rows)
        keys.emplace_back(row, QString());
    return keys;
}

QList<const ContactKeys*> pointers(const std::vector<ContactKeys>& keys) {
    QList<const ContactKeys*> out;
    for (const ContactKeys& k : keys)
        out.append(&k);
    return out;
}

// The search keys of every contact, made once per contact at its first search and kept (their
// freeing, at the end of the run, is left out).
void BM_SearchKeys5000(benchmark::State& state) {
    const QList<QStringList> rows = fullList();
    for (auto _ : state) {
        std::vector<ContactKeys> keys = keysOf(rows);
        benchmark::DoNotOptimize(keys);
        state.PauseTiming();
        keys = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchKeys5000)->Unit(benchmark::kMillisecond);

// FindContacts over the keys of a full list, with the given criteria.
void findOverKeys(benchmark::State& state, const QStringList& criteria) {
    const QList<QStringList> rows = fullList();
    const std::vector<ContactKeys> keys = keysOf(rows);
    const QList<const ContactKeys*> keyed = pointers(keys);
    for (auto _ : state) {
        ContactSearchResult found = FindContacts(criteria, keyed);
        benchmark::DoNotOptimize(found);
    }
}

QStringList criteria(std::initializer_list<std::pair<int, QString>> set) {
    QStringList c(12);
    for (const auto& [field, text] : set)
        c[field] = text;
    return c;
}

// Two criteria: one that every row contains, so the second is always looked at.
void BM_FindContacts5000TwoCriteria(benchmark::State& state) {
    findOverKeys(state, criteria({{kCompany, QStringLiteral(" 贸易 ")}, {kPhone, QStringLiteral("10012")}}));
}
BENCHMARK(BM_FindContacts5000TwoCriteria)->Unit(benchmark::kMicrosecond);

// Pinyin initials in the name: every name is walked.
void BM_FindContacts5000PinyinInitials(benchmark::State& state) {
    findOverKeys(state, criteria({{kName, QStringLiteral("zw")}}));
}
BENCHMARK(BM_FindContacts5000PinyinInitials)->Unit(benchmark::kMicrosecond);

// A whole name in pinyin with the last syllable cut.
void BM_FindContacts5000PinyinSyllables(benchmark::State& state) {
    findOverKeys(state, criteria({{kName, QStringLiteral("zhangjianguo")}}));
}
BENCHMARK(BM_FindContacts5000PinyinSyllables)->Unit(benchmark::kMicrosecond);

// Traditional characters in the address, and a mobile number typed with blanks and +86.
void BM_FindContacts5000TraditionalAndNumber(benchmark::State& state) {
    findOverKeys(state, criteria({{kAddress, QStringLiteral("海淀區")}, {kCellPhone, QStringLiteral("+86 139 1000 0123")}}));
}
BENCHMARK(BM_FindContacts5000TraditionalAndNumber)->Unit(benchmark::kMicrosecond);

// The groups of the duplicates window over a full list.
void BM_DuplicateGroups5000(benchmark::State& state) {
    const QList<QStringList> rows = fullList();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindDuplicateGroups(rows));
}
BENCHMARK(BM_DuplicateGroups5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "contacts/FindContacts.h"

#include <benchmark/benchmark.h>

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

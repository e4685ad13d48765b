/*
 * Times lookups in the directory table, the loading of that table, and the passage of contacts
 * through CSV and vCard. The lookups share one table that is loaded at first use, while the load
 * benchmark builds a table of its own in each pass. The 5000-row CSV benchmarks take their
 * contacts from one generator, and the oversized inputs are built in memory. Input is prepared
 * ahead of the timed loop, and the CSV and vCard loops check each result and mark the run with an
 * error if it is wrong.
 */
#include "core/Cp936.h"
#include "store/ContactRecord.h"
#include "directory/DirectoryTable.h"
#include "exchange/CsvColumns.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "exchange/VCard.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const DirectoryTable& table() {
    static const DirectoryTable t = DirectoryTable::load();
    return t;
}

QList<QStringList> contactRows(int count) {
    QList<QStringList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        rows.append(
            {QStringLiteral("客户") + n, QStringLiteral("某某贸易有限公司") + n, QStringLiteral("销售部"),
             QStringLiteral("经理"), QStringLiteral("北京市海淀区中关村大街") + n + QStringLiteral("号"),
             QStringLiteral("www.example.com.cn"), QStringLiteral("user") + n + QStringLiteral("@example.cn"),
             QStringLiteral("100080"), QStringLiteral("010-6234") + n, QStringLiteral("1391234") + n,
             QStringLiteral("010-6234") + n, QStringLiteral("010-8765") + n});
    }
    return rows;
}

void BM_LookupDirectory(benchmark::State& state, const QString& query) {
    // Fetched ahead of the loop, so a first call that still has to load the table stays out of the
    // timing.
    const DirectoryTable& t = table();
    for (auto _ : state) {
        DirectoryLookupResult result = LookupDirectory(t, query);
        benchmark::DoNotOptimize(result);
    }
}
// The second argument becomes part of the benchmark's name (BM_LookupDirectory/place), so a filter
// can pick one query.
BENCHMARK_CAPTURE(BM_LookupDirectory, place, QStringLiteral("杭州"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookupDirectory, area_code, QStringLiteral("0571"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookupDirectory, postcode, QStringLiteral("100012"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookupDirectory, everything, QString())->Unit(benchmark::kMicrosecond);

void BM_LoadDirectoryTable(benchmark::State& state) {
    for (auto _ : state) {
        // The table is local to the pass, so its destruction is timed together with its loading.
        DirectoryTable t = DirectoryTable::load();
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_LoadDirectoryTable)->Unit(benchmark::kMicrosecond);

void BM_ImportCsv5000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.csv"));
    {
        // The inner block closes the file before the import opens it by path; otherwise the last
        // buffered bytes might not be on disk yet.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the input file");
            // SkipWithError only marks the run, so the return is what keeps the loop from
            // starting.
            return;
        }
        file.write(CsvExport::ExportBytes(contactRows(5000)));
    }
    for (auto _ : state) {
        CsvImport::Result result = CsvImport::ImportFile(path, 5000);
        if (result.records.size() != 5000)
            state.SkipWithError("wrong number of contacts");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ImportCsv5000)->Unit(benchmark::kMillisecond);

void BM_ExportCsv5000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.csv"));
    const QList<QStringList> rows = contactRows(5000);
    for (auto _ : state) {
        CsvExport::Result result = CsvExport::ExportFile(path, rows);
        if (!result.ok)
            state.SkipWithError("export failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ExportCsv5000)->Unit(benchmark::kMillisecond);

// A card whose one property's parameters run 1.4 MB over 100 000 folded lines before the colon.
void BM_VCardFoldedParameters(benchmark::State& state) {
    // Each folded line adds 12 characters and its number, about 1.69 MB in all. Unfolding drops
    // the line break and blank, 3 bytes each, which leaves the 1.4 MB of parameters.
    QByteArray file("BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE");
    for (int i = 0; i < 100000; ++i)
        file += "\r\n ;X-PARAM=" + QByteArray::number(i);
    file += ":x\r\nFN:A\r\nEND:VCARD\r\n";
    state.counters["bytes"] = double(file.size());
    for (auto _ : state) {
        const VCard::ImportResult result = VCard::ImportBytes(file, 5000);
        if (result.imported() != 1)
            state.SkipWithError("the card was not read");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_VCardFoldedParameters)->Unit(benchmark::kMillisecond);

// One line of 30 MB: only the fields the contact uses are kept.
void BM_ImportCsvLongLine(benchmark::State& state) {
    // An export of no rows supplies what precedes the records and must not count as a contact,
    // since exactly one is expected below.
    QByteArray bytes = CsvExport::ExportBytes({});
    bytes += "A,a@b.cn";
    // Every comma opens one more empty field, over 31 million of them on this line.
    bytes += QByteArray(30 * 1024 * 1024, ',');
    bytes += "\r\n";
    for (auto _ : state) {
        CsvImport::Result result = CsvImport::ImportBytes(bytes, 5000);
        if (result.records.size() != 1)
            state.SkipWithError("wrong number of contacts");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ImportCsvLongLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// A shared book of 100 000 contacts on a PostgreSQL server of the benchmark's own (started as
// the tests start theirs): the load a desk's start waits for, the main window's load with its
// list, Find, caller ID, and a saved add, modify and delete.

#include "app/FrmMain.h"
#include "book/CustomerBook.h"
#include "book/ServerBookAdmin.h"
#include "contacts/FindContacts.h"
#include "search/ContactKeyCache.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPostgres.h"
#include "telephony/CallerIndex.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kContacts = 100000;

// The server and its book, made once for every benchmark of the run.
const ServerAddress& book() {
    static const ServerAddress address = [] {
        TestPostgres& server = TestPostgres::instance();
        if (!server.running())
            qFatal("no PostgreSQL server: %s", qPrintable(server.error()));
        const ServerAddress a = server.createDatabase();
        if (!ServerBookAdmin::init(a).ok)
            qFatal("book init failed");
        const QString error = server.sql(
            a.database,
            QStringLiteral("INSERT INTO velmora.contacts (name, company, address, phone, cell_phone) "
                           "SELECT '客户' || n, '北京第' || (n % 97) || '贸易有限公司', '上海市浦东新区世纪大道' || n || '号', "
                           "'010-6' || (1000000 + n), '139' || lpad(n::text, 8, '0') FROM generate_series(1, %1) n")
                .arg(kContacts));
        if (!error.isEmpty())
            qFatal("filling the book failed: %s", qPrintable(error));
        return a;
    }();
    return address;
}

std::unique_ptr<CustomerBook> loadedBook() {
    std::unique_ptr<CustomerBook> b = CustomerBook::openServer(book(), QDate::currentDate(), QStringLiteral("bench"));
    if (!b->contacts().load().ok)
        qFatal("load failed");
    return b;
}

} // namespace

// A desk's start: every contact read from the server into the list the window shows.
static void BM_Server100kLoad(benchmark::State& state) {
    book();
    for (auto _ : state) {
        std::unique_ptr<CustomerBook> b = CustomerBook::openServer(book(), QDate::currentDate(), QStringLiteral("bench"));
        if (!b->contacts().load().ok)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(b->contacts().contacts().size());
    }
}
BENCHMARK(BM_Server100kLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The main window's load on the server book, its list of 100 000 rows filled.
static void BM_Server100kMainWindowLoad(benchmark::State& state) {
    QTemporaryDir dir;
    DataDir data(dir.filePath(QStringLiteral("Data")));
    data.setServerBook(book().url());
    ScriptedDialogs dialogs;
    for (auto _ : state) {
        FrmMain w(data);
        if (!w.Form_Load())
            state.SkipWithError("load failed");
        w.show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Server100kMainWindowLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// Find as the Find window runs it: every contact's search keys made at the first search (timed
// apart below) and kept, then the company criterion over the whole list.
static void BM_Server100kFind(benchmark::State& state) {
    std::unique_ptr<CustomerBook> b = loadedBook();
    ContactStore& contacts = b->contacts();
    ContactKeyCache cache(&contacts);
    QStringList criteria(kContactFieldCount);
    criteria[kCompany] = QStringLiteral("第42贸易");
    const auto keyedRows = [&] {
        QList<const ContactKeys*> rows;
        const QList<ContactId> ids = contacts.contacts();
        rows.reserve(ids.size());
        for (const ContactId id : ids)
            rows.append(&cache.keys(id, [&] { return contacts.listRow(id); }));
        return rows;
    };
    keyedRows();
    for (auto _ : state) {
        const ContactSearchResult found = FindContacts(criteria, keyedRows(), QString());
        benchmark::DoNotOptimize(found.rows.size());
    }
}
BENCHMARK(BM_Server100kFind)->Unit(benchmark::kMillisecond)->Iterations(20);

// The search keys of 100 000 contacts, made at the first search after the load.
static void BM_Server100kSearchKeysMade(benchmark::State& state) {
    std::unique_ptr<CustomerBook> b = loadedBook();
    ContactStore& contacts = b->contacts();
    for (auto _ : state) {
        ContactKeyCache cache(&contacts);
        for (const ContactId id : contacts.contacts())
            benchmark::DoNotOptimize(&cache.keys(id, [&] { return contacts.listRow(id); }));
    }
}
BENCHMARK(BM_Server100kSearchKeysMade)->Unit(benchmark::kMillisecond)->Iterations(3);

// Caller ID as the main window looks a caller up: the index of every contact's numbers (made
// once after the load, timed below), then the caller's row for the panel. The last contact's
// landline, the worst case of a walk down the list.
static void BM_Server100kCallerId(benchmark::State& state) {
    const std::unique_ptr<CustomerBook> b = loadedBook();
    const ContactStore& contacts = b->contacts();
    CallerIndex index(contacts);
    const QString number = QStringLiteral("0106%1").arg(1000000 + kContacts);
    index.find(number, QString());
    for (auto _ : state) {
        const CallerIndex::Found found = index.find(number, QString());
        if (!found.id)
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(contacts.listRow(found.id));
    }
}
BENCHMARK(BM_Server100kCallerId)->Unit(benchmark::kMillisecond)->Iterations(200);

// The index itself, made at the first call after the load or after a change of a contact.
static void BM_Server100kCallerIndexMade(benchmark::State& state) {
    const std::unique_ptr<CustomerBook> b = loadedBook();
    for (auto _ : state) {
        CallerIndex index(b->contacts());
        benchmark::DoNotOptimize(index.find(QStringLiteral("13900000001"), QString()).id);
    }
}
BENCHMARK(BM_Server100kCallerIndexMade)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_Server100kAddModifyDelete(benchmark::State& state) {
    const std::unique_ptr<CustomerBook> b = loadedBook();
    ContactStore& contacts = b->contacts();
    int i = 0;
    for (auto _ : state) {
        ContactRecord r;
        r[kName] = QStringLiteral("新客户%1").arg(i++);
        const ContactStore::Added added = contacts.add(r);
        r[kCompany] = QStringLiteral("改后公司");
        const bool modified = contacts.modify(added.id, contacts.version(added.id), r).ok;
        const bool removed = contacts.remove({added.id}).result.ok;
        if (!added.result.ok || !modified || !removed)
            state.SkipWithError("a change failed");
    }
    state.counters["per_change_ms"] = benchmark::Counter(
        3.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Server100kAddModifyDelete)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and runtime folder of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    Settings().SaveSetting(Settings::kViewRemind, QStringLiteral("Y"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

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
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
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

namespace {

// Runs the event loop until `done` holds or the time is up; false when it did not come.
bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

std::unique_ptr<CustomerBook> followingBook(const QString& desk) {
    std::unique_ptr<CustomerBook> b = CustomerBook::openServer(book(), QDate::currentDate(), desk);
    if (!b->contacts().load().ok || !b->follow() || b->link()->state() != SharedBookLink::State::Connected)
        qFatal("desk %s cannot follow the book", qPrintable(desk));
    return b;
}

} // namespace

// From one desk's save of a modified contact to that contact's new value in another desk's list
// (the other desk hears of it through the server), median over 100 changes.
static void BM_Server100kChangeReachesAnotherDesk(benchmark::State& state) {
    const std::unique_ptr<CustomerBook> writer = loadedBook();
    const std::unique_ptr<CustomerBook> reader = followingBook(QStringLiteral("reader"));
    ContactStore& from = writer->contacts();
    const ContactStore& to = reader->contacts();
    const ContactId id = from.contacts().value(kContacts / 2);
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        ContactRecord r = from.fields(id);
        r[kCompany] = QStringLiteral("改后公司%1").arg(n++);
        QElapsedTimer clock;
        clock.start();
        const bool saved = from.modify(id, from.version(id), r).ok;
        const bool seen = waitFor([&] { return to.version(id) == from.version(id); }, 5000);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        if (!saved || !seen || to.listCell(id, kCompany) != r[kCompany])
            state.SkipWithError("the change did not reach the other desk");
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
}
BENCHMARK(BM_Server100kChangeReachesAnotherDesk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

// Five desks on the book, each saving a contact of its own once a second (VELMORA_DESK_SECONDS,
// 60 unless set): every save must succeed and every desk must see every other desk's changes.
static void BM_Server100kFiveDesksSaving(benchmark::State& state) {
    constexpr int kDesks = 5;
    const int seconds = qEnvironmentVariableIsSet("VELMORA_DESK_SECONDS") ? qEnvironmentVariableIntValue("VELMORA_DESK_SECONDS") : 60;
    std::vector<std::unique_ptr<CustomerBook>> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.push_back(followingBook(QStringLiteral("desk-%1").arg(d)));
    for (auto _ : state) {
        int errors = 0;
        std::vector<int> heard(kDesks, 0);
        std::vector<QMetaObject::Connection> listening;
        for (int d = 0; d < kDesks; ++d)
            listening.push_back(QObject::connect(&desks[d]->contacts(), &ContactStore::contactsChanged,
                                                 [&heard, d](const ContactChange& change) {
                                                     if (!change.ours)
                                                         heard[d] += static_cast<int>(change.modified.size());
                                                 }));
        QElapsedTimer clock;
        clock.start();
        int saves = 0;
        for (int second = 0; second < seconds; ++second) {
            for (int d = 0; d < kDesks; ++d) {
                ContactStore& store = desks[d]->contacts();
                const ContactId id = store.contacts().value(d);
                ContactRecord r = store.fields(id);
                r[kCompany] = QStringLiteral("第%1秒").arg(second);
                errors += store.modify(id, store.version(id), r).ok ? 0 : 1;
                ++saves;
                // The desks' saves spread over the second, as five people's would.
                waitFor([&] { return clock.elapsed() >= (second * kDesks + d + 1) * 1000 / kDesks; }, 2000);
            }
        }
        const int expected = saves - seconds; // every other desk's saves
        // Every desk ends with every contact as its own desk last saved it.
        const bool everyoneHeard = waitFor(
            [&] {
                for (int d = 0; d < kDesks; ++d)
                    for (int c = 0; c < kDesks; ++c) {
                        const ContactId id = desks[c]->contacts().contacts().value(c);
                        if (desks[d]->contacts().version(id) != desks[c]->contacts().version(id))
                            return false;
                    }
                return true;
            },
            10000);
        for (const auto& c : listening)
            QObject::disconnect(c);
        state.counters["saves"] = saves;
        state.counters["errors"] = errors;
        state.counters["least_heard"] = *std::min_element(heard.begin(), heard.end());
        state.counters["expected"] = expected;
        if (errors != 0 || !everyoneHeard)
            state.SkipWithError("a save failed or a desk missed a change");
    }
}
BENCHMARK(BM_Server100kFiveDesksSaving)->Unit(benchmark::kSecond)->Iterations(1);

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

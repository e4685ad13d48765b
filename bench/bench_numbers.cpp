// The numbering plan's answers once its module is loaded, the module's load itself, and
// "通话记录" over a year of call logs (365 files, 20 000 calls).
#include "core/Cp936.h"
#include "core/ProgramFolder.h"
#include "flatstore/CallLog.h"
#include "telephony/CallerMatch.h"
#include "telephony/CustomerCalls.h"
#include "telephony/PhoneNumbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Numbers of 5 to 16 digits in different notations, taken in turn so that the average covers them
// all. The list must not be empty, because the benchmarks take its first entry and divide by its
// size.
const QStringList kNumbers{
    QStringLiteral("13912345678"),      QStringLiteral("+8613812345678"), QStringLiteral("01065881234"),
    QStringLiteral("075526661234"),     QStringLiteral("4008123456"),     QStringLiteral("95555"),
    QStringLiteral("1795113912345678"), QStringLiteral("02150501234"),
};

// Loading the module and its libraries: what the first number of a run pays, once.
void BM_LoadNumberModule(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!PhoneNumbers::load(PhoneNumbers::pathFor(ProgramFolder::running()), &error))
            state.SkipWithError(qPrintable(error));
        // Nanoseconds to milliseconds: 12500000 ns show as 12.5.
        state.counters["load_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
}

void BM_PlaceOfANumber(benchmark::State& state) {
    PhoneNumbers::placeText(kNumbers.first()); // loaded before the timing
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PhoneNumbers::placeText(kNumbers[i++ % kNumbers.size()]));
}

void BM_ClassifyCaller(benchmark::State& state) {
    // One untimed call first, so that work done only at first use stays out of the average.
    ClassifyNumber(kNumbers.first());
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ClassifyNumber(kNumbers[i++ % kNumbers.size()]));
}

// A year of a busy desk's logs: 365 days, 20 000 calls among 3000 numbers, a customer's two
// numbers among them about once a week.
struct YearOfLogs {
    // The members declared below are initialised before this body runs, so the folder is already
    // there to be filled.
    YearOfLogs() {
        QDir().mkpath(folder());
        const QDate first(2024, 1, 1);
        int call = 0;
        for (int day = 0; day < 365; ++day) {
            QByteArray bytes;
            // 20000 / 365 is 54 with 290 left over, so the first 290 days get 55 calls and the
            // other 75 get 54.
            const int calls = 20000 / 365 + (day < 20000 % 365 ? 1 : 0);
            for (int i = 0; i < calls; ++i, ++call) {
                // 30 divides 3000, so calls 1 and 3001 both give 01160000001 and there are 3000
                // different numbers, not 30 times as many.
                QString number = QStringLiteral("0%1%2").arg(10 + call % 30).arg(60000000 + call % 3000);
                // Calls 0, 400, 800 and so on carry one customer number, and calls 200, 600 and so
                // on the other: 50 each over the year.
                if (call % 400 == 0)
                    number = QStringLiteral("01065881234");
                else if (call % 400 == 200)
                    number = QStringLiteral("1795113812345678");
                // Call 1 becomes "L-01160000001 8:00:30". The calls of a day are 30 seconds apart,
                // so even the 55th, at 8:27:00, stays within the day.
                const QString entry = QString(call % 3 ? QStringLiteral("L-") : QStringLiteral("B-")) + number + u' ' +
                                      QTime(8, 0).addSecs(i * 30).toString(QStringLiteral("H:mm:ss"));
                bytes += Cp936::encode(entry) + "\r\n";
            }
            // The name comes from CallLog itself, so the files are named as the reader expects.
            QFile file(folder() + u'/' + CallLog::fileName(first.addDays(day)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                ok = false;
        }
    }
    QString folder() const { return dir.filePath(QStringLiteral("LogFiles")); }
    QTemporaryDir dir;
    bool ok = true;
};

void BM_CallsOfACustomerOverAYear(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the number
    // of passes, and the files need writing only once.
    static YearOfLogs logs;
    if (!logs.ok) {
        state.SkipWithError("the logs could not be written");
        return;
    }
    // 2024 is a leap year, so the 365th file is that of 30 December and this date lies one day
    // after it.
    const CallLog log(logs.folder(), QDate(2024, 12, 31));
    // Written differently from the logs, which hold 01065881234 and 1795113812345678, so comparing
    // the plain text would find neither.
    const QStringList numbers{QStringLiteral("010-6588 1234"), QStringLiteral("13812345678"), QString(), QString()};
    // Kept outside the loop so that the count of the last pass can be reported after it.
    qsizetype found = 0;
    for (auto _ : state) {
        const CallLogStore::History history = log.everyCall();
        found = CustomerCalls::find(history.calls, numbers, QStringLiteral("010")).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["calls_found"] = static_cast<double>(found);
}

} // namespace

// Registered first and run for one pass, so the load is measured before the other benchmarks have
// used the module.
BENCHMARK(BM_LoadNumberModule)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlaceOfANumber)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyCaller)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallsOfACustomerOverAYear)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// From a caller-ID report on the modem's port, or from an NCID server, to the record panel filled
// with the caller's record (its reminders and history included), in the main window with a book
// of 5000 contacts. Each run prints the median thread CPU time and wall time of that road
// (cpu_median_ms, wall_median_ms), and of the road on to the call's entry in the call list
// (entry_cpu_median_ms): the program's own work, the emulated modem and server included, never
// a busy wait.
#include "support/ModemEmulator.h"
#include "support/ScriptedNcidServer.h"

#include "app/FrmMain.h"
#include "contacts/ContactCommands.h"
#include "contacts/ContactView.h"
#include "store/ContactRecord.h"
#include "contacts/RecordPanel.h"
#include "core/DataDir.h"
#include "core/Settings.h"
#include "support/MainWindowControls.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"
#include "telephony/LineManager.h"
#include "telephony/ModemDevice.h"
#include "telephony/NcidProvider.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/Telephony.h"
#include "telephony/TelephonyService.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

namespace {

constexpr int kContacts = 5000;
// The last contact: every row before it is looked at first.
const QString kCallerName = QStringLiteral("客户4999");
const QByteArray kCallerNumber = "01065004999";

double nowMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Sleeps in the event loop until done: the thread's CPU time counts work, not waiting.
void waitFor(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A data folder with 5000 contacts, private as the program makes it.
struct Book {
    Book() {
        const DataDir data = this->data();
        QDir().mkpath(data.history());
        QByteArray bytes;
        for (int i = 0; i < kContacts; ++i) {
            QStringList fields(kContactFieldCount);
            fields[kName] = QStringLiteral("客户%1").arg(i);
            fields[kCompany] = QStringLiteral("北京华远商贸有限公司");
            fields[kPhone] = QStringLiteral("010%1").arg(65000000 + i);
            fields[kCellPhone] = QStringLiteral("139%1").arg(10000000 + i);
            bytes += TestData::contactRecord(fields);
        }
        TestData::writeFile(data.personFile(), bytes);
        QFile::setPermissions(data.personFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(dir.filePath(QStringLiteral("Data")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    DataDir data() const { return DataDir(dir.filePath(QStringLiteral("Data"))); }
    QTemporaryDir dir;
};

// The main window loaded over the given telephony options, line 0 chosen and opened.
struct Program {
    explicit Program(const TelephonyOptions& options) : window(book.data()) {
        Settings().SaveSetting(Settings::kSetModem, QStringLiteral("1"));
        Settings().SaveSetting(Settings::kModem, QStringLiteral("0"));
        window.setTelephonyOptions(options);
        loaded = window.Form_Load();
        controls = std::make_unique<MainWindowControls>(window);
        // The panel is filled once the customer's reminders and history have followed it.
        QObject::connect(&window.contacts().view(), &ContactView::customerShown, &window, [this] {
            panelCpu = nowMs(CLOCK_THREAD_CPUTIME_ID);
            panelWall = nowMs(CLOCK_MONOTONIC);
        });
    }
    ~Program() { window.close(); }

    QListWidget* callList() const { return controls->lstStatus; }
    QString shownName() const { return controls->panel->box(kName)->text(); }
    bool callOn() { return window.telephony().lines().slot(0).hCall != 0; }

    // One call: before() makes the line ready for the report (untimed), report() sends it; the
    // timing ends once the panel shows the caller and the call list has the call's entry.
    void measure(benchmark::State& state, const std::function<void()>& before,
                 const std::function<void()>& report) {
        std::vector<double> cpu, wall, entryCpu;
        for (auto _ : state) {
            state.PauseTiming();
            controls->panel->box(kName)->clear();
            before();
            const int entries = callList()->count();
            panelCpu = panelWall = -1;
            state.ResumeTiming();
            const double cpu0 = nowMs(CLOCK_THREAD_CPUTIME_ID), wall0 = nowMs(CLOCK_MONOTONIC);
            report();
            waitFor([&] { return callList()->count() > entries; });
            entryCpu.push_back(nowMs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
            cpu.push_back(panelCpu - cpu0);
            wall.push_back(panelWall - wall0);
            state.PauseTiming();
            if (panelCpu < 0)
                state.SkipWithError("the panel was not filled");
            if (shownName() != kCallerName)
                state.SkipWithError("the panel does not show the caller");
            window.telephony().lines().DropCall(0);
            waitFor([&] { return !callOn(); });
            state.ResumeTiming();
        }
        state.counters["cpu_median_ms"] = median(cpu);
        state.counters["wall_median_ms"] = median(wall);
        state.counters["entry_cpu_median_ms"] = median(entryCpu);
    }

    ScriptedDialogs dialogs;
    Book book;
    FrmMain window;
    std::unique_ptr<MainWindowControls> controls;
    bool loaded = false;
    double panelCpu = -1, panelWall = -1;
};

void BM_ModemCallerIdToRecordPanel(benchmark::State& state) {
    QTemporaryDir dir;
    ModemEmulator modem(dir.filePath(QStringLiteral("modem")), ModemEmulator::usRobotics());
    TelephonyOptions options;
    options.phone = QStringLiteral("modem");
    options.modemPorts = {modem.linkPath()};
    Program program(options);
    if (!program.loaded) {
        state.SkipWithError("the main window did not load");
        return;
    }
    auto& modems = dynamic_cast<SerialModemProvider&>(program.window.telephony().service().provider());
    waitFor([&] { return modems.device(0)->state() == ModemDevice::State::Ready; });
    program.measure(
        state,
        [&] {
            modem.sendLine("RING");
            waitFor([&] { return program.callOn(); });
        },
        [&] { modem.sendLine("NMBR = " + kCallerNumber); });
}

void BM_NcidCallerIdToRecordPanel(benchmark::State& state) {
    ScriptedNcidServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    TelephonyOptions options;
    options.ncid = server.address();
    Program program(options);
    if (!program.loaded) {
        state.SkipWithError("the main window did not load");
        return;
    }
    auto& ncid = dynamic_cast<NcidProvider&>(program.window.telephony().service().provider());
    waitFor([&] { return ncid.isConnected() && server.clientCount() == 1; });
    const QByteArray line =
        "CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*" + kCallerNumber + "*MESG*NONE*NAME*-*";
    program.measure(
        state, [] {}, [&] { server.sendLine(line); });
}

} // namespace

BENCHMARK(BM_ModemCallerIdToRecordPanel)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_NcidCallerIdToRecordPanel)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and runtime folder of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

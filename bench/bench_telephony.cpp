// From a caller-ID line arriving on the modem's port, or from an NCID server, to the "L-" entry
// in the call list, with 5000 contacts to look the caller up in.
#include "support/ModemEmulator.h"
#include "support/ScriptedNcidServer.h"

#include "store/ContactRecord.h"
#include "support/ScriptedDialogs.h"
#include "flatstore/CallLog.h"
#include "telephony/CallList.h"
#include "telephony/CallerMatch.h"
#include "telephony/LineManager.h"
#include "telephony/ModemDevice.h"
#include "telephony/NcidProvider.h"
#include "telephony/SerialModemProvider.h"
#include "telephony/TelephonyService.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The main window's side: the caller matched against the contact list's rows (the lookup
// caller identification makes per call), then the call-list entry.
class BenchHost : public LineManagerHost {
public:
    QList<QStringList> rows; // the contact list, twelve cells a row
    CallList* callList = nullptr;
    int matched = -1;

    void IdentifyCaller(const QString& number) override {
        matched = MatchCaller(number, rows).row.value_or(-1);
    }
    void AppendCallEntry(const QString& text) override { callList->AppendCallEntry(text); }
    void ResetDialButtons() override {}
    void EndProgramNow() override {}
};

// 5000 contacts; the one whose phone is 0105004999 stands last.
QList<QStringList> contactRows() {
    QList<QStringList> rows;
    for (int i = 0; i < 5000; ++i) {
        QStringList row(kContactFieldCount);
        row[kName] = QStringLiteral("客户%1").arg(i);
        row[kCompany] = QStringLiteral("公司%1").arg(i);
        row[kPhone] = QStringLiteral("  0105%1  ").arg(i, 6, 10, QLatin1Char('0'));
        row[kCellPhone] = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
        row[kFax] = QStringLiteral("0106%1").arg(i, 6, 10, QLatin1Char('0'));
        rows.append(row);
    }
    return rows;
}

void waitFor(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents();
}

// The line manager over one provider, with the contacts and a call list, line 0 open for calls.
struct BenchLines {
    BenchLines(std::unique_ptr<TelephonyProvider> provider, const QString& folder)
        : service(std::move(provider)), log(folder, QDate::currentDate()), callList(&lstStatus, log, folder),
          lines(service, host) {
        host.rows = contactRows();
        callList.OpenCallLog();
        host.callList = &callList;
        lines.ResetLines();
        lines.StartTelephony();
        lines.slot(0).mediaMode = Tapi::LINEMEDIAMODE_INTERACTIVEVOICE;
        lines.OpenLine(0);
    }

    // Waits for the call-list entry of a call whose caller ID was sent, checks the caller was
    // found and ends the call (outside the timing).
    void finishCall(benchmark::State& state, int before) {
        waitFor([&] { return lstStatus.count() > before; });
        state.PauseTiming();
        if (host.matched != 4999)
            state.SkipWithError("caller not found");
        lines.DropCall(0);
        waitFor([&] { return lines.slot(0).hCall == 0; });
        state.ResumeTiming();
    }

    TelephonyService service;
    BenchHost host;
    QListWidget lstStatus;
    CallLog log;
    CallList callList;
    LineManager lines;
};

void BM_CallerIdToCallListEntry(benchmark::State& state) {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    ModemEmulator modem(dir.filePath(QStringLiteral("modem")), ModemEmulator::usRobotics());
    SerialModemProvider::Options options;
    options.systemPorts = false;
    options.explicitPorts = {modem.linkPath()};
    auto provider = std::make_unique<SerialModemProvider>(options);
    SerialModemProvider* modems = provider.get();
    BenchLines bench(std::move(provider), dir.path());
    waitFor([&] { return modems->device(0)->state() == ModemDevice::State::Ready; });

    const QByteArray line = "NMBR = 0105004999"; // the last contact
    for (auto _ : state) {
        state.PauseTiming();
        modem.sendLine("RING");
        waitFor([&] { return bench.lines.slot(0).hCall != 0; });
        const int before = bench.lstStatus.count();
        state.ResumeTiming();

        modem.sendLine(line);
        bench.finishCall(state, before);
    }
    bench.lines.CloseLines();
}

// The same road from a Network Caller ID server's call line.
void BM_NcidCallerIdToCallListEntry(benchmark::State& state) {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    ScriptedNcidServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    auto provider = std::make_unique<NcidProvider>(
        NcidProtocol::ServerAddress{QStringLiteral("127.0.0.1"), server.port()});
    NcidProvider* ncid = provider.get();
    BenchLines bench(std::move(provider), dir.path());
    waitFor([&] { return ncid->isConnected() && server.clientCount() == 1; });

    const QByteArray line = "CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*0105004999*MESG*NONE*NAME*-*";
    for (auto _ : state) {
        const int before = bench.lstStatus.count();
        server.sendLine(line);
        bench.finishCall(state, before);
    }
    bench.lines.CloseLines();
}

} // namespace

BENCHMARK(BM_CallerIdToCallListEntry)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_NcidCallerIdToCallListEntry)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

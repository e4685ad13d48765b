// Group mail throughput: 500 mails with a 1 MB attachment to a local SMTP server (aiosmtpd
// with a handler that discards what it accepts), over one connection as the group mail window
// sends them, and with a connection per mail as MapiSend alone does.

#include "support/SmtpServer.h"

#include "mail/MailSession.h"
#include "mail/MapiSend.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kMessages = 500;

// What the mail benchmarks share: the attachment on disk and the running server. The flag turns
// true only when both are in place.
struct Fixture {
    QTemporaryDir dir;
    QString attachment;
    SmtpServer server{SmtpServer::kSink};
    bool ready = false;

    Fixture() {
        attachment = dir.filePath(QStringLiteral("产品目录.pdf"));
        QByteArray data(1024 * 1024, '\0');
        QRandomGenerator gen(7);
        // Fills the buffer as 262144 words of 32 bits, so its size must stay a multiple of 4 or
        // the tail would remain zero. The fixed seed gives the same bytes in every run.
        gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        QFile f(attachment);
        // The chain stops at the first failure. The comma closes the file, which flushes it,
        // before the server starts, and the result of start() becomes the value.
        ready = f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && (f.close(), server.start());
    }

    MailSettings settings() const {
        MailSettings s;
        s.server = QStringLiteral("127.0.0.1");
        // Read from the server at each call, so settings are to be taken after it has started.
        s.port = server.port();
        s.sender = QStringLiteral("boss@example.com");
        s.sendmailProgram = QStringLiteral("/nonexistent/sendmail");
        return s;
    }
};

Fixture& fixture() {
    // Built by the first caller, which pays for the attachment and the server start before its
    // timed loop.
    static Fixture f;
    return f;
}

const QString kSubject = QStringLiteral("新品目录");
const QString kBody = QStringLiteral("尊敬的客户：\r\n附件是本季度的产品目录。\r\n");

void BM_GroupMailOneConnection(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError(qPrintable(f.server.error()));
        return;
    }
    for (auto _ : state) {
        // Opening and closing the session belong to the timed pass, spread over its 500 mails.
        MailSession session(f.settings());
        if (session.open() != 0) {
            state.SkipWithError(qPrintable(session.lastError()));
            return;
        }
        for (int i = 0; i < kMessages; ++i) {
            if (session.send(kSubject, kBody, QStringLiteral("c%1@example.com").arg(i), {f.attachment}) !=
                0) {
                state.SkipWithError(qPrintable(session.lastError()));
                return;
            }
        }
        session.close();
    }
    // A rate is divided by the elapsed time: 500 mails in 4 seconds give 125.
    state.counters[QStringLiteral("mails/s").toStdString()] =
        benchmark::Counter(double(kMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// One pass already sends 500 mails. Wall time counts the waiting for the server, which CPU time
// would leave out, and the rate follows the same clock.
BENCHMARK(BM_GroupMailOneConnection)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_GroupMailConnectionPerMail(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError(qPrintable(f.server.error()));
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            // Made anew for each mail, so every mail pays for its own open(). Nothing calls
            // close(); the session ends with its scope.
            MailSession session(f.settings());
            // If open() fails, send() is not tried, so lastError() tells of the step that failed.
            if (session.open() != 0 || session.send(kSubject, kBody, QStringLiteral("c%1@example.com").arg(i),
                                                    {f.attachment}) != 0) {
                state.SkipWithError(qPrintable(session.lastError()));
                return;
            }
        }
    }
    state.counters[QStringLiteral("mails/s").toStdString()] =
        benchmark::Counter(double(kMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroupMailConnectionPerMail)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Building one mail (reading the attachment, MIME and Base64) without the network.
void BM_ComposeOneMail(benchmark::State& state) {
    Fixture& f = fixture();
    // Never opened, as compose() needs only the settings and writes into the buffer it is given.
    MailSession session(f.settings());
    QByteArray message;
    for (auto _ : state) {
        session.compose(kSubject, kBody, QStringLiteral("c@example.com"), {f.attachment}, &message);
        benchmark::DoNotOptimize(message.size());
    }
}
BENCHMARK(BM_ComposeOneMail)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped while the application object still exists; the static fixture itself is destroyed
    // only after main has returned.
    fixture().server.stop();
    return 0;
}

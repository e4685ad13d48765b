#include "backup/SnapshotStore.h"
#include "core/Cp936.h"
#include "store/ContactRecord.h"
#include "reminders/ReminderRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Written a day ago, as most of a book is.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
}

// The largest book the program holds: 5000 contacts, a history file for each, 20000 reminders
// and a month of call logs, in a folder on the disk the program runs from (a tmpfs would make
// syncing free).
struct FullDataFolder {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-backup-XXXXXX")};
    QString data = dir.filePath(QStringLiteral("Data"));
    QString backups = dir.filePath(QStringLiteral("Backups"));

    FullDataFolder() {
        QDir().mkpath(data + QStringLiteral("/History"));
        QDir().mkpath(data + QStringLiteral("/LogFiles"));
        QByteArray person;
        QByteArray reminders;
        for (int i = 0; i < 5000; ++i) {
            const QString name = QStringLiteral("客户%1").arg(i);
            for (int k = 0; k < kContactFieldCount; ++k)
                person += Cp936::fixedField(k == kName ? name : QStringLiteral("北京第%1贸易").arg(i % 97),
                                            kContactFields[k].width);
            QByteArray history;
            for (int e = 0; e < 5; ++e)
                history += Cp936::encode(
                    QStringLiteral("26年0%1月1%2日-电话联系，商谈第%3批订货\r\n").arg(1 + e).arg(e).arg(i));
            writeFile(data + QStringLiteral("/History/") + name, history);
            for (int r = 0; r < 4; ++r)
                reminders += ReminderRecord::make(name, QStringLiteral("%1月%2日").arg(1 + r).arg(1 + i % 28),
                                                  QStringLiteral("生日"))
                                 .toBytes();
        }
        writeFile(data + QStringLiteral("/Person.txt"), person);
        writeFile(data + QStringLiteral("/Reminder"), reminders);
        writeFile(data + QStringLiteral("/Reminder.bk"), reminders);
        for (int day = 1; day <= 30; ++day)
            writeFile(data + QStringLiteral("/LogFiles/202611%1.txt").arg(day, 2, 10, QLatin1Char('0')),
                      QByteArray("L-13901234567 10:00:00\r\n").repeated(40));
    }
};

} // namespace

// One snapshot of that folder as a delete or an import takes it: copied (what did not change
// since the last snapshot linked to it), synced, renamed, and the oldest beyond the 30 kept
// taken out of the list (from the 31st iteration on). Argument 1: a contact changed before each
// snapshot, as between two deletes.
static void BM_SnapshotFullBook(benchmark::State& state) {
    FullDataFolder folder;
    SnapshotStore store(folder.data, folder.backups, 30);
    QDateTime when(QDate(2026, 1, 1), QTime(9, 0));
    QFile person(folder.data + QStringLiteral("/Person.txt"));
    person.open(QIODevice::ReadWrite);
    int round = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            person.seek((round++ % 5000) * kContactRecordSize + kContactFields[kCompany].offset);
            person.write(QByteArray::number(round).leftJustified(8, ' '));
            person.flush();
        }
        when = when.addSecs(1);
        if (!store.take(when).ok)
            state.SkipWithError("snapshot failed");
    }
}
BENCHMARK(BM_SnapshotFullBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The files of one snapshot taken out of the list removed, as the program does after the action
// in slices of 20 ms between events (wall time: the disk's pace, shared with other work).
static void BM_RemoveRotatedSnapshot(benchmark::State& state) {
    FullDataFolder folder;
    SnapshotStore store(folder.data, folder.backups, 1);
    QDateTime when(QDate(2026, 1, 1), QTime(9, 0));
    store.take(when);
    for (auto _ : state) {
        state.PauseTiming();
        when = when.addSecs(1);
        store.take(when);
        state.ResumeTiming();
        while (!store.removeRotated(20)) {
        }
    }
}
// The first snapshot, with no earlier one to share files with: everything copied.
static void BM_FirstSnapshotFullBook(benchmark::State& state) {
    FullDataFolder folder;
    QDateTime when(QDate(2026, 1, 1), QTime(9, 0));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder.backups).removeRecursively();
        state.ResumeTiming();
        when = when.addSecs(1);
        if (!SnapshotStore(folder.data, folder.backups, 30).take(when).ok)
            state.SkipWithError("snapshot failed");
    }
}
BENCHMARK(BM_FirstSnapshotFullBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK(BM_RemoveRotatedSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();

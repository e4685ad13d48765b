// The reminder file and its compaction at load: the backup holds the file as it was, the file
// holds exactly the loaded table, and loading the compacted file changes nothing more.
#include "FuzzSupport.h"

#include "flatstore/ReminderBook.h"

#include <QFile>

namespace {

bool sameRecords(const ReminderTable& a, const ReminderTable& b) {
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const ReminderRecord& x = a.at(i);
        const ReminderRecord& y = b.at(i);
        if (x.name != y.name || x.date != y.date || x.memo != y.memo || x.deleted != y.deleted)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString path = FuzzSupport::scratchFolder() + QStringLiteral("/Reminder");
    const QString backup = FuzzSupport::scratchFolder() + QStringLiteral("/Reminder.bk");
    QFile::remove(backup);
    FuzzSupport::writeFile(path, input);

    ReminderBook book(path, backup);
    const ReminderBook::LoadResult loaded = book.LoadReminders();
    FUZZ_CHECK(loaded.ok);
    FUZZ_CHECK(loaded.beyondLimit == 0);
    const ReminderTable& table = book.table();
    FUZZ_CHECK(sameRecords(table, ReminderBook::parse(input)));
    for (const ReminderRecord& r : table.records()) {
        FUZZ_CHECK(!r.deleted);
        FUZZ_CHECK(r.name.size() == ReminderRecord::kNameWidth);
        FUZZ_CHECK(r.date.size() == ReminderRecord::kDateWidth);
        FUZZ_CHECK(r.memo.size() == ReminderRecord::kMemoWidth);
    }

    if (input.isEmpty()) {
        FUZZ_CHECK(FuzzSupport::readFile(path).isEmpty());
        FUZZ_CHECK(!QFile::exists(backup));
        return 0;
    }
    FUZZ_CHECK(FuzzSupport::readFile(backup) == input);
    const QByteArray compacted = FuzzSupport::readFile(path);
    FUZZ_CHECK(compacted == table.toBytes());
    FUZZ_CHECK(compacted.size() == table.count() * ReminderRecord::kSize);

    // The next start finds the same reminders and has nothing left to compact.
    const ReminderBook::ReadResult reread = ReminderBook::read(path);
    FUZZ_CHECK(reread.ok);
    FUZZ_CHECK(sameRecords(reread.table, table));
    FUZZ_CHECK(reread.table.toBytes() == compacted);
    return 0;
}

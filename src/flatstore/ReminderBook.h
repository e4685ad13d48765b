#pragma once

#include "core/FileResult.h"

#include "store/ReminderStore.h"

#include "flatstore/ReminderTable.h"

#include <QString>
#include <future>
#include <optional>

// The reminder file (60-byte records, no header), its backup and the table loaded from it.
// Every full rewrite first replaces the backup with the file as it stands, then replaces the
// file; both are written to a new file and renamed over the old one, so a crash leaves each
// whole, old or new.
class ReminderBook : public ReminderStore {
    Q_OBJECT
public:
    using Result = FileResult;
    struct LoadResult {
        bool ok = true;
        QString error;
        // Live records past the first kLoadLimit: not in the table, kept only by the backup.
        int beyondLimit = 0;
    };
    struct ReadResult {
        bool ok = true;
        QString error;
        ReminderTable table;
        int beyondLimit = 0;
    };

    // The file as one read found it, and the table parsed from it. The program takes it on
    // another thread while the password window waits, so that a large file costs the start of
    // the main window nothing.
    struct FileRead {
        bool exists = false;
        bool ok = true; // false: the file is there but could not be read
        QByteArray bytes;
        ReminderTable table;
        int beyondLimit = 0;
        // Whether the backup file held exactly these bytes, when the read looked at it.
        std::optional<bool> backupHoldsBytes;
    };

    // A read-only book's load writes nothing (no file created, nothing compacted); nothing else
    // is asked of it.
    ReminderBook(QString path, QString backupPath, QObject* parent = nullptr, bool readOnly = false);

    // The reminders of a data folder.
    QString location() const override { return path_; }
    void readAhead() override;
    ReminderStore::LoadResult load() override;
    ReminderStore::LoadResult reload() override;
    QStringList remindersOf(const QString& trimmedName) const override { return table_.linesFor(trimmedName); }
    QStringList dueOn(QDate date) const override { return table_.dueOn(date); }
    bool isFull() const override { return table_.isFull(); }
    QString fullMessage() const override { return fullError(); }
    StoreResult add(const QString& name, const QString& date, const QString& memo) override;
    StoreResult removeOn(const QString& trimmedName, const QString& trimmedDate) override;
    StoreResult removeCustomer(const QString& trimmedName, const QSet<QString>& remainingNames = {}) override;

    const QString& path() const { return path_; }
    const QString& backupPath() const { return backupPath_; }
    ReminderTable& table() { return table_; }
    const ReminderTable& table() const { return table_; }

    // Reads the records in file order: whole records only, up to an all-zero date field, flagged
    // records left out, at most kLoadLimit taken. Changes nothing on disk; a missing file reads
    // as empty.
    static ReadResult read(const QString& path);
    static ReminderTable parse(const QByteArray& bytes, int* beyondLimit = nullptr);
    // Reads and parses the file, changing nothing; safe on any thread. With a backup path, also
    // compares the backup with the bytes read (what the load would otherwise do after it).
    static FileRead readFile(const QString& path, const QString& backupPath = QString());

    // Fills the table, creates a missing file empty, and when the file is not empty backs it up
    // and rewrites it from the table (compaction).
    LoadResult LoadReminders();
    // The same from a read of this book's file taken earlier, while nothing could change it.
    LoadResult LoadReminders(FileRead read);
    // Fills the table from the file as it stands, writing nothing (after the files were put back
    // from a backup, whose bytes stay as they were).
    LoadResult ReloadReminders();

    // Stores the record at the end of the table and writes it after the last whole record of
    // the file. Nothing is stored when the table is full or the file cannot be written.
    Result AddReminder(const ReminderRecord& record);
    // Flags every record of the name and date, then RewriteReminderFile.
    Result DeleteReminder(const QString& trimmedName, const QString& trimmedDate);
    // Flags every record of the customer unless a remaining customer has its reminders filed
    // under the same name (ReminderTable::markCustomerDeleted), then RewriteReminderFile.
    Result DeleteCustomerReminders(const QString& trimmedName, const QSet<QString>& remainingNames = {});
    // Backs the file up and rewrites it from the table, flagged records included. A missing or
    // empty file is left alone.
    Result RewriteReminderFile();

    static QString readError(const QString& path);
    static QString writeError(const QString& path);
    static QString fullError();

private:
    // Fills the table from a read of the file (a missing file reads as empty); false, with the
    // error in result, when the file is there but could not be read.
    bool takeIntoTable(LoadResult& result, FileRead& read);
    // Backs the file's current bytes up and writes the table over the file when that changes it.
    // At a start, a file that its backup already holds with every record kept is left alone.
    enum class Rewrite { AtLoad, AfterChange };
    Result replaceWithTable(const QByteArray& current, Rewrite when,
                            std::optional<bool> backupHoldsCurrent = std::nullopt);

    QString path_;
    QString backupPath_;
    ReminderTable table_;
    // The file could not be read at load: rewriting it from the table would lose what it holds.
    bool unreadable_ = false;
    std::future<FileRead> early_;
    bool readOnly_ = false;
};

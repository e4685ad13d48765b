/*
 * Loads a file of fixed-size reminder records into a table, answers queries from that table and
 * writes changes back to the file. An added reminder goes to the file first and then into the
 * table; a deletion flags records in the table and then rewrites the file, flags included, and the
 * next load leaves those records out. Loads and deletions rewrite through one method that backs
 * the current bytes up first. A load that could not read the file sets unreadable_, which stops
 * later rewrites.
 */
#include "flatstore/ReminderBook.h"

#include "core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool saveWhole(const QString& path, const QByteArray& bytes) {
    return StoredFile::replace(path, bytes);
}

struct Bytes {
    bool ok = true;
    QByteArray data;
};

Bytes readWhole(const QString& path) {
    Bytes b;
    QFile file(path);
    if (!file.exists())
        return b;
    if (!file.open(QIODevice::ReadOnly)) {
        b.ok = false;
        return b;
    }
    b.data = file.readAll();
    b.ok = file.error() == QFileDevice::NoError;
    return b;
}

// Whether the file at path holds exactly these bytes (the backup, before it is written again).
bool holds(const QString& path, const QByteArray& bytes) {
    const Bytes b = readWhole(path);
    return b.ok && b.data == bytes;
}

} // namespace

ReminderBook::ReminderBook(QString path, QString backupPath, QObject* parent, bool readOnly)
    : ReminderStore(parent), path_(std::move(path)), backupPath_(std::move(backupPath)), readOnly_(readOnly) {}

QString ReminderBook::readError(const QString& path) {
    return QStringLiteral("无法读取提醒文件：%1").arg(QDir::toNativeSeparators(path));
}

QString ReminderBook::writeError(const QString& path) {
    return QStringLiteral("无法写入提醒文件：%1").arg(QDir::toNativeSeparators(path));
}

QString ReminderBook::fullError() {
    return QStringLiteral(
               "提醒记录已达上限（%1 条），无法再增加提醒。请重新启动程序，以清除已删除的提醒后再增加。")
        .arg(ReminderTable::kSlots);
}

ReminderTable ReminderBook::parse(const QByteArray& bytes, int* beyondLimit) {
    ReminderTable table;
    int beyond = 0;
    const qsizetype records = bytes.size() / ReminderRecord::kSize; // a partial last record is ignored
    ReminderRecord::Converter converter;
    for (qsizetype n = 0; n < records; ++n) {
        const char* raw = bytes.constData() + n * ReminderRecord::kSize;
        if (ReminderRecord::isEndMark(raw))
            break;
        const ReminderRecord record = converter.fromBytes(raw);
        // Flagged records are passed over before the limit is tested, so the count beyond the
        // limit covers live records only. The loop runs on past the limit just to make that count,
        // which load() reports.
        if (record.deleted)
            continue;
        if (table.count() >= ReminderTable::kLoadLimit)
            ++beyond;
        else
            table.append(record);
    }
    if (beyondLimit)
        *beyondLimit = beyond;
    return table;
}

ReminderBook::ReadResult ReminderBook::read(const QString& path) {
    ReadResult result;
    const Bytes b = readWhole(path);
    if (!b.ok) {
        result.ok = false;
        result.error = readError(path);
        return result;
    }
    result.table = parse(b.data, &result.beyondLimit);
    return result;
}

ReminderBook::FileRead ReminderBook::readFile(const QString& path, const QString& backupPath) {
    FileRead read;
    read.exists = QFileInfo::exists(path);
    Bytes b = readWhole(path);
    read.ok = b.ok || !read.exists;
    if (!read.ok)
        return read;
    read.bytes = std::move(b.data);
    read.table = parse(read.bytes, &read.beyondLimit);
    if (!backupPath.isEmpty() && !read.bytes.isEmpty())
        read.backupHoldsBytes = holds(backupPath, read.bytes);
    return read;
}

ReminderBook::LoadResult ReminderBook::LoadReminders() {
    return LoadReminders(readFile(path_));
}

ReminderBook::LoadResult ReminderBook::LoadReminders(FileRead read) {
    LoadResult result;
    if (!read.exists) {
        table_.clear();
        unreadable_ = false;
        if (!StoredFile::createEmpty(path_)) {
            result.ok = false;
            result.error = writeError(path_);
        }
        return result;
    }
    // An empty file stops here, so a backup that still holds reminders is not replaced by nothing.
    if (!takeIntoTable(result, read) || read.bytes.isEmpty())
        return result;
    const Result written = replaceWithTable(read.bytes, Rewrite::AtLoad, read.backupHoldsBytes);
    // beyondLimit stays as takeIntoTable set it, so the caller learns of the records left out even
    // when the rewrite failed.
    result.ok = written.ok;
    result.error = written.error;
    return result;
}

ReminderBook::LoadResult ReminderBook::ReloadReminders() {
    LoadResult result;
    FileRead read = readFile(path_);
    takeIntoTable(result, read);
    return result;
}

// The table is emptied even when the read failed, so no reminders from an earlier load stay
// behind. On success only the table is moved out of read; LoadReminders still needs its bytes for
// the backup.
bool ReminderBook::takeIntoTable(LoadResult& result, FileRead& read) {
    table_.clear();
    unreadable_ = !read.ok;
    if (unreadable_) {
        result.ok = false;
        result.error = readError(path_);
        return false;
    }
    table_ = std::move(read.table);
    result.beyondLimit = read.beyondLimit;
    return true;
}

// A backup that cannot be written ends the rewrite before the file itself is touched. The size
// shortcut is limited to AtLoad because flagging changes neither count nor size: three records
// with one newly flagged still make 3 * 60 = 180 bytes, yet the file must be rewritten.
ReminderBook::Result ReminderBook::replaceWithTable(const QByteArray& current, Rewrite when,
                                                   std::optional<bool> backupHoldsCurrent) {
    // Usually the backup and the compacted file already hold these very bytes (nothing was
    // deleted since the last start): writing and syncing them again would only slow the start.
    const bool backedUp = backupHoldsCurrent ? *backupHoldsCurrent : holds(backupPath_, current);
    if (!backedUp && !saveWhole(backupPath_, current))
        return {false, writeError(backupPath_)};
    // The file as the last start left it (equal to its backup, every record kept): it was
    // compacted then and nothing was added or deleted since, so encoding 20000 reminders again
    // to compare would only slow the start.
    if (when == Rewrite::AtLoad && backedUp &&
        static_cast<qsizetype>(table_.count()) * ReminderRecord::kSize == current.size())
        return {};
    // At a load, a 180-byte file with one flagged record parses to two rows, so the shortcut does
    // not apply and 120 bytes are written.
    const QByteArray compacted = table_.toBytes();
    if (compacted != current && !saveWhole(path_, compacted))
        return {false, writeError(path_)};
    return {};
}

ReminderBook::Result ReminderBook::AddReminder(const ReminderRecord& record) {
    if (table_.isFull())
        return {false, fullError()};
    QFile file(path_);
    if (!StoredFile::openForWriting(file, QIODevice::ReadWrite))
        return {false, writeError(path_)};
    // After the last whole record; a damaged partial record at the end is overwritten.
    const qint64 offset = file.size() / ReminderRecord::kSize * ReminderRecord::kSize;
    // A file of 130 bytes gives the offset 130 / 60 * 60 = 120, so the 10 stray bytes are
    // overwritten. The table takes the record only after this write succeeded, which keeps a
    // failed add out of it.
    if (!StoredFile::writeSynced(file, offset, record.toBytes()))
        return {false, writeError(path_)};
    file.close();
    table_.append(record);
    return {};
}

ReminderBook::Result ReminderBook::DeleteReminder(const QString& trimmedName, const QString& trimmedDate) {
    // The flags are set before the file is written and stay set when that fails, so the reminders
    // are gone from the table's answers until the file is loaded again.
    table_.markDeleted(trimmedName, trimmedDate);
    return RewriteReminderFile();
}

ReminderBook::Result ReminderBook::DeleteCustomerReminders(const QString& trimmedName,
                                                           const QSet<QString>& remainingNames) {
    table_.markCustomerDeleted(trimmedName, remainingNames);
    return RewriteReminderFile();
}

ReminderBook::Result ReminderBook::RewriteReminderFile() {
    if (unreadable_)
        return {false,
                readError(path_) +
                    QStringLiteral("\n为保护其中的数据，本次运行不改写该文件，删除只在本次运行中有效。")};
    const QFileInfo info(path_);
    if (!info.exists() || info.size() == 0)
        return {};
    // Read afresh rather than kept from the load, since AddReminder may have appended records
    // since then and the backup must hold the file as it now stands.
    const Bytes b = readWhole(path_);
    if (!b.ok)
        return {false, readError(path_)};
    return replaceWithTable(b.data, Rewrite::AfterChange);
}

void ReminderBook::readAhead() {
    // std::async copies both paths and readFile is static, so the worker touches no member of this
    // object. Destroying the future waits for the worker to end.
    early_ = std::async(std::launch::async, &ReminderBook::readFile, path_, backupPath_);
}

ReminderStore::LoadResult ReminderBook::load() {
    if (readOnly_) {
        const LoadResult loaded = ReloadReminders();
        return {loaded.ok, loaded.error, {}};
    }
    // get() leaves the future invalid, so an early read is used once and a later load reads the
    // file anew.
    const LoadResult loaded = LoadReminders(early_.valid() ? early_.get() : readFile(path_, backupPath_));
    ReminderStore::LoadResult result{loaded.ok, loaded.error, {}};
    if (loaded.beyondLimit > 0)
        result.notice =
            QStringLiteral(
                "提醒文件 %1 中的提醒超过 %2 条，其余 %3 条没有载入，已不在提醒文件中。\n"
                "它们仍保存在备份文件 %4 中，该备份会在下一次改写提醒文件时被替换，请先将其另行保存。")
                .arg(QDir::toNativeSeparators(path_))
                .arg(ReminderTable::kLoadLimit)
                .arg(loaded.beyondLimit)
                .arg(QDir::toNativeSeparators(backupPath_));
    return result;
}

ReminderStore::LoadResult ReminderBook::reload() {
    const LoadResult loaded = ReloadReminders();
    // Sent even after a failed read, because the table was emptied then.
    emit remindersChanged(QString(), true);
    return {loaded.ok, loaded.error, {}};
}

StoreResult ReminderBook::add(const QString& name, const QString& date, const QString& memo) {
    const Result written = AddReminder(ReminderRecord::make(name, date, memo));
    // The table is unchanged after a failed add, so there is nothing to announce.
    if (written.ok)
        emit remindersChanged(ReminderRecord::filedName(name), true);
    return {written.ok, written.error};
}

StoreResult ReminderBook::removeOn(const QString& trimmedName, const QString& trimmedDate) {
    const Result written = DeleteReminder(trimmedName, trimmedDate);
    // Sent whatever the file write gave, since the table already carries the flags.
    emit remindersChanged(trimmedName, true);
    return {written.ok, written.error};
}

StoreResult ReminderBook::removeCustomer(const QString& trimmedName, const QSet<QString>& remainingNames) {
    const Result written = DeleteCustomerReminders(trimmedName, remainingNames);
    emit remindersChanged(trimmedName, true);
    return {written.ok, written.error};
}

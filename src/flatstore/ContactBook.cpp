/*
 * Keeps an in-memory contact table and a file of fixed-size records in step. Loading comes first:
 * it fills the table and sets the counters on which later writes depend. Adding or modifying a
 * contact writes its single record, while removals and imports change the table and then rewrite
 * the whole file. The save at exit catches up on whatever is still due. Listeners are told after
 * the write attempt, even a failed one, because the table has changed by then.
 */
#include "flatstore/ContactBook.h"

#include "store/StoredText.h"

#include "core/Cp936.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

ContactBook::ContactBook(QString path, QObject* parent, bool readOnly)
    : ContactStore(parent), path_(std::move(path)), readOnly_(readOnly) {}

ContactBook::FileRead ContactBook::readFile(const QString& path) {
    FileRead read;
    read.exists = QFileInfo::exists(path);
    if (!read.exists)
        return read;
    const std::optional<QByteArray> bytes = StoredFile::readAll(path);
    if (!bytes) {
        read.ok = false;
        return read;
    }
    // The division rounds up so that a partial tail counts as a record: 501 bytes give (501 + 249)
    // / 250 = 3, the third with one byte of its own.
    const QByteArray& data = *bytes;
    // A damaged last record is read as if padded with zero bytes, so nothing in it is lost.
    read.records = static_cast<int>((data.size() + kContactRecordSize - 1) / kContactRecordSize);
    // Rows past the capacity are not loaded, so an oversized file must not reserve space for them.
    read.table.reserve(std::min(read.records, ContactTable::kCapacity));
    for (int r = 0; r < read.records; ++r) {
        const qsizetype offset = static_cast<qsizetype>(r) * kContactRecordSize;
        // A cut-off last record can end inside its name field; the minimum keeps the test below
        // within the data.
        const qsizetype nameBytes = std::min<qsizetype>(kContactFields[kName].width, data.size() - offset);
        const char* raw = data.constData() + offset;
        // Only zero bytes make a record skipped; a name of blanks is still loaded. This test
        // precedes the capacity test, so an empty record never counts as dropped.
        if (std::all_of(raw, raw + nameBytes, [](char c) { return c == '\0'; })) {
            ++read.skipped;
            continue;
        }
        if (read.table.isFull()) {
            ++read.dropped;
            continue;
        }
        // The number passed is the position in the file, counting skipped records: if record 2 is
        // skipped, record 3 becomes row 2 but is still written back to record 3.
        read.table.AppendLoadedRow(r + 1, data, offset);
    }
    return read;
}

ContactBook::LoadResult ContactBook::LoadContacts() {
    return LoadContacts(readFile(path_));
}

// Table and counters are reset before the outcome of the read is looked at, so after a failed load
// no contacts of the earlier one remain. modified_ is not touched here; reload clears it itself.
ContactBook::LoadResult ContactBook::LoadContacts(FileRead read) {
    LoadResult result;
    table_.clear();
    skipped_ = 0;
    dropped_ = 0;
    writeFailed_ = false;
    if (!read.exists) {
        if (!StoredFile::createEmpty(path_)) {
            result.error = StoredFile::writeError(path_);
            return result;
        }
        nextRecord_ = 1;
        result.ok = true;
        return result;
    }
    if (!read.ok) {
        result.error = StoredFile::readError(path_);
        return result;
    }
    table_ = std::move(read.table);
    skipped_ = read.skipped;
    dropped_ = read.dropped;
    // Counts each record in the file, skipped ones too, so an added contact never lands on an
    // existing record. Five records with one skipped give four rows, and the next contact goes to
    // record 6.
    nextRecord_ = read.records + 1;
    result.ok = true;
    result.skippedRecords = skipped_;
    result.droppedRecords = dropped_;
    return result;
}

QString ContactBook::listCell(int row, int field) const {
    if (field != kName)
        return TextUtil::TrimTrailing(table_.text(row, field));
    return shownName(table_.name(row));
}

QStringList ContactBook::listRow(int row) const {
    QStringList cells;
    cells.reserve(kContactFieldCount);
    for (int k = 0; k < kContactFieldCount; ++k)
        cells.append(listCell(row, k));
    return cells;
}

QList<QStringList> ContactBook::listRows() const {
    QList<QStringList> rows;
    const QList<int> listed = table_.listedRows();
    rows.reserve(listed.size());
    for (const int n : listed)
        rows.append(listRow(n));
    return rows;
}

// Walks the same listedRows as listRows, so cell i of a column belongs to row i of the list.
QStringList ContactBook::listColumn(int field) const {
    QStringList cells;
    const QList<int> listed = table_.listedRows();
    cells.reserve(listed.size());
    for (const int n : listed)
        cells.append(listCell(n, field));
    return cells;
}

// The capacity test has to come first: it overrules both a changed table and a failed
// single-record write.
bool ContactBook::saveDue(int listRowCount) const {
    if (dropped_ > 0)
        return false; // records beyond the capacity are in the file only: never rewrite it
    if (modified_ || writeFailed_)
        return true;
    return skipped_ > 0 && listRowCount > 0;
}

ContactBook::WriteResult ContactBook::SaveContacts(int listRowCount) {
    if (!saveDue(listRowCount))
        return {};
    return RewriteContacts();
}

ContactBook::WriteResult ContactBook::RewriteContacts() {
    WriteResult result;
    if (dropped_ > 0)
        return result; // records beyond the capacity are in the file only: never rewrite it
    // Picks rows by the same test and in the same order as fileBytes. The two must stay alike, or
    // the new record numbers would point at other contacts' records.
    QList<int> live;
    for (int n = 1; n <= table_.count(); ++n)
        if (table_.name(n) != ContactTable::kDeletedMark)
            live.append(n);
    // The file is replaced before any number changes, so after a failure the rows' record numbers
    // still match the old file.
    if (!StoredFile::replace(path_, fileBytes())) {
        result.ok = false;
        result.error = StoredFile::writeError(path_);
        return result;
    }
    // The file now holds the live rows one after the other: later single-record writes must
    // follow them there. A deleted row has no record any more.
    for (int n = 1; n <= table_.count(); ++n)
        table_.setRecordNumber(n, 0);
    // With rows 1 to 3 and row 2 deleted, row 1 gets record 1, row 3 gets record 2, row 2 keeps 0
    // and nextRecord_ becomes 3.
    for (qsizetype i = 0; i < live.size(); ++i)
        table_.setRecordNumber(live.at(i), static_cast<int>(i) + 1);
    nextRecord_ = static_cast<int>(live.size()) + 1;
    skipped_ = 0;
    // Each live row is now in the file, including one whose own write failed earlier. modified_
    // stays as it is, so after a removal or import the save at exit writes the file again.
    writeFailed_ = false;
    return result;
}

QByteArray ContactBook::fileBytes() const {
    QByteArray data;
    data.reserve(static_cast<qsizetype>(table_.count()) * kContactRecordSize);
    for (int n = 1; n <= table_.count(); ++n)
        if (table_.name(n) != ContactTable::kDeletedMark)
            data.append(table_.recordBytes(n));
    return data;
}

ContactBook::WriteResult ContactBook::WriteContactRecord(const QString& path, int recordNumber,
                                                         const QByteArray& record) {
    WriteResult result;
    // Record numbers start at 1, so record 3 begins at byte 500. The cast comes before the
    // multiplication to keep it in 64 bits.
    const qint64 offset = static_cast<qint64>(recordNumber - 1) * kContactRecordSize;
    // The checks run before writeAt, so a bad number or a record of the wrong length never touches
    // the file; it would shift or overwrite neighbouring records.
    if (recordNumber < 1 || record.size() != kContactRecordSize ||
        !StoredFile::writeAt(path, offset, record)) {
        result.ok = false;
        result.error = StoredFile::writeError(path);
    }
    return result;
}

ContactBook::WriteResult ContactBook::WriteRow(int row) {
    WriteResult result;
    // Record number 0 marks a row without a record, as a deleted row is after a rewrite; writing
    // it would need an offset before the start of the file.
    if (row < 1 || row > table_.count() || table_.recordNumber(row) < 1) {
        result.ok = false;
        result.error = StoredFile::writeError(path_);
        return result;
    }
    result = WriteContactRecord(path_, table_.recordNumber(row), table_.recordBytes(row));
    if (!result.ok)
        writeFailed_ = true;
    return result;
}

bool ContactBook::AppendContactRow(const ContactRecord& fields) {
    if (!table_.AppendContactRow(fields, nextRecord_))
        return false;
    // The number is used up only when the row was really added, so a full table leaves no gap in
    // the file.
    ++nextRecord_;
    return true;
}

QString ContactBook::readOnlyMessage() const {
    return QStringLiteral("客户资料文件 %1 中的记录超过 %2 条，本次运行只载入了前 %2 条，"
                          "程序不会改写该文件，客户资料暂为只读：不能删除或导入联系人。\n"
                          "请先将该文件中的记录减少到 %2 条以内，再重新启动程序。")
        .arg(QDir::toNativeSeparators(path_))
        .arg(ContactTable::kCapacity);
}

void ContactBook::readAhead() {
    // readFile is static and gets its own copy of the path, so the other thread touches no member
    // of this object.
    early_ = std::async(std::launch::async, &ContactBook::readFile, path_);
}

ContactStore::LoadResult ContactBook::load() {
    // Tested before LoadContacts, which would create the missing file.
    if (readOnly_ && !QFileInfo::exists(path_)) {
        ContactStore::LoadResult missing;
        missing.ok = false;
        missing.missing = true;
        return missing;
    }
    // get() waits for the early read to finish and leaves the future invalid, so its result serves
    // one load and a later reload reads the file anew.
    const LoadResult loaded = early_.valid() ? LoadContacts(early_.get()) : LoadContacts();
    ContactStore::LoadResult result{loaded.ok, loaded.error, {}};
    if (loaded.ok && loaded.droppedRecords > 0)
        result.notice = QStringLiteral("客户资料文件 %1 中的记录超过 %2 条，只显示了前 %2 条。\n其余 %3 "
                                       "条记录仍保存在文件中，本次运行不会改写该文件，也不能删除或导入联系人。")
                            .arg(QDir::toNativeSeparators(path_))
                            .arg(ContactTable::kCapacity)
                            .arg(loaded.droppedRecords);
    return result;
}

ContactStore::LoadResult ContactBook::reload() {
    clearModified();
    // Ids are row numbers, and after a reload a row may hold a different contact, so the old
    // counts mean nothing.
    versions_.clear();
    ContactStore::LoadResult result = load();
    ContactChange change;
    change.reloaded = true;
    emit contactsChanged(change);
    return result;
}

QString ContactBook::tableFullMessage() {
    return QStringLiteral("客户资料已达 %1 条的上限，无法再增加联系人，本次输入的资料没有保存。\n"
                          "本次运行中删除的联系人也占用名额，重新启动程序后才会释放。")
        .arg(ContactTable::kCapacity);
}

ContactStore::Added ContactBook::add(const ContactRecord& fields) {
    if (!AppendContactRow(fields))
        return {0, StoreResult::failed(tableFullMessage())};
    // The new row is the last one, so the count is its number. If the write fails, the id is still
    // returned with the error: the contact is in the table and WriteRow has made the exit rewrite
    // due.
    const ContactId id = table_.count();
    const WriteResult written = WriteRow(id);
    ContactChange change;
    change.added = {id};
    emit contactsChanged(change);
    return {id, {written.ok, written.error}};
}

StoreResult ContactBook::modify(ContactId id, qint64 shownVersion, const ContactRecord& fields) {
    // Guards against overwriting a newer change. If two editors both opened version 0, the first
    // save raises it to 1 and the second, still presenting 0, is refused.
    if (!table_.isListed(id) || version(id) != shownVersion)
        return {false, changedSinceShownMessage(), true};
    // Starts at 1, so field 0 keeps its stored value whatever the given record holds there.
    for (int k = 1; k < kContactFieldCount; ++k)
        table_.setField(id, k, fields[k]);
    const WriteResult written = WriteRow(id);
    // Counted even when the write failed, since the row in the table is already different.
    ++versions_[id];
    ContactChange change;
    change.modified = {id};
    emit contactsChanged(change);
    return {written.ok, written.error};
}

ContactStore::Removed ContactBook::remove(const QList<ContactId>& ids) {
    Removed removed;
    if (overCapacity()) {
        removed.result = StoreResult::failed(readOnlyMessage());
        return removed;
    }
    QStringList names;
    ContactChange change;
    for (const ContactId id : ids) {
        if (!table_.isListed(id))
            continue;
        // Has to be read before MarkContactDeleted, which overwrites the name with the deleted
        // mark.
        const QString name = TextUtil::TrimBlanks(table_.name(id));
        if (!names.contains(name))
            names.append(name);
        table_.MarkContactDeleted(id);
        ++versions_[id];
        change.removed.append(id);
    }
    // Collected only after all marks are set. If two contacts share a name and one is removed, the
    // name remains and is not reported in namesGone; it is once both are removed.
    for (const int row : table_.listedRows())
        removed.remainingNames.insert(TextUtil::TrimBlanks(table_.name(row)));
    for (const QString& name : std::as_const(names))
        if (!removed.remainingNames.contains(name))
            removed.namesGone.append(name);
    // Set before the rewrite, so that if it fails the deletion is still due at exit.
    setModified();
    const WriteResult written = RewriteContacts();
    removed.result = {written.ok, written.error};
    emit contactsChanged(change);
    return removed;
}

ContactStore::Imported ContactBook::importBatch(const QList<ContactRecord>& records) {
    Imported imported;
    if (overCapacity()) {
        imported.result = StoreResult::failed(readOnlyMessage());
        return imported;
    }
    for (const ContactRecord& record : records) {
        // A full table ends the batch without an error: ten records with room for four give four
        // ids, and the caller can tell by comparing the counts. The rows get provisional record
        // numbers here and their final ones from the rewrite below.
        if (!AppendContactRow(record))
            break;
        imported.ids.append(table_.count());
    }
    setModified();
    const WriteResult written = RewriteContacts();
    imported.result = {written.ok, written.error};
    ContactChange change;
    change.added = imported.ids;
    emit contactsChanged(change);
    return imported;
}

StoreResult ContactBook::saveAtExit() {
    const WriteResult written = SaveContacts(static_cast<int>(table_.listedRows().size()));
    exitSaveFailed_ = !written.ok;
    return {written.ok, written.error};
}

std::optional<ContactStore::Unsaved> ContactBook::unsaved() const {
    if (!exitSaveFailed_)
        return std::nullopt;
    // Hands over the path and the very bytes the failed save tried to write, built again from the
    // table.
    return Unsaved{path_, fileBytes()};
}

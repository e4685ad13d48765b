/*
 * Copies a whole customer book from the flat files to the PostgreSQL tables or back. toServer
 * tests the folder, the schema and the row counts before copyIntoServer writes contacts,
 * reminders, histories and calls through the server stores, and it empties the tables again if a
 * step fails. toFolder reads contacts and reminders into memory and checks them against the
 * folder's limits before it creates or writes anything, then takes histories and calls from the
 * server as it goes. Both directions stop at the first error and hand back an Outcome, whose
 * counts describe() turns into the report.
 */
#include "book/BookMigration.h"

#include "core/Cp936.h"
#include "core/DataDir.h"
#include "core/HistoryFileName.h"
#include "core/StoredFile.h"
#include "flatstore/CallLog.h"
#include "flatstore/ContactBook.h"
#include "flatstore/HistoryFolder.h"
#include "flatstore/ReminderBook.h"
#include "reminders/TodayList.h"
#include "serverstore/ServerCallLog.h"
#include "serverstore/ServerConnection.h"
#include "serverstore/ServerContacts.h"
#include "serverstore/ServerHistories.h"
#include "serverstore/ServerReminders.h"
#include "serverstore/ServerSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <dirent.h>

namespace {

using BookMigration::Outcome;

// Starts from a fresh Outcome, so a failure carries the message alone: counts and notes gathered
// up to that point are dropped.
Outcome failed(const QString& error) {
    Outcome outcome;
    outcome.ok = false;
    outcome.error = error;
    return outcome;
}

// Used both to decide that the target is empty and to clear it after a failed copy. A table that
// copyIntoServer starts to fill must be listed here too, or old rows would go unnoticed and half a
// copy would stay behind.
const QStringList kTables{QStringLiteral("velmora.contacts"), QStringLiteral("velmora.reminders"),
                          QStringLiteral("velmora.history_entries"), QStringLiteral("velmora.calls")};

// Rows in the book's tables; -1 with the error when the server cannot tell.
qint64 rowsOnServer(ServerConnection& connection, QString& error) {
    // The four counts are added up because the caller needs just one answer: zero means empty. A
    // count is never below zero, which leaves -1 free to mean an error.
    qint64 rows = 0;
    for (const QString& table : kTables) {
        ServerConnection::Run run = connection.run(QStringLiteral("SELECT count(*) FROM %1").arg(table));
        if (!run.ok || !run.query.next()) {
            error = run.error;
            return -1;
        }
        rows += run.query.value(0).toLongLong();
    }
    return rows;
}

// The customers whose history files the folder holds, each once, in the folder's name order.
QStringList historyCustomers(const QString& folder, QStringList& notes) {
    // The folder is read with opendir rather than QDir so that names arrive as raw bytes. A name
    // in code page 936 is often not valid UTF-8, and decoding it first would lose the bytes needed
    // to recognise it.
    QStringList names;
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return names;
    QList<QByteArray> files;
    while (const dirent* entry = ::readdir(dir)) {
        // The name is copied at once, since the entry readdir returns may be overwritten by the
        // next call.
        const QByteArray file(entry->d_name);
        if (file != "." && file != ".." && !StoredFile::isTemporaryName(file))
            files.append(file);
    }
    ::closedir(dir);
    // readdir promises no order; sorting by bytes makes the order of customers, and so of the rows
    // added for them, the same on each run.
    std::sort(files.begin(), files.end());
    for (const QByteArray& file : std::as_const(files)) {
        const QString utf8 = QString::fromUtf8(file);
        std::optional<QString> name;
        // Invalid UTF-8 decodes to replacement characters, so encoding the text again gives other
        // bytes. The bytes D5 C5, 张 in code page 936, come back as EF BF BD sequences, the
        // comparison fails and the second decoding gets its turn.
        if (utf8.toUtf8() == file)
            name = HistoryFileName::nameForFileName(utf8);
        if (!name) {
            // A file named in code page 936, as a folder copied from Windows may hold.
            const QString decoded = Cp936::decode(file);
            // The same round trip guards this decoding: the customer name must lead back to
            // exactly this file name, otherwise the file is noted and left out.
            if (HistoryFileName::gbkFileName(decoded) == file)
                name = decoded;
        }
        if (!name) {
            notes.append(QStringLiteral("历史文件夹中的“%1”不是任何客户的历史文件，没有复制。").arg(QString::fromLocal8Bit(file)));
            continue;
        }
        // One customer can have a file under each encoding. Both lead to the same name, and
        // listing it twice would add that customer's entries to the server twice.
        if (!names.contains(*name))
            names.append(*name);
    }
    return names;
}

// Every day's log in the folder: "yy-mm-dd.txt".
QList<QDate> logDays(const QString& folder) {
    static const QRegularExpression dayFile(QStringLiteral("^(\\d\\d)-(\\d\\d)-(\\d\\d)\\.txt$"));
    QList<QDate> days;
    for (const QString& file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = dayFile.match(file);
        if (!match.hasMatch())
            continue;
        // The two-digit year is taken as 20yy. "24-02-30.txt" fits the pattern but gives an
        // invalid date and is passed over; "24-02-29.txt" gives 29 February 2024. Comparing with
        // CallLog::fileName makes sure that the log later opened for this day is the file found
        // here.
        const QDate day(2000 + match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (day.isValid() && CallLog::fileName(day) == file)
            days.append(day);
    }
    return days;
}

// Expects empty tables. When a step fails, the rows added before it are not taken back here;
// toServer does that.
Outcome copyIntoServer(const DataDir& from, const std::shared_ptr<ServerConnection>& connection, const QString& desk) {
    Outcome outcome;
    // Contacts: as a start reads them (records without a name are no contacts).
    const ContactBook::FileRead contacts = ContactBook::readFile(from.personFile());
    if (!contacts.ok)
        return failed(StoredFile::readError(from.personFile()));
    if (contacts.dropped > 0)
        outcome.notes.append(QStringLiteral("客户资料文件中超过 %1 条的 %2 条记录本程序从不读取，没有复制。")
                                 .arg(ContactTable::kCapacity)
                                 .arg(contacts.dropped));
    QList<ContactRecord> records;
    // Follows listedRows() rather than the raw table, so the batch holds the listed contacts in
    // their listed order.
    for (const int row : contacts.table.listedRows())
        records.append(contacts.table.record(row));
    ServerContacts serverContacts(connection);
    const ContactStore::Imported imported = serverContacts.importBatch(records);
    if (!imported.result.ok)
        return failed(imported.result.error);
    // Counts the ids the import handed out rather than the records sent to it.
    outcome.counts.contacts = static_cast<int>(imported.ids.size());

    // Reminders: the live records of the reminder file, as a start reads them. Its backup is a
    // copy of an earlier state that the program never reads.
    const ReminderBook::ReadResult reminders = ReminderBook::read(from.reminderFile());
    if (!reminders.ok)
        return failed(reminders.error);
    if (reminders.beyondLimit > 0)
        outcome.notes.append(QStringLiteral("提醒文件中超过 %1 条的 %2 条提醒本程序从不读取，没有复制。")
                                 .arg(ReminderTable::kLoadLimit)
                                 .arg(reminders.beyondLimit));
    ServerReminders serverReminders(connection);
    serverReminders.load();
    for (const ReminderRecord& r : reminders.table.records()) {
        const StoreResult added = serverReminders.add(r.name, r.date, r.memo);
        if (!added.ok)
            return failed(added.error);
        ++outcome.counts.reminders;
    }

    // Histories, whichever way their files are named.
    HistoryFolder histories(from.history());
    ServerHistories serverHistories(connection);
    // The names are already decoded, so a customer reaches the server under the same name
    // whichever encoding the file name had. Files that match no customer add their notes to this
    // outcome.
    for (const QString& name : historyCustomers(from.history(), outcome.notes)) {
        const HistoryStore::Entries entries = histories.historyOf(name);
        if (!entries.ok)
            return failed(entries.error);
        for (const QString& entry : entries.entries) {
            const StoreResult added = serverHistories.addEntry(name, entry);
            if (!added.ok)
                return failed(added.error);
        }
        // The server knows a customer's history only by its entries, so a history file with none
        // leaves no trace there and is not counted as a customer.
        if (!entries.entries.isEmpty()) {
            ++outcome.counts.histories;
            outcome.counts.historyEntries += static_cast<int>(entries.entries.size());
        }
    }

    // Every day's calls, as this desk's.
    for (const QDate& day : logDays(from.logFiles())) {
        const CallLog::ReadResult log = CallLog(from.logFiles(), day).readExisting();
        if (!log.error.isEmpty())
            return failed(log.error);
        // A ServerCallLog is tied to one desk and one day, hence a new one for each log file. All
        // of them share the one connection.
        ServerCallLog calls(connection, desk, day);
        for (const QString& line : log.lines) {
            const QString error = calls.append(line);
            if (!error.isEmpty())
                return failed(error);
        }
        ++outcome.counts.callDays;
        outcome.counts.calls += static_cast<int>(log.lines.size());
    }
    return outcome;
}

// Decides whether toFolder may write. A missing or zero-length contact or reminder file counts as
// empty, because QFileInfo::size() is 0 for both. In the history folder hidden and special files
// count as well as ordinary ones, and in the log folder an ordinary file counts even if its name
// is no day's. Sub-folders are not looked at.
bool folderHoldsABook(const DataDir& data) {
    const auto hasBytes = [](const QString& path) { return QFileInfo(path).size() > 0; };
    return hasBytes(data.personFile()) || hasBytes(data.reminderFile()) ||
           !QDir(data.history()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty() ||
           !QDir(data.logFiles()).entryList(QDir::Files).isEmpty();
}

// Ends each line with CR LF, the last one included: "a" and "b" become the six bytes of
// "a\r\nb\r\n". No lines give no bytes.
QByteArray linesBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += Cp936::encode(line) + "\r\n";
    return bytes;
}

} // namespace

namespace BookMigration {

// The chained arg() calls fill %1 to %6 in turn, so their order must follow the sentence. Since
// all the values are numbers, none can bring in a new % marker.
QString describe(const Counts& counts) {
    return QStringLiteral("%1 位联系人、%2 条提醒、%3 位客户的 %4 条历史记录、%5 天的 %6 条通话记录")
        .arg(counts.contacts)
        .arg(counts.reminders)
        .arg(counts.histories)
        .arg(counts.historyEntries)
        .arg(counts.callDays)
        .arg(counts.calls);
}

Outcome toServer(const DataDir& from, const ServerAddress& to, const QString& desk) {
    if (!QFileInfo(from.root()).isDir())
        return failed(QStringLiteral("找不到资料文件夹：%1").arg(QDir::toNativeSeparators(from.root())));
    // Only existence is asked for: a contact file of zero length passes, and the other parts of
    // the book are still copied.
    if (!QFileInfo::exists(from.personFile()))
        return failed(QStringLiteral("资料文件夹中没有客户资料文件：%1").arg(QDir::toNativeSeparators(from.personFile())));
    // Shared, because the server stores made in copyIntoServer hold the same connection while this
    // function keeps it for the clean-up.
    const auto connection = std::make_shared<ServerConnection>(to);
    const QString refused = ServerSchema::check(*connection);
    if (!refused.isEmpty())
        return failed(refused);
    QString error;
    const qint64 rows = rowsOnServer(*connection, error);
    // The error value has to be handled before the test for existing rows, as -1 would otherwise
    // pass for an empty book.
    if (rows < 0)
        return failed(error);
    if (rows > 0)
        return failed(QStringLiteral("%1 中已有资料，没有复制任何内容：只能复制到空的资料库。").arg(connection->serverName()));
    Outcome outcome = copyIntoServer(from, connection, desk);
    // Deleting whole tables is acceptable here only because they were counted as empty just
    // before. This clean-up must stay behind that check, or a failed copy would wipe a book that
    // was already there.
    if (!outcome.ok) {
        // Half a copy is no book: the target goes back to empty, as it was.
        for (const QString& table : kTables)
            connection->run(QStringLiteral("DELETE FROM %1").arg(table));
    }
    return outcome;
}

Outcome toFolder(const ServerAddress& from, const DataDir& to, QDate today) {
    const auto connection = std::make_shared<ServerConnection>(from);
    ServerContacts::Read contacts = ServerContacts::readAll(*connection);
    if (!contacts.ok)
        return failed(contacts.error);
    // Too many contacts stop the move instead of being cut off at the capacity, and this is tested
    // while the folder is still untouched.
    if (contacts.order.size() > ContactTable::kCapacity)
        return failed(QStringLiteral("%1 有 %2 位联系人，超过资料文件夹能保存的 %3 位，没有复制任何内容。")
                          .arg(connection->serverName())
                          .arg(contacts.order.size())
                          .arg(ContactTable::kCapacity));
    ServerConnection::Run reminderRows = connection->run(
        QStringLiteral("SELECT name, day, memo FROM velmora.reminders ORDER BY id"));
    if (!reminderRows.ok)
        return failed(reminderRows.error);
    ReminderTable reminders;
    int reminderCount = 0;
    while (reminderRows.query.next()) {
        // Rows past the limit are still counted but no longer stored, so the message below can
        // give the full number. With a limit of 3 and 5 rows, three are appended and the count
        // ends at 5.
        if (++reminderCount > ReminderTable::kLoadLimit)
            continue;
        reminders.append(ReminderRecord::make(reminderRows.query.value(0).toString(),
                                              reminderRows.query.value(1).toString(),
                                              reminderRows.query.value(2).toString()));
    }
    if (reminderCount > ReminderTable::kLoadLimit)
        return failed(QStringLiteral("%1 有 %2 条提醒，超过资料文件夹能保存的 %3 条，没有复制任何内容。")
                          .arg(connection->serverName())
                          .arg(reminderCount)
                          .arg(ReminderTable::kLoadLimit));
    // Tested before ensureFolders() and the first write, so a refused folder is left as it was
    // found. A root that does not exist yet is accepted and created next.
    if (QFileInfo(to.root()).exists() && folderHoldsABook(to))
        return failed(QStringLiteral("资料文件夹 %1 中已有资料，没有复制任何内容：只能复制到空的资料文件夹。")
                          .arg(QDir::toNativeSeparators(to.root())));
    if (const std::optional<QString> missing = to.ensureFolders())
        return failed(QStringLiteral("无法建立文件夹：%1").arg(QDir::toNativeSeparators(*missing)));

    Outcome outcome;
    // Contacts: the file as the program writes it.
    ContactBook book(to.personFile());
    book.LoadContacts();
    QList<ContactRecord> records;
    // The ids in order carry the sequence of the contacts, while rows is looked up by id; going
    // through rows directly would not promise that sequence.
    for (const ContactId id : std::as_const(contacts.order))
        records.append(contacts.rows.value(id).fields);
    const ContactStore::Imported imported = book.importBatch(records);
    if (!imported.result.ok)
        return failed(imported.result.error);
    outcome.counts.contacts = static_cast<int>(imported.ids.size());

    // Reminders: the file and its backup as a start leaves them, the backup an exact copy.
    const QByteArray reminderBytes = reminders.toBytes();
    if (!StoredFile::replace(to.reminderFile(), reminderBytes))
        return failed(StoredFile::writeError(to.reminderFile()));
    if (!StoredFile::replace(to.reminderBackup(), reminderBytes))
        return failed(StoredFile::writeError(to.reminderBackup()));
    outcome.counts.reminders = reminders.count();

    // Histories, one file per customer.
    ServerConnection::Run customers = connection->run(
        QStringLiteral("SELECT customer FROM velmora.history_entries GROUP BY customer ORDER BY min(id)"));
    if (!customers.ok)
        return failed(customers.error);
    ServerHistories serverHistories(connection);
    HistoryFolder histories(to.history());
    QStringList names;
    // All names are collected first, so this query has been read to its end before historyOf()
    // runs its own on the same connection.
    while (customers.query.next())
        names.append(customers.query.value(0).toString());
    for (const QString& name : std::as_const(names)) {
        const HistoryStore::Entries entries = serverHistories.historyOf(name);
        if (!entries.ok)
            return failed(entries.error);
        const FileResult written = histories.SaveHistory(name, entries.entries);
        if (!written.ok)
            return failed(written.error);
        ++outcome.counts.histories;
        outcome.counts.historyEntries += static_cast<int>(entries.entries.size());
    }

    // Every desk's calls, a day's in one log.
    ServerConnection::Run calls =
        connection->run(QStringLiteral("SELECT day, entry FROM velmora.calls ORDER BY day, desk, id"));
    if (!calls.ok)
        return failed(calls.error);
    // Brings the calls of all desks on one day together under one key. With desks A and B both
    // calling on 1 March, the query's order puts A's lines first, then B's, each by id, and one
    // file receives them all. A day without rows gets no file.
    QMap<QDate, QStringList> days;
    while (calls.query.next())
        days[calls.query.value(0).toDate()].append(calls.query.value(1).toString());
    for (auto day = days.cbegin(); day != days.cend(); ++day) {
        const QString path = QDir(to.logFiles()).filePath(CallLog::fileName(day.key()));
        if (!StoredFile::replace(path, linesBytes(day.value())))
            return failed(StoredFile::writeError(path));
        ++outcome.counts.callDays;
        outcome.counts.calls += static_cast<int>(day.value().size());
    }

    // Today's reminder list, as the program makes it at a start.
    const TodayList::WriteResult list = TodayList::write(to.todayList(), reminders.dueOn(today));
    if (!list.ok)
        return failed(list.error);
    return outcome;
}

} // namespace BookMigration

/*
 * Keeps reminders as rows queried on demand and holds just their number in memory. load checks the
 * schema and sets that number, add raises it and the two removals lower it, and isFull compares it
 * with the capacity, so load has to come first. A row carries the name as written and also
 * filed_name, the cut and trimmed form by which a customer's reminders are found and deleted.
 * Successful writes emit remindersChanged with true.
 */
#include "serverstore/ServerReminders.h"

#include "core/TextUtil.h"
#include "reminders/ReminderRecord.h"
#include "reminders/TodayList.h"
#include "serverstore/ServerConnection.h"
#include "serverstore/ServerSchema.h"
#include "store/StoredText.h"

#include <QSqlQuery>

ServerReminders::ServerReminders(std::shared_ptr<ServerConnection> connection, QObject* parent)
    : ReminderStore(parent), connection_(std::move(connection)) {}

QString ServerReminders::location() const {
    return connection_->serverName();
}

ReminderStore::LoadResult ServerReminders::load() {
    // Checked before counting, so that an absent or outdated book is refused with its own message
    // instead of an SQL error about a table.
    const QString refused = ServerSchema::check(*connection_);
    if (!refused.isEmpty())
        return {false, refused, {}};
    ServerConnection::Run run = connection_->run(QStringLiteral("SELECT count(*) FROM velmora.reminders"));
    if (!run.ok || !run.query.next())
        return {false, run.error, {}};
    // The starting point for this desk's own additions and removals; another desk's changes enter
    // the count at the next load.
    count_ = run.query.value(0).toLongLong();
    return {};
}

ReminderStore::LoadResult ServerReminders::reload() {
    const LoadResult result = load();
    // The empty name stands for every name. It is emitted even when load failed.
    emit remindersChanged(QString(), true);
    return result;
}

QString ServerReminders::fullMessage() const {
    return QStringLiteral("%1 的提醒已达 %2 条的上限，无法再增加提醒。").arg(location()).arg(kCapacity);
}

QStringList ServerReminders::remindersOf(const QString& trimmedName) const {
    // The name is cut as it was when filed, since a longer one would match no row. A failed query
    // gives an empty list.
    ServerConnection::Run run = connection_->run(
        QStringLiteral("SELECT day, memo FROM velmora.reminders WHERE filed_name = ? ORDER BY id"),
        {ReminderRecord::filedName(trimmedName)});
    QStringList lines;
    while (run.ok && run.query.next())
        lines.append(TextUtil::TrimBlanks(run.query.value(0).toString()) + u'\t' +
                     TextUtil::TrimBlanks(run.query.value(1).toString()));
    return lines;
}

QStringList ServerReminders::dueOn(QDate date) const {
    // The expression rtrim(day) is the one the reminders_day index is built on; written
    // differently, the query could not use that index.
    ServerConnection::Run run = connection_->run(
        QStringLiteral("SELECT name, day, memo FROM velmora.reminders WHERE rtrim(day) = ? ORDER BY id"),
        {TodayList::todayKey(date)});
    QStringList lines;
    while (run.ok && run.query.next()) {
        // Each field blank-padded to its width, as the reminder file gives it.
        const ReminderRecord r = ReminderRecord::make(run.query.value(0).toString(), run.query.value(1).toString(),
                                                      run.query.value(2).toString());
        lines.append(r.name + u'\t' + r.date + u'\t' + r.memo);
    }
    return lines;
}

StoreResult ServerReminders::add(const QString& name, const QString& date, const QString& memo) {
    if (isFull())
        return StoreResult::failed(fullMessage());
    // make brings each field to its file width, and the INSERT then drops the trailing padding.
    // Leading blanks stay in name but not in filed_name, because lookups come with trimmed names.
    const ReminderRecord r = ReminderRecord::make(BookText(name), BookText(date), BookText(memo));
    const QString filed = TextUtil::TrimBlanks(r.name);
    const ServerConnection::Run run = connection_->run(
        QStringLiteral("INSERT INTO velmora.reminders (name, filed_name, day, memo) VALUES (?, ?, ?, ?)"),
        {TextUtil::TrimTrailing(r.name), filed, TextUtil::TrimTrailing(r.date), TextUtil::TrimTrailing(r.memo)});
    if (!run.ok)
        return StoreResult::failed(run.error);
    ++count_;
    emit remindersChanged(ReminderRecord::filedName(name), true);
    return {};
}

StoreResult ServerReminders::removeOn(const QString& trimmedName, const QString& trimmedDate) {
    // Stored days lose just their trailing blanks on the way in, so btrim removes leading ones too
    // before the comparison. Several reminders of the customer on that day go together.
    const ServerConnection::Run run = connection_->run(
        QStringLiteral("DELETE FROM velmora.reminders WHERE filed_name = ? AND btrim(day, ' ') = ?"),
        {ReminderRecord::filedName(trimmedName), trimmedDate});
    if (!run.ok)
        return StoreResult::failed(run.error);
    // Lowered by the rows really deleted, which may be none or several.
    count_ -= run.query.numRowsAffected();
    emit remindersChanged(trimmedName, true);
    return {};
}

StoreResult ServerReminders::removeCustomer(const QString& trimmedName, const QSet<QString>& remainingNames) {
    // Two long names may be cut to the same filed name; removing one while the other remains
    // deletes nothing, returns success and emits no signal. remainingNames must therefore leave
    // out the customer being removed.
    const QString filed = ReminderRecord::filedName(trimmedName);
    // Kept while a remaining customer's reminders are filed under the same cut name.
    for (const QString& other : remainingNames)
        if (other.startsWith(filed) && ReminderRecord::filedName(other) == filed)
            return {};
    const ServerConnection::Run run =
        connection_->run(QStringLiteral("DELETE FROM velmora.reminders WHERE filed_name = ?"), {filed});
    if (!run.ok)
        return StoreResult::failed(run.error);
    count_ -= run.query.numRowsAffected();
    emit remindersChanged(trimmedName, true);
    return {};
}

/*
 * Files a customer's history as one row per entry under the trimmed name and reads it back in id
 * order, so an entry's index is its offset in that order. Adding an entry and removing a customer
 * are single statements. Changing one entry goes through changeEntry, which begins a transaction,
 * locks and compares the entry, runs the caller's statement and commits. A write that succeeds
 * emits historyChanged with true; one that fails returns its error and emits nothing.
 */
#include "serverstore/ServerHistories.h"

#include "core/TextUtil.h"
#include "serverstore/ServerConnection.h"
#include "store/StoredText.h"

#include <QSqlQuery>

ServerHistories::ServerHistories(std::shared_ptr<ServerConnection> connection, QObject* parent)
    : HistoryStore(parent), connection_(std::move(connection)) {}

HistoryStore::Entries ServerHistories::historyOf(const QString& name) const {
    Entries entries;
    // The text eachRow returns is taken as the error, and an empty text means the read succeeded.
    entries.error = connection_->eachRow(
        QStringLiteral("SELECT entry FROM velmora.history_entries WHERE customer = ? ORDER BY id"),
        {TextUtil::TrimBlanks(name)}, [&entries](const QSqlQuery& row) { entries.entries.append(row.value(0).toString()); });
    entries.ok = entries.error.isEmpty();
    return entries;
}

StoreResult ServerHistories::addEntry(const QString& name, const QString& entry) {
    const QString customer = TextUtil::TrimBlanks(name);
    const ServerConnection::Run run =
        connection_->run(QStringLiteral("INSERT INTO velmora.history_entries (customer, entry) VALUES (?, ?)"),
                         {customer, HistoryLine(entry)});
    if (!run.ok)
        return StoreResult::failed(run.error);
    emit historyChanged(customer, true);
    return {};
}

StoreResult ServerHistories::changeEntry(const QString& name, int index, const QString& was,
                                         const std::function<StoreResult(qint64 rowId)>& change) {
    const QString customer = TextUtil::TrimBlanks(name);
    // A negative index is turned away before begin, so there is no transaction to roll back. When
    // begin fails, open is asked for the reason.
    if (index < 0 || !connection_->begin()) {
        const QString why = connection_->open();
        return index < 0 || why.isEmpty() ? StoreResult{false, changedMeanwhileMessage(), true} : StoreResult::failed(why);
    }
    // The customer's entries are locked until the change is in: another desk's change waits.
    ServerConnection::Run row = connection_->run(
        QStringLiteral("SELECT id, entry FROM velmora.history_entries WHERE customer = ? ORDER BY id "
                       "OFFSET ? LIMIT 1 FOR UPDATE"),
        {customer, index});
    if (!row.ok) {
        connection_->rollback();
        return StoreResult::failed(row.error);
    }
    // With A, B, C shown, index 1 and `was` B: if another desk has deleted A, offset 1 now yields
    // C, the texts differ and nothing is changed. An index past the end yields no row and is
    // refused the same way.
    if (!row.query.next() || row.query.value(1).toString() != was) {
        connection_->rollback();
        return {false, changedMeanwhileMessage(), true};
    }
    // The callback gets the row's id, not its index, and must run its statement on connection_ to
    // be inside this transaction.
    const StoreResult changed = change(row.query.value(0).toLongLong());
    if (!changed.ok || !connection_->commit()) {
        connection_->rollback();
        return changed.ok ? StoreResult::failed(QStringLiteral("无法在%1上保存历史记录。").arg(connection_->serverName()))
                          : changed;
    }
    emit historyChanged(customer, true);
    return {};
}

QString ServerHistories::changedMeanwhileMessage() const {
    return QStringLiteral("该客户的历史记录在显示之后已被改动，本次更改没有保存。请重新选择该客户后再试。");
}

StoreResult ServerHistories::modifyEntry(const QString& name, int index, const QString& was, const QString& now) {
    // The new text passes through HistoryLine as in addEntry, so both ways of writing store the
    // same form. Capturing `now` by reference holds because changeEntry calls the callback before
    // it returns.
    return changeEntry(name, index, was, [this, &now](qint64 rowId) {
        const ServerConnection::Run run = connection_->run(
            QStringLiteral("UPDATE velmora.history_entries SET entry = ? WHERE id = ?"), {HistoryLine(now), rowId});
        return run.ok ? StoreResult{} : StoreResult::failed(run.error);
    });
}

StoreResult ServerHistories::deleteEntry(const QString& name, int index, const QString& was) {
    return changeEntry(name, index, was, [this](qint64 rowId) {
        const ServerConnection::Run run =
            connection_->run(QStringLiteral("DELETE FROM velmora.history_entries WHERE id = ?"), {rowId});
        return run.ok ? StoreResult{} : StoreResult::failed(run.error);
    });
}

StoreResult ServerHistories::removeCustomer(const QString& name) {
    const QString customer = TextUtil::TrimBlanks(name);
    const ServerConnection::Run run =
        connection_->run(QStringLiteral("DELETE FROM velmora.history_entries WHERE customer = ?"), {customer});
    // The number of deleted rows is not looked at: a customer without entries also succeeds and is
    // announced.
    if (!run.ok)
        return StoreResult::failed(run.error);
    emit historyChanged(customer, true);
    return {};
}

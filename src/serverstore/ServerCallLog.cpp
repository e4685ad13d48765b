/*
 * Keeps the call log of one desk in a table on the server, reaching it through a ServerConnection
 * that others may share. Entries are written and read back under the desk and the day given at
 * construction, so a program running past midnight goes on under its starting day. Reads report
 * failure through the error text, which is empty on success.
 */
#include "serverstore/ServerCallLog.h"

#include "serverstore/ServerConnection.h"
#include "store/StoredText.h"

#include <QSqlQuery>

ServerCallLog::ServerCallLog(std::shared_ptr<ServerConnection> connection, QString desk, QDate day, QObject* parent)
    : CallLogStore(parent), connection_(std::move(connection)), desk_(std::move(desk)), day_(day) {}

QString ServerCallLog::location() const {
    return connection_->serverName();
}

CallLogStore::Calls ServerCallLog::todaysCalls() const {
    Calls calls;
    calls.error = connection_->eachRow(
        QStringLiteral("SELECT entry FROM velmora.calls WHERE desk = ? AND day = ? ORDER BY id"), {desk_, day_},
        [&calls](const QSqlQuery& row) { calls.entries.append(row.value(0).toString()); });
    calls.ok = calls.error.isEmpty();
    return calls;
}

QString ServerCallLog::open() {
    const QString error = connection_->open();
    // open_ records only that this log was opened; close() clears it and leaves the connection
    // alone, since it may have other users.
    open_ = error.isEmpty();
    return error;
}

QString ServerCallLog::append(const QString& entry) {
    const ServerConnection::Run run = connection_->run(
        QStringLiteral("INSERT INTO velmora.calls (desk, day, entry) VALUES (?, ?, ?)"), {desk_, day_, HistoryLine(entry)});
    return run.ok ? QString() : run.error;
}

CallLogStore::History ServerCallLog::everyCall() const {
    History history;
    history.error = connection_->eachRow(
        QStringLiteral("SELECT day, desk, entry FROM velmora.calls ORDER BY day, id"), {},
        [&history](const QSqlQuery& row) {
            history.calls.append({row.value(0).toDate(), row.value(1).toString(), row.value(2).toString()});
        });
    history.ok = history.error.isEmpty();
    return history;
}

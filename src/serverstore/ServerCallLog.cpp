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
    ServerConnection::Run run = connection_->run(
        QStringLiteral("SELECT entry FROM velmora.calls WHERE desk = ? AND day = ? ORDER BY id"), {desk_, day_});
    Calls calls;
    if (!run.ok) {
        calls.ok = false;
        calls.error = run.error;
        return calls;
    }
    while (run.query.next())
        calls.entries.append(run.query.value(0).toString());
    return calls;
}

QString ServerCallLog::open() {
    const QString error = connection_->open();
    open_ = error.isEmpty();
    return error;
}

QString ServerCallLog::append(const QString& entry) {
    const ServerConnection::Run run = connection_->run(
        QStringLiteral("INSERT INTO velmora.calls (desk, day, entry) VALUES (?, ?, ?)"), {desk_, day_, HistoryLine(entry)});
    return run.ok ? QString() : run.error;
}

CallLogStore::History ServerCallLog::everyCall() const {
    ServerConnection::Run run = connection_->run(
        QStringLiteral("SELECT day, desk, entry FROM velmora.calls ORDER BY day, id"), {});
    History history;
    if (!run.ok) {
        history.ok = false;
        history.error = run.error;
        return history;
    }
    while (run.query.next())
        history.calls.append({run.query.value(0).toDate(), run.query.value(1).toString(), run.query.value(2).toString()});
    return history;
}

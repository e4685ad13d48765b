#pragma once

#include "store/ServerAddress.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>

class QSqlError;

// One connection to the server that keeps a shared book, opened when first needed. Every value
// goes to the server as a bound parameter, never pasted into the SQL. Messages are in Chinese and
// name the server. A connection belongs to the thread that made it.
class ServerConnection {
public:
    explicit ServerConnection(ServerAddress address);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const ServerAddress& address() const { return address_; }

    // Connects when not connected; the message when the server cannot be reached or refuses.
    QString open();
    bool isOpen() const;

    struct Run {
        bool ok = true;
        QString error;
        QSqlQuery query; // positioned before the first row
        // The server refused the statement for the role's rights.
        bool permissionDenied = false;
    };
    // Runs one statement with its values bound to the "?" placeholders in order.
    Run run(const QString& sql, const QVariantList& values = {});

    // Runs one statement and hands each row to `take`; the error, or empty.
    QString eachRow(const QString& sql, const QVariantList& values, const std::function<void(const QSqlQuery&)>& take);

    bool begin();
    bool commit();
    void rollback();

    // Closes the connection (one the server dropped): the next statement opens a new one.
    void reset();
    // The server's process for this connection; 0 while not connected.
    int backendPid() const { return backendPid_; }
    // The connection itself (invalid before the first open), for what statements cannot do.
    QSqlDatabase database() const;

    // The message for a failed connection or statement.
    QString failure(const QSqlError& error) const;
    // "共享资料库 HOST/DB" as messages name the server.
    QString serverName() const;

private:
    ServerAddress address_;
    QString connectionName_;
    int backendPid_ = 0;
};

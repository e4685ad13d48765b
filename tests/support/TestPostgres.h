#pragma once

#include "store/ServerAddress.h"

#include <QString>
#include <memory>

class QTemporaryDir;

// A PostgreSQL server of the test's own: made with initdb in a short folder under /tmp, started
// with pg_ctl on a Unix socket in that folder (no TCP port), as the unprivileged user "nobody"
// when the test runs as root. It is stopped when the test ends, and by a watchdog when the test
// dies first. One server serves the whole test executable; each case takes a fresh database.
class TestPostgres {
public:
    // The server of this process, started on first use.
    static TestPostgres& instance();
    ~TestPostgres();

    bool running() const { return running_; }
    // Why the server could not be started.
    const QString& error() const { return error_; }

    // A new empty database, and the address of it for the server's superuser.
    ServerAddress createDatabase();
    // The same database as another user (with this password, when given).
    ServerAddress as(ServerAddress address, const QString& user, const QString& password = QString()) const;
    // Runs statements as the superuser in a database; the error text, or empty.
    QString sql(const QString& database, const QString& statements) const;

    // The user whose logins need a password ("secret"): every other user is trusted on the socket.
    static inline const QString kPasswordUser = QStringLiteral("velmora_pw");
    static inline const QString kPassword = QStringLiteral("secret");

    // Stops the server at once (as a crash or a power cut would) and starts it again.
    bool stop();
    bool start();
    const QString& socketFolder() const { return folder_; }

private:
    TestPostgres();
    bool setUp();
    void shutDown();
    // Runs a PostgreSQL program as the server's user; its output when it fails.
    bool runTool(const QString& tool, const QStringList& arguments, QString* output = nullptr) const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    QString binFolder_;
    bool asNobody_ = false;
    bool running_ = false;
    QString error_;
    int databases_ = 0;
};

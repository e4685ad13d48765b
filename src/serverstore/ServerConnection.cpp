/*
 * Wraps one named Qt connection to PostgreSQL and turns its errors into messages for the user.
 * Statements go through run(), which connects first if needed and closes a connection that the
 * server has dropped, so that the next statement starts afresh. eachRow() builds on run(), and
 * failure() words the errors of both connecting and executing. A transaction lives on the current
 * connection, so after a failed statement a caller must stop and roll back: a further run() could
 * reconnect and execute outside the transaction.
 */
#include "serverstore/ServerConnection.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>

namespace {

QString nextConnectionName() {
    // Qt keeps connections in one table for the whole process, so each object needs its own name.
    // The counter is atomic because connections are also made on other threads.
    static QAtomicInt counter;
    return QStringLiteral("velmora-book-%1").arg(counter.fetchAndAddRelaxed(1));
}

// libpq's texts for the usual failures; what is not among them is shown as the server said it.
bool says(const QString& text, const char* what) {
    return text.contains(QLatin1String(what), Qt::CaseInsensitive);
}

} // namespace

ServerConnection::ServerConnection(ServerAddress address)
    : address_(std::move(address)), connectionName_(nextConnectionName()) {}

ServerConnection::~ServerConnection() {
    {
        // removeDatabase needs all handles to the connection gone, so this one lives in an inner
        // block that ends before the call. The false keeps database() from opening a closed
        // connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

QString ServerConnection::serverName() const {
    return QStringLiteral("共享资料库 %1").arg(address_.display());
}

bool ServerConnection::isOpen() const {
    // Reads the driver's own state without asking the server; a link that died silently shows only
    // when a statement fails.
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

QString ServerConnection::open() {
    if (isOpen())
        return {};
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("无法连接%1：本机缺少 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）。")
            .arg(serverName());
    // After a reset the name is still registered and is used again; adding it twice would replace
    // the existing connection and invalidate its queries.
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? QSqlDatabase::database(connectionName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    db.setHostName(address_.host);
    if (address_.port > 0)
        db.setPort(address_.port);
    db.setDatabaseName(address_.database);
    db.setUserName(address_.user);
    db.setPassword(address_.password);
    QStringList options;
    if (!address_.connectOptions().isEmpty())
        options.append(address_.connectOptions());
    // A server that does not answer, or a network that went away under a connection, must not
    // hold the window for the system's default of minutes (or libpq's of forever).
    const std::pair<const char*, const char*> bounds[] = {
        {"connect_timeout", "10"}, {"keepalives_idle", "10"}, {"keepalives_interval", "3"},
        {"keepalives_count", "3"}, {"tcp_user_timeout", "15000"}};
    // An option given in the address wins over the bound here. tcp_user_timeout counts
    // milliseconds, so 15000 is 15 seconds, while connect_timeout and the keepalive times count
    // seconds.
    for (const auto& [name, value] : bounds) {
        bool given = false;
        for (const auto& option : address_.options)
            given = given || option.first == QLatin1String(name);
        if (!given)
            options.append(QStringLiteral("%1='%2'").arg(QLatin1String(name), QLatin1String(value)));
    }
    db.setConnectOptions(options.join(u';'));
    if (!db.open())
        return failure(db.lastError());
    // Texts travel as UTF-8 whatever the server's default is.
    QSqlQuery setup(db);
    setup.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    // A process number that cannot be read is left at 0, and the connection still counts as open.
    backendPid_ = setup.exec(QStringLiteral("SELECT pg_backend_pid()")) && setup.next() ? setup.value(0).toInt() : 0;
    return {};
}

// Keeps the connection's name registered, so open() can connect again under it.
void ServerConnection::reset() {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isValid())
        db.close();
    backendPid_ = 0;
}

QSqlDatabase ServerConnection::database() const {
    return QSqlDatabase::database(connectionName_, false);
}

ServerConnection::Run ServerConnection::run(const QString& sql, const QVariantList& values) {
    Run run;
    const QString opened = open();
    if (!opened.isEmpty()) {
        run.ok = false;
        run.error = opened;
        return run;
    }
    run.query = QSqlQuery(QSqlDatabase::database(connectionName_, false));
    // Rows can be read once, from first to last, which spares the query from supporting jumps
    // backward.
    run.query.setForwardOnly(true);
    if (values.isEmpty()) {
        // Statements without values (the schema's) are sent as they are: the server cannot
        // prepare every kind of statement.
        run.ok = run.query.exec(sql);
    } else if (!run.query.prepare(sql)) {
        run.ok = false;
    } else {
        // Binding is by position: the order of values must be that of the "?" marks.
        for (const QVariant& value : values)
            run.query.addBindValue(value);
        run.ok = run.query.exec();
    }
    if (!run.ok) {
        const QSqlError error = run.query.lastError();
        // Taken from the server's code and not from its text, which may be in another language.
        run.permissionDenied = error.nativeErrorCode() == u"42501";
        run.error = failure(error);
        // A connection the server dropped is opened again by the next statement.
        if (!QSqlDatabase::database(connectionName_, false).isOpen() || says(error.text(), "server closed") ||
            says(error.text(), "no connection") || says(error.text(), "terminating connection"))
            reset();
    }
    return run;
}

QString ServerConnection::eachRow(const QString& sql, const QVariantList& values,
                                  const std::function<void(const QSqlQuery&)>& take) {
    Run result = run(sql, values);
    if (!result.ok)
        return result.error;
    // Rows are handed over only after the statement succeeded, so on an error `take` is never
    // called.
    while (result.query.next())
        take(result.query);
    return {};
}

// False can mean a failed connection or a refused transaction; callers ask open() again to learn
// which.
bool ServerConnection::begin() {
    return open().isEmpty() && QSqlDatabase::database(connectionName_, false).transaction();
}

// Does not reconnect: a transaction lost with its connection cannot be committed on a new one.
bool ServerConnection::commit() {
    return QSqlDatabase::database(connectionName_, false).commit();
}

void ServerConnection::rollback() {
    QSqlDatabase::database(connectionName_, false).rollback();
}

// The first test that fits decides, so the order counts: a text that mentions SSL is reported as
// such even when it also says that the server could not be reached.
QString ServerConnection::failure(const QSqlError& error) const {
    const QString text = error.text();
    const QString code = error.nativeErrorCode();
    QString why;
    if (code == u"42501" || says(text, "permission denied"))
        why = QStringLiteral("服务器拒绝了这项操作：数据库用户“%1”没有相应的权限。").arg(address_.user);
    else if (says(text, "password authentication failed") || says(text, "no password supplied") ||
             says(text, "authentication failed"))
        why = QStringLiteral("用户名或密码不正确。");
    else if (says(text, "does not exist") && says(text, "role"))
        why = QStringLiteral("服务器上没有数据库用户“%1”。").arg(address_.user);
    else if (says(text, "does not exist") && says(text, "database"))
        why = QStringLiteral("服务器上没有数据库“%1”。").arg(address_.database);
    else if (says(text, "SSL") || says(text, "certificate"))
        why = QStringLiteral("无法建立安全连接（SSL）：%1").arg(text.trimmed());
    else if (says(text, "could not connect") || says(text, "connection refused") ||
             says(text, "could not translate host name") || says(text, "timeout expired") ||
             says(text, "No such file or directory") || says(text, "server closed") ||
             says(text, "no connection") || says(text, "terminating connection") || code == u"57P01")
        why = QStringLiteral("无法连接服务器，请检查服务器是否已启动、网络是否通畅。");
    else
        why = text.trimmed();
    // Both texts go in with one arg() call, so a percent sign and digit inside the server's
    // message is not taken for a placeholder.
    return QStringLiteral("无法使用%1：%2").arg(serverName(), why);
}

/*
 * Gives tests a private PostgreSQL server, set up on the first call of instance and shared by the
 * whole process. setUp finds the installed programs, makes a cluster under /tmp, writes its
 * configuration, starts it and adds a role that needs a password. createDatabase then hands each
 * caller a database of its own, and as changes the log-on in such an address. Clients connect only
 * through a Unix socket in folder_, so no network port is used.
 */
#include "TestPostgres.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

namespace {

// The role initdb creates for the cluster. The access rules written in setUp let it in without a
// password, so sql sets none.
const QString kSuperuser = QStringLiteral("velmora_test");

QString findBinFolder() {
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compared as numbers, newest first: as text, 9 would come ahead of 16. A name that is not a
    // number counts as 0 and goes last.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        // A version's folder can exist without the server programs, so the first one that has
        // initdb is taken.
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

} // namespace

TestPostgres& TestPostgres::instance() {
    static TestPostgres server;
    static const bool cleanupRegistered = [] {
        // While the application still runs the processes that stop the server.
        qAddPostRoutine([] { instance().shutDown(); });
        return true;
    }();
    Q_UNUSED(cleanupRegistered);
    return server;
}

// The server is stopped before the folder with its data is removed. A second call finds running_
// false and dir_ empty, and does nothing.
void TestPostgres::shutDown() {
    if (running_)
        stop();
    dir_.reset();
}

TestPostgres::TestPostgres() {
    // start has already set running_ by then; this assignment leaves it true only when the
    // password role was made as well.
    running_ = setUp();
}

TestPostgres::~TestPostgres() = default;

bool TestPostgres::runTool(const QString& tool, const QStringList& arguments, QString* output) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server's user may not enter the test's own folder (a checkout under /root, say).
    process.setWorkingDirectory(folder_);
    const QString program = binFolder_ + u'/' + tool;
    // PostgreSQL's server programs refuse to run as root, so root hands them to the user nobody.
    // The "--" keeps runuser from reading the tool's options as its own.
    if (asNobody_)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                                             QStringLiteral("--"), program} + arguments);
    else
        process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TestPostgres::setUp() {
    binFolder_ = findBinFolder();
    if (binFolder_.isEmpty()) {
        error_ = QStringLiteral("PostgreSQL's server programs are not installed (/usr/lib/postgresql/*/bin/initdb)");
        return false;
    }
    // Short: the server's socket path must stay under 107 bytes.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vpg-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder under /tmp");
        return false;
    }
    folder_ = dir_->path();
    asNobody_ = ::geteuid() == 0;
    // QTemporaryDir makes the folder for its owner alone, so nobody must own it before initdb can
    // write there.
    if (asNobody_ && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody:"), folder_}) != 0) {
        error_ = QStringLiteral("cannot give %1 to the user nobody").arg(folder_);
        return false;
    }
    const QString data = folder_ + QStringLiteral("/data");
    QString output;
    // --no-locale makes sorting the same on each machine, whatever its language settings. The
    // trust rule holds only until pg_hba.conf is replaced below.
    if (!runTool(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), kSuperuser,
                                            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                                            QStringLiteral("--no-sync"), QStringLiteral("--auth=trust")},
                 &output)) {
        error_ = QStringLiteral("initdb failed: ") + output;
        return false;
    }
    QFile conf(data + QStringLiteral("/postgresql.conf"));
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    // The settings are appended because PostgreSQL takes the last value given for a name. The
    // access rules are replaced because there the first matching line decides.
    if (!conf.open(QIODevice::Append) || !hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("cannot write the server's configuration");
        return false;
    }
    // fsync off costs nothing a test needs (a stop, even an immediate one, leaves the files to
    // the system); every commit still reaches the log before it is reported done.
    conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nfsync = off\n"
                              "full_page_writes = off\nmax_connections = 60\n"
                              "shared_buffers = 32MB\n")
                   .arg(folder_)
                   .toUtf8());
    // The line for kPasswordUser must stay first; behind the trust line it would never be reached,
    // and any password would do.
    hba.write(QStringLiteral("local all %1 scram-sha-256\nlocal all all trust\n").arg(kPasswordUser).toUtf8());
    // Closing writes out the buffered text, which the server reads as it starts.
    conf.close();
    hba.close();
    if (!start())
        return false;
    // Stops the server should this process end without its destructors (a crash, a killed test).
    const QString stopCommand = QStringLiteral("%1%2/pg_ctl -D %3 stop -m immediate")
                                    .arg(asNobody_ ? QStringLiteral("runuser -u nobody -- ") : QString(), binFolder_, data);
    // A detached shell checks once a second with kill -0, which sends no signal, whether this
    // process still exists. When it is gone, the shell stops the server and removes the folder;
    // after an orderly end there is nothing left for it to do. It runs in /, a folder that nobody
    // may enter too.
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; %2 >/dev/null 2>&1; rm -rf %3")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(stopCommand, folder_)},
                            QStringLiteral("/"));
    // sql returns an empty text on success, so this is also the result of the whole setup.
    return sql(QStringLiteral("postgres"),
               QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kPasswordUser, kPassword))
        .isEmpty();
}

// Also brings the same cluster back after stop: data and socket folder are unchanged, so addresses
// handed out earlier still fit. -w waits up to 60 seconds until the server takes connections.
bool TestPostgres::start() {
    QString output;
    if (!runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-l"),
                                            folder_ + QStringLiteral("/server.log"), QStringLiteral("-w"),
                                            QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                 &output)) {
        QFile log(folder_ + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        error_ = QStringLiteral("pg_ctl start failed: ") + output + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    running_ = true;
    return true;
}

// Immediate mode ends the server as a crash would, without a checkpoint, and the next start
// recovers from the log. running_ is cleared whether or not pg_ctl succeeds.
bool TestPostgres::stop() {
    running_ = false;
    return runTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), folder_ + QStringLiteral("/data"),
                                              QStringLiteral("-w"), QStringLiteral("stop"), QStringLiteral("-m"),
                                              QStringLiteral("immediate")});
}

// Runs the statements in turn as the superuser and stops at the first error, whose text it
// returns. The text is cut at each semicolon, so a statement must not contain one inside a string
// or function body.
QString TestPostgres::sql(const QString& database, const QString& statements) const {
    QString error;
    // A fresh name for each call, since addDatabase replaces a connection whose name is already in
    // use.
    const QString name = QStringLiteral("test-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The inner block ends the lives of db and query, because removeDatabase expects that
        // nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // PostgreSQL's client library takes a host that begins with a slash as the folder of a
        // Unix socket.
        db.setHostName(folder_);
        db.setDatabaseName(database);
        db.setUserName(kSuperuser);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString& statement : statements.split(u';', Qt::SkipEmptyParts)) {
                if (statement.trimmed().isEmpty())
                    continue;
                if (!query.exec(statement)) {
                    error = query.lastError().text();
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

ServerAddress TestPostgres::createDatabase() {
    // The counter gives book1, book2 and so on, so tests do not see each other's data.
    const QString name = QStringLiteral("book%1").arg(++databases_);
    const QString error = sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
    if (!error.isEmpty())
        qFatal("cannot create a database: %s", qPrintable(error));
    ServerAddress address;
    address.host = folder_;
    address.database = name;
    address.user = kSuperuser;
    return address;
}

// The address is taken by value, so the caller's own keeps its log-on.
ServerAddress TestPostgres::as(ServerAddress address, const QString& user, const QString& password) const {
    address.user = user;
    address.password = password;
    return address;
}

#include "core/LocalSocketPath.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class TestLocalSocketPath : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void listensAndConnects();
    void everyLengthListens_data();
    void everyLengthListens();
    void refusedWithoutASafeFolder_data();
    void refusedWithoutASafeFolder();
    void runtimeFolderRefusedByQt();
    void privateFolder_data();
    void privateFolder();
};

namespace {

// A folder path of exactly `length` characters below /run (not created).
QString folderOfLength(int length, QChar fill) {
    QString path = QStringLiteral("/run/");
    path += QString(length - path.size(), fill);
    return path;
}

} // namespace

void TestLocalSocketPath::placement_data() {
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("inRuntime");
    QTest::newRow("session folder") << QStringLiteral("/run/user/1000") << true;
    // "/velmora-phone" is 14 bytes: 92 + 14 = 106, the most Qt's local server takes.
    QTest::newRow("just fits") << folderOfLength(92, u'a') << true;
    QTest::newRow("one byte over") << folderOfLength(93, u'a') << false;
    QTest::newRow("150 characters") << folderOfLength(150, u'b') << false;
    // Counted in bytes of the file system's encoding: 40 CJK characters are 120 bytes.
    QTest::newRow("wide characters") << QStringLiteral("/run/") + QString(40, QChar(0x5BA2)) << false;
}

void TestLocalSocketPath::placement() {
    QFETCH(QString, runtime);
    QFETCH(bool, inRuntime);
    const QString name = QStringLiteral("velmora-phone");
    const QString path = LocalSocketPath::forName(runtime, name);
    QVERIFY(QFile::encodeName(path).size() <= LocalSocketPath::maxBytes());
    // The same inputs always give the same path: server and client meet there.
    QCOMPARE(LocalSocketPath::forName(runtime, name), path);
    if (inRuntime) {
        QCOMPARE(path, runtime + QStringLiteral("/velmora-phone"));
        return;
    }
    const QString folder = LocalSocketPath::shortFolder();
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QFileInfo(path).absolutePath(), folder);
    // Another runtime folder, or another name, never shares the socket.
    QVERIFY(LocalSocketPath::forName(runtime + QStringLiteral("x"), name) != path);
    QVERIFY(LocalSocketPath::forName(runtime, QStringLiteral("velmora-other")) != path);
}

void TestLocalSocketPath::listensAndConnects() {
    // A runtime folder deep enough that its own socket path would not fit.
    QTemporaryDir dir;
    QString runtime = dir.path();
    while (QFile::encodeName(runtime).size() < 150)
        runtime += QStringLiteral("/deeper-folder");
    QVERIFY(QDir().mkpath(runtime));
    const QString path = LocalSocketPath::forName(runtime, QStringLiteral("velmora-test"));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    QVERIFY2(server.listen(path), qPrintable(server.errorString()));
    QLocalSocket client;
    client.connectToServer(LocalSocketPath::forName(runtime, QStringLiteral("velmora-test")));
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    client.abort();
    server.close();
    QVERIFY(!QFile::exists(path));
}

void TestLocalSocketPath::everyLengthListens_data() {
    QTest::addColumn<int>("length");
    for (int length = 94; length <= 109; ++length)
        QTest::addRow("%d bytes", length) << length;
}

// A runtime folder that gives the socket path `length` bytes: the server listens and a client
// reaches it, whichever side of the limit the path falls.
void TestLocalSocketPath::everyLengthListens() {
    QFETCH(int, length);
    const QString name = QStringLiteral("velmora-phone");
    QTemporaryDir dir;
    QString runtime = dir.path() + QStringLiteral("/r");
    const int wanted = length - int(name.size()) - 1;
    QVERIFY(QFile::encodeName(runtime).size() <= wanted);
    runtime += QString(wanted - int(QFile::encodeName(runtime).size()), u'x');
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    QCOMPARE(QFile::encodeName(runtime + u'/' + name).size(), length);

    const QString path = LocalSocketPath::forName(runtime, name);
    QCOMPARE(path.startsWith(runtime + u'/'), length <= LocalSocketPath::maxBytes());
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY2(server.listen(path), qPrintable(path + u": "_qs + server.errorString()));
    QLocalSocket client;
    client.connectToServer(LocalSocketPath::forName(runtime, name));
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    client.abort();
    server.close();
}

void TestLocalSocketPath::refusedWithoutASafeFolder_data() {
    QTest::addColumn<bool>("runtimeTooLong"); // otherwise: no runtime folder at all
    QTest::addColumn<bool>("privateUsable");
    QTest::newRow("no runtime folder: the private folder") << false << true;
    QTest::newRow("no runtime folder, private folder others may enter: refused") << false << false;
    QTest::newRow("runtime folder too long: the private folder") << true << true;
    QTest::newRow("runtime folder too long, private folder others may enter: refused") << true << false;
}

// Never a socket in a folder others can enter: without the runtime folder the private one is
// used, and when it fails its checks nothing is, and the user is told why.
void TestLocalSocketPath::refusedWithoutASafeFolder() {
    QFETCH(bool, runtimeTooLong);
    QFETCH(bool, privateUsable);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sockets"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), privateUsable ? 0700 : 0755) == 0);
    const QString runtime = runtimeTooLong ? folderOfLength(150, u'c') : QString();
    const QString name = QStringLiteral("velmora-phone");
    QString problem;
    const QString path = LocalSocketPath::forName(runtime, folder, name, &problem);
    if (!privateUsable) {
        QCOMPARE(path, QString());
        QVERIFY2(problem.contains(folder), qPrintable(problem));
        QVERIFY2(problem.contains(runtimeTooLong ? runtime : u"XDG_RUNTIME_DIR"_qs), qPrintable(problem));
        return;
    }
    QCOMPARE(QFileInfo(path).absolutePath(), folder);
    if (!runtimeTooLong)
        QCOMPARE(path, folder + u'/' + name);
    QCOMPARE(LocalSocketPath::forName(runtime, folder, name, nullptr), path);
}

// Qt gives no runtime folder when the one it would use belongs to another user (someone created
// /tmp/runtime-<user> first) or cannot be made: the socket goes to the private folder, never to
// the shared temporary folder.
void TestLocalSocketPath::runtimeFolderRefusedByQt() {
    QTemporaryDir tmp;
    const passwd* me = ::getpwuid(::geteuid());
    QVERIFY(me);
    const QString planted = tmp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name));
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && nobody) { // as the other user would have made it
        QVERIFY(QDir().mkdir(planted));
        QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
        QVERIFY(::chown(QFile::encodeName(planted).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    } else { // not a folder: Qt cannot make it either
        QFile file(planted);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Qt says why it refuses the folder; that is expected here.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const bool refused = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty();
    QString problem;
    const QString path = LocalSocketPath::forName(QStringLiteral("velmora-test"), &problem);
    qInstallMessageHandler(previous);
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (temp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temp);
    QVERIFY(refused);
    QCOMPARE(path, LocalSocketPath::shortFolder() + QStringLiteral("/velmora-test"));
    QVERIFY(problem.isEmpty());
}

void TestLocalSocketPath::privateFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("missing: created") << QStringLiteral("missing") << true;
    QTest::newRow("own, private") << QStringLiteral("private") << true;
    QTest::newRow("others may enter") << QStringLiteral("open") << false;
    QTest::newRow("symbolic link to a private folder") << QStringLiteral("link") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
}

void TestLocalSocketPath::privateFolder() {
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sockets"));
    const QString target = dir.filePath(QStringLiteral("target"));
    if (kind == u"private" || kind == u"open") {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), kind == u"open" ? 0755 : 0700) == 0);
    } else if (kind == u"link") {
        QVERIFY(QDir().mkdir(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
        QVERIFY(QFile::link(target, folder));
    } else if (kind == u"file") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(LocalSocketPath::privateFolder(folder), accepted ? folder : QString());
    if (accepted) {
        const QFileInfo info(folder);
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }
}

QTEST_GUILESS_MAIN(TestLocalSocketPath)
#include "test_localsocketpath.moc"

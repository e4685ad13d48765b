#include "core/LocalSocketPath.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestLocalSocketPath : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void listensAndConnects();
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
    // "/velmora-phone" is 14 bytes: 93 + 14 = 107, the most a socket path holds.
    QTest::newRow("just fits") << folderOfLength(93, u'a') << true;
    QTest::newRow("one byte over") << folderOfLength(94, u'a') << false;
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

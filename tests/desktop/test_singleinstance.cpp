/*
 * Checks that a later start of the program can find a copy already running on the same data folder
 * and hand over to it. The meeting point is a socket path derived from the folder: serverName()
 * computes it, listen() opens it in the running copy, and the static handOver() calls from the
 * later start. The hand-over tests share one pattern: listen first, call from a second thread, and
 * keep this thread's event loop turning until the answer is there.
 */
#include "desktop/SingleInstance.h"

#include "core/LocalSocketPath.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void names();
    void handOver();
    void nobodyListening();
    void staleSocket();
};

void TestSingleInstance::initTestCase() {
    // A runtime folder is private to its user, as the session manager creates it.
    QVERIFY(QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestSingleInstance::names() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a/Data"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("b/Data"))));
    const DataDir a(dir.filePath(QStringLiteral("a/Data")));
    // Another spelling of a, and below it a symbolic link to a: both must give the same name, or
    // two starts on one folder would miss each other.
    const DataDir aAgain(dir.filePath(QStringLiteral("a/../a/./Data")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link"))));
    const DataDir aByLink(dir.filePath(QStringLiteral("link/Data")));
    const DataDir b(dir.filePath(QStringLiteral("b/Data")));
    QCOMPARE(SingleInstance::serverName(aAgain), SingleInstance::serverName(a));
    QCOMPARE(SingleInstance::serverName(aByLink), SingleInstance::serverName(a));
    QVERIFY(SingleInstance::serverName(b) != SingleInstance::serverName(a));
    // In the user's runtime folder, never in the data folder; in the short private folder when
    // the runtime folder is too deep for a socket path.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The sample file name with its slash adds 25 bytes to the runtime folder. Bytes are counted,
    // not characters, because a socket path is limited in its encoded form.
    const bool fits = QFile::encodeName(runtime + QStringLiteral("/velmora-0123456789abcdef")).size() <=
                      LocalSocketPath::maxBytes();
    QVERIFY(SingleInstance::serverName(a).startsWith(fits ? runtime + u'/'
                                                          : LocalSocketPath::shortFolder() + u'/'));
    QVERIFY(QFile::encodeName(SingleInstance::serverName(a)).size() <= LocalSocketPath::maxBytes());
    QVERIFY(!SingleInstance::serverName(a).contains(QStringLiteral("Data")));
}

void TestSingleInstance::handOver() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(QStringLiteral("Data")));
    QVERIFY(QDir().mkpath(data.root()));
    SingleInstance running(data);
    QVERIFY(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activationRequested);

    // The later start runs elsewhere; here a thread stands for it, the event loop answers.
    auto later = std::async(std::launch::async, [data] { return SingleInstance::handOver(data); });
    // The zero wait only polls; between polls QTRY_VERIFY runs the event loop in which running
    // answers. Calling get() at once would block this thread, and the hand-over with it.
    QTRY_VERIFY(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(later.get());
    QCOMPARE(activated.count(), 1);
}

void TestSingleInstance::nobodyListening() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(QStringLiteral("Data")));
    QVERIFY(QDir().mkpath(data.root()));
    const DataDir other(dir.filePath(QStringLiteral("Other")));
    QVERIFY(QDir().mkpath(other.root()));
    SingleInstance running(other);
    QVERIFY(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activationRequested);
    auto later = std::async(std::launch::async, [data] { return SingleInstance::handOver(data); });
    // Waits up to 20 seconds instead of the default 5, because a hand-over that finds nobody may
    // take longer to give up.
    QTRY_VERIFY_WITH_TIMEOUT(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 20000);
    QVERIFY(!later.get());
    QCOMPARE(activated.count(), 0); // another folder's copy is not disturbed
}

void TestSingleInstance::staleSocket() {
    QTemporaryDir dir;
    const DataDir data(dir.filePath(QStringLiteral("Data")));
    QVERIFY(QDir().mkpath(data.root()));
    // A socket file left by a copy that crashed.
    QFile stale(SingleInstance::serverName(data));
    // Opening for writing creates an ordinary file at the socket's path. A local socket cannot be
    // bound to a path that exists, so listen() succeeds only once this file is out of the way.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance running(data);
    QVERIFY(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activationRequested);
    auto later = std::async(std::launch::async, [data] { return SingleInstance::handOver(data); });
    QTRY_VERIFY(later.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(later.get());
    QCOMPARE(activated.count(), 1);
}

QTEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"

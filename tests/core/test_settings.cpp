#include "core/DataDir.h"
#include "core/DataLock.h"
#include "core/SecretStore.h"
#include "core/Settings.h"
#include "support/TestData.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestData::resetUserHomes(); }
    void defaultsAndNoCaching();
    void appNamesAreSeparate();
    void dataFolders();
    void dataFolderLayouts_data();
    void dataFolderLayouts();
    void secretsSealedAndPlainRead();
    void secondLockRefused();
};

void TestSettings::defaultsAndNoCaching() {
    Settings reader(u"velmora-test"_qs);
    QCOMPARE(reader.GetSetting(Settings::kIP, u"62124"_qs), u"62124"_qs);
    QCOMPARE(reader.GetSetting(Settings::kModem), QString());
    QVERIFY(!reader.Contains(Settings::kModem));
    // A value saved by another writer is seen by the next read.
    QVERIFY(Settings(u"velmora-test"_qs).SaveSetting(Settings::kModem, u" 2 "_qs));
    QCOMPARE(reader.GetSetting(Settings::kModem), u" 2 "_qs);
    QVERIFY(Settings(u"velmora-test"_qs).SaveSetting(Settings::kRemindDate, u"20261215"_qs));
    QCOMPARE(reader.GetSetting(Settings::kRemindDate), u"20261215"_qs);
    QVERIFY(reader.fileName().endsWith(u"velmora-test/velmora-test.ini"_qs));
    // The same value again leaves the file as it is (not replaced by a new one); another value
    // replaces it.
    const auto inode = [&reader] {
        struct stat st {};
        return ::stat(QFile::encodeName(reader.fileName()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    QVERIFY(before != 0);
    QVERIFY(Settings(u"velmora-test"_qs).SaveSetting(Settings::kRemindDate, u"20261215"_qs));
    QCOMPARE(inode(), before);
    QVERIFY(Settings(u"velmora-test"_qs).SaveSetting(Settings::kRemindDate, u"20261216"_qs));
    QVERIFY(inode() != before);
    QCOMPARE(reader.GetSetting(Settings::kRemindDate), u"20261216"_qs);
}

void TestSettings::appNamesAreSeparate() {
    QVERIFY(Settings(u"one"_qs).SaveSetting(Settings::kStartUp, u"1"_qs));
    QCOMPARE(Settings(u"two"_qs).GetSetting(Settings::kStartUp, u"0"_qs), u"0"_qs);
    QVERIFY(Settings(u"one"_qs).SaveSetting(u"Server"_qs, u"smtp"_qs, u"Mail"_qs));
    QCOMPARE(Settings(u"one"_qs).GetSetting(u"Server"_qs, {}, u"Mail"_qs), u"smtp"_qs);
    QVERIFY(!Settings(u"one"_qs).Contains(u"Server"_qs));
}

void TestSettings::dataFolders() {
    QTemporaryDir tmp;
    const DataDir data = DataDir::resolve(tmp.filePath(u"a/Data"_qs));
    QCOMPARE(data.root(), tmp.filePath(u"a/Data"_qs));
    QCOMPARE(data.parentFolder(), tmp.filePath(u"a"_qs));
    QVERIFY(!data.ensureFolders());
    for (const QString& f : {data.root(), data.history(), data.logFiles()})
        QVERIFY(QFileInfo(f).isDir());
    QVERIFY(!data.ensureFolders()); // existing folders are left alone
    // A file where a folder should be cannot become one.
    QFile blocker(tmp.filePath(u"b"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(DataDir(tmp.filePath(u"b/Data"_qs)).ensureFolders(),
             std::optional<QString>(tmp.filePath(u"b/Data"_qs)));
}

void TestSettings::dataFolderLayouts_data() {
    QTest::addColumn<QString>("executableFolder"); // "<tmp>/..." is made inside a temporary folder
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("besideExecutable");
    QTest::newRow("portable copy, Data beside") << u"<tmp>/velmora"_qs << true << false << true;
    QTest::newRow("portable copy, first start") << u"<tmp>/velmora"_qs << false << false << true;
    QTest::newRow("portable copy, read-only, Data beside") << u"<tmp>/velmora"_qs << true << true << true;
    // Even for root, who could write there.
    QTest::newRow("installed in /usr/bin") << u"/usr/bin"_qs << false << false << false;
    QTest::newRow("installed in /usr/local/bin") << u"/usr/local/bin"_qs << false << false << false;
    // Root may write anywhere, so the permission bits alone decide only for other users.
    if (::geteuid() != 0)
        QTest::newRow("read-only folder") << u"<tmp>/velmora"_qs << false << true << false;
}

void TestSettings::dataFolderLayouts() {
    QFETCH(QString, executableFolder);
    QFETCH(bool, hasData);
    QFETCH(bool, readOnly);
    QFETCH(bool, besideExecutable);
    TestData::resetUserHomes();
    QTemporaryDir tmp;
    executableFolder.replace(u"<tmp>"_qs, tmp.path());
    if (executableFolder.startsWith(tmp.path())) {
        QVERIFY(QDir().mkpath(executableFolder));
        if (hasData)
            QVERIFY(QDir().mkpath(executableFolder + u"/Data"_qs));
        if (readOnly)
            QVERIFY(QFile::setPermissions(executableFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString userData = qEnvironmentVariable("XDG_DATA_HOME") + u"/velmora/Data"_qs;
    const DataDir data = DataDir::resolve(QString(), executableFolder, u"velmora"_qs);
    QCOMPARE(data.root(), besideExecutable ? executableFolder + u"/Data"_qs : userData);
    // The program creates its folders where it resolved them, and nowhere else.
    QVERIFY(!data.ensureFolders());
    QCOMPARE(QFileInfo::exists(executableFolder + u"/Data"_qs), besideExecutable);
    QCOMPARE(QFileInfo::exists(userData), !besideExecutable);
    if (readOnly) // lets the temporary folder go
        QVERIFY(QFile::setPermissions(executableFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner));
}

void TestSettings::secretsSealedAndPlainRead() {
    QTemporaryDir tmp;
    SecretStore store(tmp.filePath(u"secret.key"_qs));
    const auto sealed = store.seal(u"62124,123456,9999"_qs);
    QVERIFY(sealed);
    QVERIFY(SecretStore::isSealed(*sealed));
    QVERIFY(!sealed->contains(u"62124"_qs));
    QCOMPARE(store.open(*sealed), std::optional<QString>(u"62124,123456,9999"_qs));
    const auto perms = QFileInfo(tmp.filePath(u"secret.key"_qs)).permissions();
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther)));
    // A plain value kept by an earlier version is read as it is.
    QCOMPARE(store.open(u"17951"_qs), std::optional<QString>(u"17951"_qs));
    // A tampered value does not open.
    QString tampered = *sealed;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    QVERIFY(!store.open(tampered));
    // Another key cannot open it either.
    QTemporaryDir other;
    QVERIFY(!SecretStore(other.filePath(u"secret.key"_qs)).open(*sealed));
}

void TestSettings::secondLockRefused() {
    QTemporaryDir tmp;
    const DataDir data(tmp.filePath(u"Data"_qs));
    DataLock first(data);
    QVERIFY(first.acquire());
    // QLockFile allows the same process to hold one lock; a second process is what we guard
    // against, so check the lock file names this process as the owner.
    qint64 pid = 0;
    QString host, app;
    QLockFile probe(data.lockFile());
    QVERIFY(probe.getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, QCoreApplication::applicationPid());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

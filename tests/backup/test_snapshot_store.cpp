/*
 * Tests SnapshotStore and the reading of BackupSettings on real files in a temporary folder. Each
 * test starts from a freshly written data folder, takes snapshots at fixed times, then compares
 * whole folders as maps from relative path to content, with names kept as raw bytes. The kill test
 * starts this same executable again with VELMORA_SNAPSHOT_CHILD set. main() then runs a snapshot
 * loop instead of the tests, until the parent kills it or a minute has passed.
 */
#include "core/Settings.h"
#include "backup/BackupSettings.h"
#include "backup/SnapshotStore.h"
#include "flatstore/HistoryFolder.h"
#include "support/TestData.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A history file named in code page 936 bytes, as a folder copied from Windows holds it.
QByteArray gbkHistoryName() {
    return TestData::gbk(u"王五"_qs);
}

// Every file below folder (names as bytes, relative), with its content.
QMap<QByteArray, QByteArray> filesBelow(const QString& folder) {
    // Keys are paths without the root: with root "/tmp/a/Data" the file "/tmp/a/Data/History/x"
    // gets the key "History/x". Empty folders leave no entry, and a folder that cannot be opened
    // counts as empty, so a missing root gives an empty map.
    QMap<QByteArray, QByteArray> files;
    const QByteArray root = QFile::encodeName(folder);
    // Walked by hand, not with QDir: a GBK name must survive as its bytes.
    QList<QByteArray> todo{root};
    // Subfolders found on the way are appended to the queue, so the tree is walked level by level
    // without recursion.
    while (!todo.isEmpty()) {
        const QByteArray dir = todo.takeFirst();
        // The lambda reads all names and closes the folder before the first file is opened. The
        // returned list lives as long as the loop does.
        for (const QByteArray& name : [&] {
                 QList<QByteArray> names;
                 if (DIR* d = ::opendir(dir.constData())) {
                     while (const dirent* e = ::readdir(d))
                         if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                             names.append(e->d_name);
                     ::closedir(d);
                 }
                 return names;
             }()) {
            const QByteArray path = dir + '/' + name;
            // lstat does not follow links, so a link to a file is recorded as "<not a file>"
            // rather than with its target's content. A failed lstat leaves the mode zero and ends
            // in the same branch.
            struct stat st {};
            ::lstat(path.constData(), &st);
            if (S_ISDIR(st.st_mode))
                todo.append(path);
            else if (S_ISREG(st.st_mode)) {
                QByteArray content;
                const int fd = ::open(path.constData(), O_RDONLY);
                char buffer[4096];
                // A file that cannot be opened skips the loop and is entered with empty content,
                // so it shows as a difference unless the expected file is empty too.
                for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    content.append(buffer, n);
                if (fd >= 0)
                    ::close(fd);
                files.insert(path.mid(root.size() + 1), content);
            } else
                files.insert(path.mid(root.size() + 1), QByteArrayLiteral("<not a file>"));
        }
    }
    return files;
}

// What a snapshot of the data folder is expected to hold: everything but the lock file and the
// link that writeData() puts there. The tests use it as the expected side and also to see the
// folder after a restore.
QMap<QByteArray, QByteArray> storedFilesOf(const QString& data) {
    QMap<QByteArray, QByteArray> files = filesBelow(data);
    files.remove("velmora.lock");
    files.remove("History/link");
    return files;
}

// Writes one sample of each kind of file the tests rely on. QVERIFY returns only from this helper,
// but the failure is recorded while init() runs, and QtTest then skips the test function.
void writeData(const QString& data) {
    QDir().mkpath(data + u"/History"_qs);
    QDir().mkpath(data + u"/LogFiles"_qs);
    // Three named contacts with 250 zero bytes between the second and the third. The tests expect
    // a count of 3, so the blank must neither be counted nor end the counting.
    QVERIFY(TestData::writeFile(data + u"/Person.txt"_qs, TestData::contactRecord({u"张三"_qs, u"华远"_qs}) +
                                                              TestData::contactRecord({u"李四"_qs}) +
                                                              QByteArray(250, '\0') +
                                                              TestData::contactRecord({u"王五"_qs})));
    QVERIFY(TestData::writeFile(data + u"/Reminder"_qs, QByteArray(60, 'r')));
    QVERIFY(TestData::writeFile(data + u"/Reminder.bk"_qs, QByteArray(120, 'b')));
    QVERIFY(TestData::writeFile(data + u"/今日提醒.txt"_qs, TestData::gbk(u"张三 生日\r\n"_qs)));
    QVERIFY(TestData::writeFile(data + u"/History/张三"_qs, TestData::gbk(u"26年12月01日-来访\r\n"_qs)));
    {
        // By its bytes: Qt cannot name a file whose name is not UTF-8.
        const QByteArray gbkPath = QFile::encodeName(data + u"/History/"_qs) + gbkHistoryName();
        const QByteArray content = TestData::gbk(u"26年11月02日-电话\r\n"_qs);
        const int fd = ::open(gbkPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), content.size()), content.size());
        ::close(fd);
    }
    QVERIFY(TestData::writeFile(data + u"/LogFiles/20261215.txt"_qs,
                                QByteArrayLiteral("L-13901234567 10:00\r\n")));
    // The lock and the link exist so that the tests can show that snapshots leave them out.
    QVERIFY(TestData::writeFile(data + u"/velmora.lock"_qs, QByteArrayLiteral("1234\n")));
    QVERIFY(QFile::link(data + u"/Person.txt"_qs, data + u"/History/link"_qs));
}

// A fixed local time in December 2026, from which snapshot names follow: at(15) gives
// "2026-12-15_090000", and at(15, 1) is one second later.
QDateTime at(int day, int second = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(9, 0, second));
}

} // namespace

// QtTest calls init() before and cleanup() after each test function and each data row, so no test
// sees files changed by another. The private slots are the tests; the one ending in _data supplies
// rows to its namesake.
class TestSnapshotStore : public QObject {
    Q_OBJECT
private slots:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        writeData(data());
    }
    // Destroying the QTemporaryDir deletes the data and the backups together.
    void cleanup() { tmp_.reset(); }

    void snapshotHoldsTheStoredFilesByteForByte();
    void unchangedFilesAreSharedChangedOnesCopied();
    void rotationKeepsTheNewest();
    void oneSnapshotPerDay();
    void killDuringSnapshotsLeavesTheListedOnesWhole();
    void restorePutsTheStoredFilesBack();
    void settingsOfGroupBackup_data();
    void settingsOfGroupBackup();

private:
    QString data() const { return tmp_->filePath(u"Data"_qs); }
    // Beside the data folder and not created by init(): the first take() has to work without it.
    QString backups() const { return tmp_->filePath(u"Backups"_qs); }
    std::unique_ptr<QTemporaryDir> tmp_;
};

void TestSnapshotStore::snapshotHoldsTheStoredFilesByteForByte() {
    SnapshotStore store(data(), backups());
    const SnapshotStore::Result result = store.take(at(15));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.name, u"2026-12-15_090000"_qs);
    const QString folder = backups() + u'/' + result.name;
    QMap<QByteArray, QByteArray> copied = filesBelow(folder);
    // The store adds this file to the snapshot itself, so it has no counterpart in the data
    // folder. With it removed here, the byte total below does not include it either.
    copied.remove(".snapshot");
    // The lock and the link stay out; the GBK-named history file keeps its bytes.
    QCOMPARE(copied, storedFilesOf(data()));
    QVERIFY(copied.contains("History/" + gbkHistoryName()));
    QCOMPARE(TestData::mode(folder + u"/Person.txt"_qs), 0600);

    const QList<SnapshotStore::Snapshot> list = store.list();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].name, result.name);
    QCOMPARE(list[0].taken, at(15));
    QCOMPARE(list[0].contacts, 3); // the record with an all-zero name is none
    qint64 bytes = 0;
    for (const QByteArray& content : std::as_const(copied))
        bytes += content.size();
    QCOMPARE(list[0].bytes, bytes);
    // Nothing of the work stays beside the snapshot.
    QCOMPARE(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{result.name});
}

void TestSnapshotStore::unchangedFilesAreSharedChangedOnesCopied() {
    SnapshotStore store(data(), backups());
    // An old file: its time tells it unchanged at the next snapshot.
    QFile old(data() + u"/LogFiles/20261215.txt"_qs);
    QVERIFY(old.open(QIODevice::ReadWrite));
    // Back-dated by a day before the first snapshot. Person.txt keeps its fresh time, so the two
    // files cover both sides of the decision between sharing and copying.
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    old.close();
    const QString first = store.take(at(15)).name;
    // Changed in place within the same moment, keeping its size, as a record written over.
    QByteArray person = TestData::readFile(data() + u"/Person.txt"_qs);
    // Both names take two characters of two bytes each in GBK, so 4 bytes replace 4 and the file
    // size gives no hint of the change.
    person.replace(0, 4, TestData::gbk(u"赵六"_qs));
    QFile file(data() + u"/Person.txt"_qs);
    // ReadWrite does not truncate, so the same inode is written over. Had the first snapshot
    // merely linked to the live file, its copy would change too; the check of its first 4 bytes
    // rules that out.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(person), person.size());
    file.close();
    const QString second = store.take(at(15, 1)).name;
    QMap<QByteArray, QByteArray> copied = filesBelow(backups() + u'/' + second);
    copied.remove(".snapshot");
    QCOMPARE(copied, storedFilesOf(data()));
    QCOMPARE(TestData::readFile(backups() + u'/' + first + u"/Person.txt"_qs).left(4),
             TestData::gbk(u"张三"_qs));
    // The old log is one file in both snapshots.
    struct stat a {};
    struct stat b {};
    QCOMPARE(
        ::stat(QFile::encodeName(backups() + u'/' + first + u"/LogFiles/20261215.txt"_qs).constData(), &a),
        0);
    QCOMPARE(
        ::stat(QFile::encodeName(backups() + u'/' + second + u"/LogFiles/20261215.txt"_qs).constData(), &b),
        0);
    // Equal inode numbers mean hard links to one file; both snapshots lie in the same backup
    // folder, so the numbers are comparable.
    QCOMPARE(a.st_ino, b.st_ino);
    QCOMPARE(store.list().first().contacts, 3);
}

void TestSnapshotStore::rotationKeepsTheNewest() {
    SnapshotStore store(data(), backups(), 3);
    // Six snapshots are taken with a keep of 3: four here and two on the 14th. Rotation drops the
    // older ones from list() but leaves their files, so three listed and three dropped make the 6
    // entries counted below.
    for (int day = 10; day <= 13; ++day)
        QVERIFY(store.take(at(day)).ok);
    // Two in one second get their own names, the later one listed first.
    QCOMPARE(store.take(at(14)).name, u"2026-12-14_090000"_qs);
    QCOMPARE(store.take(at(14)).name, u"2026-12-14_090000-2"_qs);
    QStringList names;
    for (const SnapshotStore::Snapshot& s : store.list())
        names << s.name;
    QCOMPARE(names,
             (QStringList{u"2026-12-14_090000-2"_qs, u"2026-12-14_090000"_qs, u"2026-12-13_090000"_qs}));
    // The ones taken out are gone once their files are removed, a slice at a time.
    QCOMPARE(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 6);
    // removeRotated(1) returns false while work is left, so it is called until it returns true;
    // only the three listed snapshots then remain.
    while (!store.removeRotated(1)) {
    }
    QCOMPARE(QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    // Taken without rotation, nothing goes.
    QVERIFY(store.take(at(15), false).ok);
    // Three kept plus the new one: passing false lets the list grow past the keep of 3.
    QCOMPARE(store.list().size(), 4);
    // A keep below 1 still keeps the newest.
    QCOMPARE(SnapshotStore(data(), backups(), 0).keep(), 1);
}

// The second call asks for the same day 30 seconds later and gets a result with an empty name,
// which is how takeIfNoneOn() tells that nothing was taken.
void TestSnapshotStore::oneSnapshotPerDay() {
    SnapshotStore store(data(), backups());
    QCOMPARE(store.takeIfNoneOn(QDate(2026, 12, 15), at(15)).name, u"2026-12-15_090000"_qs);
    QVERIFY(store.takeIfNoneOn(QDate(2026, 12, 15), at(15, 30)).name.isEmpty());
    QCOMPARE(store.takeIfNoneOn(QDate(2026, 12, 16), at(16)).name, u"2026-12-16_090000"_qs);
    QCOMPARE(store.list().size(), 2);
}

void TestSnapshotStore::killDuringSnapshotsLeavesTheListedOnesWhole() {
    // A child takes snapshot after snapshot, rotating down to three; it is killed at random
    // moments of its work. Every snapshot listed afterwards must be whole.
    const QMap<QByteArray, QByteArray> expected = storedFilesOf(data());
    SnapshotStore store(data(), backups(), 3);
    // One finished snapshot before the first kill, so the list must not be empty even if a child
    // dies before completing any of its own.
    QVERIFY(store.take(at(1)).ok);
    auto* random = QRandomGenerator::global();
    int leftoversSeen = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both paths travel in one variable, separated by a newline; main() splits them at the
        // same character.
        env.insert(u"VELMORA_SNAPSHOT_CHILD"_qs, data() + u'\n' + backups());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Waits 30 to 149 ms, as bounded(120) gives 0 to 119, so the kills fall at different
        // points of the child's work.
        QTest::qWait(30 + static_cast<int>(random->bounded(120)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // The child must be gone before the folder is read, or it could still change what is being
        // compared.
        QVERIFY(child.waitForFinished());
        const QStringList hidden =
            QDir(backups()).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : hidden)
            if (name.startsWith(u'.'))
                ++leftoversSeen;
        const QList<SnapshotStore::Snapshot> listed = store.list();
        QVERIFY(!listed.isEmpty());
        for (const SnapshotStore::Snapshot& s : listed) {
            QMap<QByteArray, QByteArray> copied = filesBelow(s.path);
            // remove() returns the number of entries taken out, so this also checks that the
            // snapshot has its ".snapshot" file, and clears it away for the exact comparison that
            // follows.
            QVERIFY2(copied.remove(".snapshot") == 1, qPrintable(s.name));
            QVERIFY2(copied == expected, qPrintable(s.name));
            QCOMPARE(s.contacts, 3);
        }
    }
    qInfo("kills that left a half-built or half-removed snapshot behind: %d of 12", leftoversSeen);
    // The next snapshot, and the removal after it, clear what the killed ones left.
    QVERIFY(store.take().ok);
    QVERIFY(store.removeRotated());
    for (const QString& name :
         QDir(backups()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot))
        QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
}

void TestSnapshotStore::restorePutsTheStoredFilesBack() {
    SnapshotStore store(data(), backups());
    const QString name = store.take(at(15)).name;
    // Read before any change, as the state the restore has to bring back.
    const QMap<QByteArray, QByteArray> before = storedFilesOf(data());
    // Changes of every kind after the snapshot.
    QVERIFY(TestData::writeFile(data() + u"/Person.txt"_qs, TestData::contactRecord({u"赵六"_qs})));
    QVERIFY(QFile::remove(data() + u"/Reminder.bk"_qs));
    QVERIFY(QFile::remove(data() + u"/History/张三"_qs));
    QVERIFY(TestData::writeFile(data() + u"/History/赵六"_qs, QByteArrayLiteral("new\r\n")));
    QVERIFY(TestData::writeFile(data() + u"/LogFiles/20261216.txt"_qs, QByteArrayLiteral("L-110 09:00\r\n")));
    QVERIFY(TestData::writeFile(data() + u"/LogFiles/20261215.txt"_qs,
                                QByteArrayLiteral("L-13901234567 10:00\r\nL-120 11:00\r\n")));
    QVERIFY(QFile::remove(data() + u"/今日提醒.txt"_qs));
    // The customer of the GBK-named history file: its first change gives it the UTF-8 name.
    const HistoryFolder history(data() + u"/History"_qs);
    // Read before the append below, so the comparison after the restore shows that the added entry
    // is gone again.
    const QStringList gbkEntries = history.load(u"王五"_qs).entries;
    QVERIFY(!gbkEntries.isEmpty());
    QVERIFY(history.AppendHistory(u"王五"_qs, u"26年12月16日-回访"_qs).ok);

    const SnapshotStore::Result result = store.restore(name);
    QVERIFY2(result.ok, qPrintable(result.error));
    QMap<QByteArray, QByteArray> expected = before;
    // The call logs only grow: the ones there stay, the missing ones come back.
    expected["LogFiles/20261216.txt"] = "L-110 09:00\r\n";
    expected["LogFiles/20261215.txt"] = "L-13901234567 10:00\r\nL-120 11:00\r\n";
    // The maps must match exactly, so files made after the snapshot, such as the history of 赵六 and
    // the UTF-8 named one of 王五, have to be removed, not just the old ones put back.
    QCOMPARE(storedFilesOf(data()), expected);
    QCOMPARE(history.load(u"王五"_qs).entries, gbkEntries);
    // storedFilesOf() leaves the lock out, so its survival needs a check of its own.
    QVERIFY(QFileInfo::exists(data() + u"/velmora.lock"_qs));
    for (const QString& entry :
         QDir(data()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot))
        QVERIFY2(!entry.startsWith(u'.'), qPrintable(entry));
    // A name that is no snapshot is refused with the folder named.
    const SnapshotStore::Result missing = store.restore(u"../Data"_qs);
    QVERIFY(!missing.ok);
    QVERIFY(missing.error.startsWith(u"找不到备份："_qs));
}

void TestSnapshotStore::settingsOfGroupBackup_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("expectedFolder");
    QTest::addColumn<int>("expectedKeep");
    QTest::addColumn<bool>("expectedEnabled");
    // A null string means the setting is not saved at all, so this row shows the defaults.
    QTest::newRow("defaults") << QString() << QString() << QString() << u"/t/Backups"_qs << 30 << true;
    QTest::newRow("absolute") << u"/x/y"_qs << u"5"_qs << u"1"_qs << u"/x/y"_qs << 5 << true;
    // A relative folder is resolved against the parent of the data folder and tidied: "old/../bak"
    // with data in /t/Data becomes /t/bak. A keep of 0 is raised to 1.
    QTest::newRow("relative") << u"old/../bak"_qs << u"0"_qs << u"0"_qs << u"/t/bak"_qs << 1 << false;
    // A blank folder falls back to the default, but a keep that is no number becomes 1, not the
    // default 30. The word "False" switches backups off.
    QTest::newRow("words") << u" "_qs << u"abc"_qs << u"False"_qs << u"/t/Backups"_qs << 1 << false;
}

void TestSnapshotStore::settingsOfGroupBackup() {
    QFETCH(QString, folder);
    QFETCH(QString, keep);
    QFETCH(QString, enabled);
    TestData::resetUserHomes();
    const Settings settings;
    const QString group = BackupSettings::kGroup;
    // Tests for null, not for empty, so that a row could also save an empty value.
    if (!folder.isNull())
        QVERIFY(settings.SaveSetting(BackupSettings::kFolder, folder, group));
    if (!keep.isNull())
        QVERIFY(settings.SaveSetting(BackupSettings::kKeep, keep, group));
    if (!enabled.isNull())
        QVERIFY(settings.SaveSetting(BackupSettings::kEnabled, enabled, group));
    const BackupSettings read = BackupSettings::read(settings, DataDir(u"/t/Data"_qs));
    QTEST(read.folder, "expectedFolder");
    QTEST(read.keep, "expectedKeep");
    QTEST(read.enabled, "expectedEnabled");
}

int main(int argc, char* argv[]) {
    // The child of the kill test: snapshots without end until it is killed.
    const QString child = qEnvironmentVariable("VELMORA_SNAPSHOT_CHILD");
    if (!child.isEmpty()) {
        // Uses the parent's folders and its keep of 3, so the child also rotates and removes, and
        // a kill can hit any of these steps. No QCoreApplication is created on this path.
        SnapshotStore store(child.section(u'\n', 0, 0), child.section(u'\n', 1, 1), 3);
        // Bounded, should the test that kills it be gone.
        for (const QDeadlineTimer deadline(60 * 1000); !deadline.hasExpired();)
            if (!store.take().ok || !store.removeRotated())
                return 1;
        return 0;
    }
    // Needed before the tests run: applicationFilePath(), with which the kill test starts its
    // child, requires an application object.
    QCoreApplication app(argc, argv);
    TestSnapshotStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_snapshot_store.moc"

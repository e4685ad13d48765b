#include "backup/DataArchive.h"
#include "backup/TreeFiles.h"
#include "core/DataDir.h"
#include "core/DataLock.h"
#include "flatstore/HistoryFolder.h"
#include "support/TestData.h"

#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <archive.h>
#include <archive_entry.h>

#include <sys/file.h>
#include <sys/stat.h>

struct Entry {
    enum Kind { File, Folder, Symlink };
    Entry(QByteArray entryName = {}, QByteArray entryContent = {}, Kind entryKind = File,
          QByteArray linkTarget = {})
        : name(std::move(entryName)), content(std::move(entryContent)), kind(entryKind),
          target(std::move(linkTarget)) {}
    QByteArray name;
    QByteArray content;
    Kind kind;
    QByteArray target; // of a link
};
Q_DECLARE_METATYPE(Entry)

namespace {

// A zip with exactly these entries, as another tool (or an attacker) could write it.
bool makeZip(const QString& path, const QList<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.constData());
        archive_entry_set_perm(entry, 0644);
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.constData());
            break;
        }
        ok = ok && archive_write_header(a, entry) >= ARCHIVE_WARN;
        if (e.kind == Entry::File && !e.content.isEmpty())
            ok = ok && archive_write_data(a, e.content.constData(), e.content.size()) == e.content.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Every file below folder with its content, by relative path.
QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), TestData::readFile(path));
    }
    return files;
}

QByteArray person(const QString& name) {
    return TestData::contactRecord({name, u"公司"_qs});
}

// The entry names of a zip, as UTF-8.
QList<QByteArray> entryNames(const QString& zip) {
    QList<QByteArray> names;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(zip).constData(), 65536) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names.append(archive_entry_pathname_utf8(entry));
    }
    archive_read_free(a);
    return names;
}

bool writeNative(const QByteArray& path, const QByteArray& content) {
    QFile file;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return false;
    return file.write(content) == content.size();
}

// The id of a process that has ended.
qint64 deadProcessId() {
    QProcess p;
    p.start(u"/bin/true"_qs, {});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

QProcessEnvironment cLocale() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"LANG"_qs, u"LANGUAGE"_qs, u"LC_CTYPE"_qs})
        environment.remove(name);
    environment.insert(u"LC_ALL"_qs, u"C"_qs);
    return environment;
}

} // namespace

class TestDataArchive : public QObject {
    Q_OBJECT
private slots:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        const DataDir d = data();
        QDir().mkpath(d.history());
        QDir().mkpath(d.logFiles());
        QVERIFY(TestData::writeFile(d.personFile(), person(u"张三"_qs) + person(u"李四"_qs)));
        QVERIFY(TestData::writeFile(d.reminderFile(), QByteArray(60, 'r')));
        QVERIFY(TestData::writeFile(d.history() + u"/张三"_qs, TestData::gbk(u"26年01月01日-来访\r\n"_qs)));
        QVERIFY(TestData::writeFile(d.logFiles() + u"/20261215.txt"_qs, "L-110 09:00\r\n"));
    }
    void cleanup() {
        TreeFiles::removeTree(tmp_->path()); // QDir cannot remove what is named in GBK
        tmp_.reset();
    }

    void backupThenRestoreKeepsTheOldFolder();
    void zipNamesAreUtf8ForWindows();
    void backupWhileFilesChangeHoldsOneState();
    void restoreRefusesWhileTheProgramRuns();
    void refusedArchivesLeaveTheFolderAlone_data();
    void refusedArchivesLeaveTheFolderAlone();
    void commandLine();
    void gbkHistoryNamesRestoreToTheirCustomer();
    void unrestorableNamesFailTheBackup_data();
    void unrestorableNamesFailTheBackup();
    void anyLocaleReadsAndWritesTheNames();
    void fileTimesInTheFutureDoNotStopTheBackup();
    void leftoversAreClearedAtTheNextStart();
    void aProgramStartingDuringARestoreKeepsItsLock();
    void namesArePrintedEscaped_data();
    void namesArePrintedEscaped();

private:
    DataDir data() const { return DataDir(tmp_->filePath(u"Data"_qs)); }
    QString zip() const { return tmp_->filePath(u"backup.zip"_qs); }
    std::unique_ptr<QTemporaryDir> tmp_;
};

void TestDataArchive::backupThenRestoreKeepsTheOldFolder() {
    QVERIFY(TestData::writeFile(data().lockFile(), "stale"));
    const QMap<QString, QByteArray> original = [&] {
        auto files = filesBelow(data().root());
        files.remove(u"velmora.lock"_qs);
        return files;
    }();
    const DataArchive::Result written = DataArchive::write(data(), zip());
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.files, 4);
    QCOMPARE(TestData::mode(zip()), 0600);
    QVERIFY(QFile::remove(data().lockFile()));

    // Changed after the backup: a contact gone, a history file added.
    QVERIFY(TestData::writeFile(data().personFile(), person(u"张三"_qs)));
    QVERIFY(TestData::writeFile(data().history() + u"/王五"_qs, "x\r\n"));
    const QMap<QString, QByteArray> changed = filesBelow(data().root());

    const QDateTime when(QDate(2026, 12, 15), QTime(10, 30, 0));
    const DataArchive::Result restored = DataArchive::restore(data(), zip(), when);
    QVERIFY2(restored.ok, qPrintable(restored.error));
    QCOMPARE(restored.files, 4);
    QCOMPARE(filesBelow(data().root()), original);
    QVERIFY(QFileInfo(data().history()).isDir() && QFileInfo(data().logFiles()).isDir());
    const QString kept = data().root() + u".before-restore-2026-12-15_103000"_qs;
    QCOMPARE(restored.keptFolder, kept);
    QCOMPARE(filesBelow(kept), changed);
    // No lock is left behind, in either folder, and nothing else beside them.
    QVERIFY(!QFileInfo::exists(data().lockFile()));
    QStringList beside = QDir(tmp_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    beside.sort();
    QCOMPARE(beside,
             (QStringList{u"Data"_qs, u"Data.before-restore-2026-12-15_103000"_qs, u"backup.zip"_qs}));
    // A second restore in the same second does not overwrite the kept folder.
    const DataArchive::Result again = DataArchive::restore(data(), zip(), when);
    QVERIFY(!again.ok);
    QCOMPARE(filesBelow(kept), changed);
}

void TestDataArchive::zipNamesAreUtf8ForWindows() {
    QVERIFY(DataArchive::write(data(), zip()).ok);
    // Read by another program: Python's zipfile, with the general-purpose flag 0x800 (UTF-8).
    QProcess python;
    python.start(
        u"/usr/bin/python3"_qs,
        {u"-c"_qs,
         u"import sys, zipfile\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    print(i.filename, bool(i.flag_bits & 0x800) or i.filename.isascii(), i.file_size)\n"_qs,
         zip()});
    QVERIFY(python.waitForFinished());
    QCOMPARE(python.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString history =
        u"Data/History/张三 True %1"_qs.arg(TestData::readFile(data().history() + u"/张三"_qs).size());
    QVERIFY2(lines.contains(history), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(u"Data/Person.txt True 500"_qs));
    QVERIFY(lines.contains(u"Data/ True 0"_qs));
}

void TestDataArchive::backupWhileFilesChangeHoldsOneState() {
    // Changes of two files that belong together, each pair a few milliseconds apart, as the
    // program's delete rewrites one file after another; then the folder rests.
    const DataDir d = data();
    const auto writePair = [&d](int generation) {
        QVERIFY(TestData::writeFile(d.personFile(), person(u"第%1代"_qs.arg(generation))));
        QThread::msleep(5);
        QVERIFY(TestData::writeFile(d.history() + u"/张三"_qs, QByteArray::number(generation)));
    };
    std::atomic<int> last{0};
    std::thread writer([&] {
        for (int generation = 1; generation <= 60; ++generation) {
            writePair(generation);
            last = generation;
            QThread::msleep(20);
        }
    });
    const DataArchive::Result written = DataArchive::write(d, zip());
    writer.join();
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(last.load(), 60);

    QMap<QByteArray, QByteArray> entries;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    QCOMPARE(archive_read_open_filename(a, QFile::encodeName(zip()).constData(), 65536), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        QByteArray content(static_cast<qsizetype>(archive_entry_size(entry)), '\0');
        archive_read_data(a, content.data(), static_cast<size_t>(content.size()));
        entries.insert(archive_entry_pathname_utf8(entry), content);
    }
    archive_read_free(a);
    // Both files of the same change, never one from before it and one from after.
    const QByteArray generation = entries.value(QByteArrayLiteral("Data/History/张三"));
    QCOMPARE(entries.value("Data/Person.txt"), person(u"第%1代"_qs.arg(QString::fromLatin1(generation))));
}

void TestDataArchive::restoreRefusesWhileTheProgramRuns() {
    QVERIFY(DataArchive::write(data(), zip()).ok);
    QLockFile running(data().lockFile());
    QVERIFY(running.tryLock(0));
    const DataArchive::Result result = DataArchive::restore(data(), zip());
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"Velmora 正在使用数据目录 %1，请先退出 Velmora 再恢复。"_qs.arg(data().root()));
    QCOMPARE(QDir(tmp_->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"Data"_qs});
    QVERIFY(QFileInfo::exists(data().lockFile()));
}

void TestDataArchive::refusedArchivesLeaveTheFolderAlone_data() {
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("error");
    const Entry person{"Data/Person.txt", ::person(u"赵六"_qs)};
    QTest::newRow("parent") << QList<Entry>{person, {"../evil", "x"}}
                            << u"中的 ../evil 不在 Data 目录之内"_qs;
    QTest::newRow("inside parent") << QList<Entry>{person, {"Data/../evil", "x"}}
                                   << u"中的 Data/../evil 不在 Data 目录之内"_qs;
    QTest::newRow("absolute") << QList<Entry>{person, {"/tmp/evil", "x"}}
                              << u"中的 /tmp/evil 不在 Data 目录之内"_qs;
    QTest::newRow("beside") << QList<Entry>{person, {"Other/x", "x"}}
                            << u"中的 Other/x 不在 Data 目录之内"_qs;
    QTest::newRow("symlink") << QList<Entry>{person, {"Data/History/a", {}, Entry::Symlink, "/etc/passwd"}}
                             << u"中的 Data/History/a 是链接或特殊文件"_qs;
    // 3 MB of zeros pack into a few KB: unpacked, it passes the 1 MB the test allows.
    QTest::newRow("zip bomb") << QList<Entry>{person, {"Data/History/c", QByteArray(3 << 20, '\0')}}
                              << u"中的 Data/History/c 解压后过大"_qs;
    QTest::newRow("many files") << QList<Entry>{person,
                                                {"Data/History/1", "1"},
                                                {"Data/History/2", "2"},
                                                {"Data/History/3", "3"},
                                                {"Data/History/4", "4"}}
                                << u"中的文件超过 4 个"_qs;
    QTest::newRow("twice") << QList<Entry>{person, {"Data/Person.txt", "x"}}
                           << u"中的 Data/Person.txt 出现了不止一次"_qs;
    QTest::newRow("no contact file") << QList<Entry>{{"Data/Reminder", "x"}}
                                     << u"中没有客户资料文件 Data/Person.txt"_qs;
    // Names the program makes in the folder itself: restored, a folder named like the lock
    // would keep the program from ever starting again.
    const QString owned = u"占用了 Velmora 自己在数据目录中使用的名称"_qs;
    QTest::newRow("under the lock") << QList<Entry>{person, {"Data/velmora.lock/x", "x"}}
                                    << u"中的 Data/velmora.lock/x "_qs + owned;
    QTest::newRow("lock folder") << QList<Entry>{person, {"Data/velmora.lock/", {}, Entry::Folder}}
                                 << u"中的 Data/velmora.lock/ "_qs + owned;
    QTest::newRow("lock file") << QList<Entry>{person, {"Data/velmora.lock", "1\n"}}
                               << u"中的 Data/velmora.lock "_qs + owned;
    QTest::newRow("temporary file") << QList<Entry>{person, {"Data/History/ 张三.velmora-AbC123", "x"}}
                                    << u"中的 Data/History/ 张三.velmora-AbC123 "_qs + owned;
    QTest::newRow("restore at work") << QList<Entry>{person, {"Data/.restore-12/Person.txt", "x"}}
                                     << u"中的 Data/.restore-12/Person.txt "_qs + owned;
}

void TestDataArchive::refusedArchivesLeaveTheFolderAlone() {
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, error);
    QVERIFY(makeZip(zip(), entries));
    const QMap<QString, QByteArray> before = filesBelow(tmp_->path());
    DataArchive::Limits limits;
    limits.entryBytes = 1 << 20;
    limits.totalBytes = 2 << 20;
    limits.entries = 4;
    const DataArchive::Result result =
        DataArchive::restore(data(), zip(), QDateTime::currentDateTime(), limits);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(u"备份文件 %1"_qs.arg(zip())) && result.error.contains(error),
             qPrintable(result.error));
    // Nothing written anywhere, no half-restored folder, the lock released.
    QCOMPARE(filesBelow(tmp_->path()), before);
    QCOMPARE(QDir(tmp_->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"Data"_qs});
    QVERIFY(!QFileInfo::exists(u"/tmp/evil"_qs));
}

void TestDataArchive::commandLine() {
    const QString cli = qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs;
    QProcess p;
    p.start(cli, {u"--data"_qs, data().root(), u"backup"_qs, zip()});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), zip() + u'\n');
    QVERIFY(TestData::writeFile(data().personFile(), QByteArray()));
    p.start(cli, {u"--data"_qs, data().root(), u"restore"_qs, zip()});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.startsWith(
                 u"已从 %1 恢复 4 个文件到数据目录 %2。\n原来的数据目录保存为 %2.before-restore-"_qs.arg(
                     zip(), data().root())),
             qPrintable(out));
    QCOMPARE(TestData::readFile(data().personFile()), person(u"张三"_qs) + person(u"李四"_qs));
    // A missing archive: told on standard error, exit 1.
    p.start(cli, {u"--data"_qs, data().root(), u"restore"_qs, tmp_->filePath(u"none.zip"_qs)});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             u"velmora-cli: 无法打开备份文件：%1\n"_qs.arg(tmp_->filePath(u"none.zip"_qs)));
}

void TestDataArchive::gbkHistoryNamesRestoreToTheirCustomer() {
    // Two customers whose history files came from Windows named in code page 936: written as
    // raw names, both turned into the same "????" and the archive could not be restored.
    const DataDir d = data();
    const HistoryFolder history(d.history());
    const QByteArray folder = QFile::encodeName(d.history()) + '/';
    QVERIFY(writeNative(folder + TestData::gbk(u"王五"_qs), TestData::gbk(u"26年02月01日-电话\r\n"_qs)));
    QVERIFY(writeNative(folder + TestData::gbk(u"赵六"_qs), TestData::gbk(u"26年03月01日-来信\r\n"_qs)));
    const DataArchive::Result written = DataArchive::write(d, zip());
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.files, 6);
    const QList<QByteArray> names = entryNames(zip());
    QVERIFY(names.contains(QByteArray("Data/History/王五")) &&
            names.contains(QByteArray("Data/History/赵六")));

    const DataArchive::Result restored = DataArchive::restore(d, zip());
    QVERIFY2(restored.ok, qPrintable(restored.error));
    QCOMPARE(history.load(u"王五"_qs).entries, QStringList{u"26年02月01日-电话"_qs});
    QCOMPARE(history.load(u"赵六"_qs).entries, QStringList{u"26年03月01日-来信"_qs});
    QCOMPARE(history.load(u"张三"_qs).entries, QStringList{u"26年01月01日-来访"_qs});
}

void TestDataArchive::unrestorableNamesFailTheBackup_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("error");
    // The program reads the UTF-8 file; the GBK one could only land on top of it.
    QTest::newRow("same customer twice")
        << TestData::gbk(u"张三"_qs)
        << u"无法备份历史文件 %1/\\xD5\\xC5\\xC8\\xFD：它的文件名是 GBK 编码，"
           "同一客户的历史文件 %1/张三 也在"_qs;
    QTest::newRow("no customer's name")
        << QByteArray("\xff\xfe")
        << u"无法备份文件 %1/\\xFF\\xFE：它的文件名既不是 UTF-8 也不是客户名的 GBK 编码"_qs;
}

void TestDataArchive::unrestorableNamesFailTheBackup() {
    QFETCH(QByteArray, name);
    QFETCH(QString, error);
    QVERIFY(writeNative(QFile::encodeName(data().history()) + '/' + name, "x\r\n"));
    const DataArchive::Result written = DataArchive::write(data(), zip());
    QVERIFY(!written.ok);
    QVERIFY2(written.error.startsWith(error.arg(data().history())), qPrintable(written.error));
    QVERIFY(!QFileInfo::exists(zip()));
}

void TestDataArchive::anyLocaleReadsAndWritesTheNames() {
    // cron, a service or env -i: no UTF-8 locale. The Chinese names must not make the archive
    // look damaged, neither written nor read.
    const QString cli = qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs;
    const QByteArray original = TestData::readFile(data().history() + u"/张三"_qs);
    QProcess p;
    p.setProcessEnvironment(cLocale());
    p.start(cli, {u"--data"_qs, data().root(), u"backup"_qs, zip()});
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY(entryNames(zip()).contains(QByteArray("Data/History/张三")));
    QVERIFY(QFile::remove(data().history() + u"/张三"_qs));
    p.start(cli, {u"--data"_qs, data().root(), u"restore"_qs, zip()});
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(TestData::readFile(data().history() + u"/张三"_qs), original);
}

void TestDataArchive::fileTimesInTheFutureDoNotStopTheBackup() {
    // A dual-boot clock on local time, or data copied from a machine ahead: a file newer than
    // now must not read as a folder that keeps changing.
    const QByteArray path = QFile::encodeName(data().personFile());
    struct timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += 8 * 3600;
    times[1] = times[0];
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    const DataArchive::Result written = DataArchive::write(data(), zip());
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.files, 4);
}

void TestDataArchive::leftoversAreClearedAtTheNextStart() {
    const DataDir d = data();
    const QString parent = tmp_->path();
    const qint64 dead = deadProcessId();
    // An archive unpacked by a restore killed before the swap: removed.
    const QString unpacked = parent + u"/Data.restoring-2026-12-14_080000-%1"_qs.arg(dead);
    QVERIFY(QDir().mkpath(unpacked + u"/History"_qs));
    QVERIFY(TestData::writeFile(unpacked + u"/.velmora-unpacked"_qs, {}));
    QVERIFY(TestData::writeFile(unpacked + u"/Person.txt"_qs, person(u"新"_qs)));
    // The data folder as it was, set aside by a restore killed right after the swap, with that
    // restore's lock: it takes its kept name, without the lock.
    const qint64 alsoDead = deadProcessId();
    const QString setAside = parent + u"/Data.restoring-2026-12-14_090000-%1"_qs.arg(alsoDead);
    QVERIFY(QDir().mkpath(setAside));
    QVERIFY(TestData::writeFile(setAside + u"/Person.txt"_qs, person(u"旧"_qs)));
    QVERIFY(TestData::writeFile(setAside + u"/velmora.lock"_qs, QByteArray::number(alsoDead) + "\n"));
    // A restore still at work (this process's parent is alive): left alone.
    const QString atWork = parent + u"/Data.restoring-2026-12-14_100000-%1"_qs.arg(::getppid());
    QVERIFY(QDir().mkpath(atWork));
    // Temporary files of interrupted writes go; a customer named like one stays.
    const QStringList temporaries{d.root() + u"/ Person.txt.velmora-AbC123"_qs,
                                  d.history() + u"/ 张三.velmora-x1Y2z3"_qs,
                                  d.logFiles() + u"/ 20261215.txt.velmora-000000"_qs};
    for (const QString& file : temporaries)
        QVERIFY(TestData::writeFile(file, "partial"));
    const QStringList kept{d.history() + u"/张三.AbCdEf"_qs, d.history() + u"/Person.txt.AbC123"_qs,
                           d.history() + u"/ 张三.velmora-AbC12"_qs};
    for (const QString& file : kept)
        QVERIFY(TestData::writeFile(file, "26年01月01日-来访\r\n"));

    DataArchive::removeLeftovers(d);
    QStringList beside = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    beside.sort();
    QCOMPARE(beside, (QStringList{u"Data"_qs, u"Data.before-restore-2026-12-14_090000"_qs,
                                  u"Data.restoring-2026-12-14_100000-%1"_qs.arg(::getppid())}));
    QCOMPARE(
        QDir(parent + u"/Data.before-restore-2026-12-14_090000"_qs).entryList(QDir::Files | QDir::Hidden),
        QStringList{u"Person.txt"_qs});
    for (const QString& file : temporaries)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    for (const QString& file : kept)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));

    // A lock file killed before it held its process id never reads as stale: an empty one that
    // no process holds is removed, one still held is not.
    QVERIFY(TestData::writeFile(d.lockFile(), {}));
    const int held = ::open(QFile::encodeName(d.lockFile()).constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    QVERIFY(!DataLock::removeAbandoned(d.lockFile()));
    ::close(held);
    {
        DataLock lock(d);
        QVERIFY(lock.acquire());
    }
    QVERIFY(!QFileInfo::exists(d.lockFile()));

    // A restore clears them too before it begins.
    QVERIFY(QDir().mkpath(unpacked));
    QVERIFY(TestData::writeFile(unpacked + u"/.velmora-unpacked"_qs, {}));
    QVERIFY(DataArchive::write(d, zip()).ok);
    QVERIFY(DataArchive::restore(d, zip(), QDateTime(QDate(2026, 12, 15), QTime(11, 0))).ok);
    QVERIFY(!QFileInfo::exists(unpacked));
}

void TestDataArchive::aProgramStartingDuringARestoreKeepsItsLock() {
    // Every rename of the restore slowed down, so that a start can fall between its steps: the
    // start is refused for as long as the restore works, and a lock it gets afterwards is never
    // taken from it.
    const QString strace = QStandardPaths::findExecutable(u"strace"_qs);
    if (strace.isEmpty())
        QSKIP("strace is missing: scripts/setup.sh installs it");
    const DataDir d = data();
    QVERIFY(DataArchive::write(d, zip()).ok);
    QProcess restore;
    // LeakSanitizer needs ptrace for itself, which strace holds: a sanitizer build checks leaks
    // of the restore in the other tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(u"ASAN_OPTIONS"_qs);
    environment.insert(u"ASAN_OPTIONS"_qs, asan + (asan.isEmpty() ? QString() : u":"_qs) + u"detect_leaks=0"_qs);
    restore.setProcessEnvironment(environment);
    restore.start(strace,
                  {u"-f"_qs, u"-qq"_qs, u"-o"_qs, u"/dev/null"_qs, u"-e"_qs, u"trace=rename,renameat2"_qs,
                   u"-e"_qs, u"inject=rename,renameat2:delay_enter=300000"_qs, u"--"_qs,
                   qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs, u"--data"_qs, d.root(),
                   u"restore"_qs, zip()});
    QVERIFY(restore.waitForStarted());
    // From the moment the restore holds the folder.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(d.lockFile()) || restore.state() == QProcess::NotRunning,
                             30000);
    std::unique_ptr<DataLock> started;
    while (restore.state() != QProcess::NotRunning && !started) {
        auto lock = std::make_unique<DataLock>(d);
        if (lock->acquire())
            started = std::move(lock);
        else
            restore.waitForFinished(10);
    }
    // The restore may have ended during the loop's last wait, and a wait on an ended process
    // fails. Every rename waits 300 ms under strace, and a busy machine adds to that: far longer
    // than the 30 s a wait takes by default.
    QVERIFY(restore.state() == QProcess::NotRunning || restore.waitForFinished(240000));
    const QByteArray err = restore.readAllStandardError();
    if (err.contains("Operation not permitted"))
        QSKIP("this machine does not allow tracing processes (ptrace)");
    QVERIFY2(restore.exitCode() == 0, err.constData());
    QVERIFY(started || DataLock(d).acquire());
    if (started)
        QVERIFY2(QFileInfo::exists(d.lockFile()),
                 "the restore removed the lock of a program started meanwhile");
    QVERIFY(QFileInfo::exists(d.personFile()));
}

void TestDataArchive::namesArePrintedEscaped_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("shown");
    // A name that clears the screen and writes a line of its own.
    QTest::newRow("terminal codes") << QByteArray("../\x1b[2J\r\nOK\x07")
                                    << u"../\\x1B[2J\\x0D\\x0AOK\\x07"_qs;
    QTest::newRow("C1 control") << QByteArray("../a\xc2\x9b"
                                              "2J")
                                << u"../a\\u009B2J"_qs;
    QTest::newRow("not UTF-8") << QByteArray("../\xff\xd5\xc5") << u"../\\xFF\\xD5\\xC5"_qs;
    QTest::newRow("backslash") << QByteArray("../a\\x1B") << u"../a\\\\x1B"_qs;
    QTest::newRow("Chinese") << QByteArray("../张三") << u"../张三"_qs;
}

void TestDataArchive::namesArePrintedEscaped() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, shown);
    QCOMPARE(DataArchive::printableName(entry), shown);
    if (QString::fromUtf8(entry).toUtf8() != entry) // a zip holds its names as UTF-8
        return;
    QVERIFY(makeZip(zip(), {{"Data/Person.txt", person(u"赵六"_qs)}, {entry, "x"}}));
    QProcess p;
    p.start(qEnvironmentVariable("VELMORA_BIN_DIR") + u"/velmora-cli"_qs,
            {u"--data"_qs, data().root(), u"restore"_qs, zip()});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(err, u"velmora-cli: 备份文件 %1 中的 %2 不在 Data 目录之内，为安全起见没有恢复。\n"_qs.arg(
                      zip(), shown));
}

QTEST_GUILESS_MAIN(TestDataArchive)
#include "test_data_archive.moc"

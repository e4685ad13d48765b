#include "backup/DataArchive.h"

#include "backup/SnapshotStore.h"
#include "backup/TreeFiles.h"
#include "core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace DataArchive {

namespace {

const QByteArray kTop = QByteArrayLiteral("Data");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

struct ArchiveDeleter {
    void operator()(archive* a) const {
        if (a)
            archive_free(a);
    }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// One stored file as read, with what tells whether it changed since.
struct ReadFile {
    QByteArray relative; // "History/张三", as the file system's bytes
    QByteArray bytes;
    struct stat st {};
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The stored files that exist, relative to the data folder.
QList<QByteArray> storedNames(const QString& root) {
    QList<QByteArray> names;
    for (const QString& file : SnapshotStore::storedFiles())
        names.append(QFile::encodeName(file));
    for (const QString& folder : SnapshotStore::storedFolders())
        for (const QByteArray& name : TreeFiles::entries(root + u'/' + folder))
            names.append(QFile::encodeName(folder) + '/' + name);
    return names;
}

// One pass over the stored files; false with failedPath set when one could not be read.
bool readPass(const QString& root, QList<ReadFile>& files, QString& failedPath) {
    files.clear();
    const QByteArray base = QFile::encodeName(root) + '/';
    for (const QByteArray& relative : storedNames(root)) {
        const QByteArray path = base + relative;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue;
            failedPath = QFile::decodeName(path);
            return false;
        }
        ReadFile file;
        file.relative = relative;
        bool ok = ::fstat(fd, &file.st) == 0;
        if (ok && !S_ISREG(file.st.st_mode)) {
            ::close(fd);
            continue;
        }
        char buffer[65536];
        while (ok) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            file.bytes.append(buffer, n);
        }
        ::close(fd);
        if (!ok) {
            failedPath = QFile::decodeName(path);
            return false;
        }
        files.append(std::move(file));
    }
    return true;
}

// The program's changes that touch several files (a delete: reminders, history, contacts) take
// milliseconds one after the other; a folder where nothing changed for this long is between two
// of them.
constexpr qint64 kQuietNanoseconds = 1'000'000'000;

qint64 nanoseconds(const struct timespec& t) {
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// True when every file read is still the one read, no stored file came or went, and nothing in
// the folder changed for a moment before the pass began.
bool unchangedSince(const QString& root, const QList<ReadFile>& files, qint64 passStart) {
    const QList<QByteArray> now = storedNames(root);
    qsizetype existing = 0;
    const QByteArray base = QFile::encodeName(root) + '/';
    qint64 newest = 0;
    for (const QString& folder : QStringList{QString()} + SnapshotStore::storedFolders()) {
        struct stat st {};
        if (::lstat((base + QFile::encodeName(folder)).constData(), &st) == 0)
            newest = std::max({newest, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)});
    }
    for (const ReadFile& file : files)
        newest = std::max({newest, nanoseconds(file.st.st_mtim), nanoseconds(file.st.st_ctim)});
    if (newest > passStart - kQuietNanoseconds)
        return false;
    for (const QByteArray& relative : now) {
        struct stat st {};
        if (::lstat((base + relative).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ++existing;
    }
    if (existing != files.size())
        return false;
    for (const ReadFile& file : files) {
        struct stat st {};
        if (::lstat((base + file.relative).constData(), &st) != 0 || !sameFile(st, file.st))
            return false;
    }
    return true;
}

la_ssize_t appendToBytes(archive*, void* client, const void* buffer, size_t length) {
    static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer),
                                             static_cast<qsizetype>(length));
    return static_cast<la_ssize_t>(length);
}

bool addEntry(archive* a, const QByteArray& name, bool folder, const QByteArray& bytes, time_t mtime) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    // Names that are UTF-8 go in as UTF-8 and get the zip's UTF-8 flag; a history file still
    // named in code page 936 keeps its bytes.
    if (QString::fromUtf8(name).toUtf8() == name)
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
    else
        archive_entry_copy_pathname(entry.get(), name.constData());
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), folder ? 0700 : 0600);
    archive_entry_set_size(entry.get(), folder ? 0 : bytes.size());
    archive_entry_set_mtime(entry.get(), mtime, 0);
    if (archive_write_header(a, entry.get()) < ARCHIVE_WARN)
        return false;
    return folder ||
           archive_write_data(a, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace

Result write(const DataDir& data, const QString& archivePath) {
    Result result;
    auto fail = [&result](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    const QString root = data.root();
    if (!QFileInfo(root).isDir())
        return fail(QStringLiteral("找不到数据目录：%1").arg(native(root)));

    // The program replaces whole files by renaming and writes single records in place: a pass
    // during which nothing changed, after a quiet moment, holds one state of the folder.
    QList<ReadFile> files;
    bool settled = false;
    for (int attempt = 0; attempt < 100 && !settled; ++attempt) {
        if (attempt > 0)
            QThread::msleep(100);
        struct timespec start {};
        ::clock_gettime(CLOCK_REALTIME, &start);
        QString failedPath;
        if (!readPass(root, files, failedPath))
            return fail(StoredFile::readError(failedPath));
        settled = unchangedSince(root, files, nanoseconds(start));
    }
    if (!settled)
        return fail(
            QStringLiteral("数据目录 %1 一直在变化，无法得到一致的备份，请稍后再试。").arg(native(root)));

    QByteArray zip;
    ArchivePtr a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    if (archive_write_open(a.get(), &zip, nullptr, appendToBytes, nullptr) != ARCHIVE_OK)
        return fail(StoredFile::writeError(archivePath));
    const time_t now = QDateTime::currentSecsSinceEpoch();
    bool ok = addEntry(a.get(), kTop + '/', true, {}, now);
    for (const QString& folder : SnapshotStore::storedFolders())
        ok = ok && addEntry(a.get(), kTop + '/' + QFile::encodeName(folder) + '/', true, {}, now);
    for (const ReadFile& file : std::as_const(files))
        ok = ok && addEntry(a.get(), kTop + '/' + file.relative, false, file.bytes, file.st.st_mtim.tv_sec);
    ok = archive_write_close(a.get()) == ARCHIVE_OK && ok;
    if (!ok)
        return fail(QStringLiteral("无法建立压缩文件：%1").arg(native(archivePath)));
    if (!StoredFile::replace(archivePath, zip))
        return fail(StoredFile::writeError(archivePath));
    result.files = static_cast<int>(files.size());
    return result;
}

namespace {

enum class PathCheck { Folder, File, Skip, Outside };

// Where an entry's name puts it inside the archive's Data folder; relative receives the rest.
PathCheck checkPath(QByteArray name, bool folder, QByteArray& relative) {
    if (name.endsWith('/')) {
        name.chop(1);
        folder = true;
    }
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains('\0'))
        return PathCheck::Outside;
    const QList<QByteArray> parts = name.split('/');
    for (const QByteArray& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return PathCheck::Outside;
    if (parts.first() != kTop)
        return PathCheck::Outside;
    relative = name.mid(kTop.size() + 1);
    if (relative.isEmpty())
        return folder ? PathCheck::Folder : PathCheck::Outside;
    if (relative == "velmora.lock")
        return PathCheck::Skip; // a lock belongs to the process that made it
    return folder ? PathCheck::Folder : PathCheck::File;
}

std::optional<QString> makeParents(const QString& staging, const QByteArray& relative) {
    const QList<QByteArray> parts = relative.split('/');
    QByteArray path = QFile::encodeName(staging);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += '/' + parts.at(i);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QFile::decodeName(path);
    }
    return std::nullopt;
}

} // namespace

Result restore(const DataDir& data, const QString& archivePath, const QDateTime& now, const Limits& limits) {
    Result result;
    const QString root = data.root();
    const QString archiveName = native(archivePath);
    QString staging;
    auto fail = [&result, &staging](const QString& error) {
        if (!staging.isEmpty())
            TreeFiles::removeTree(staging);
        result.ok = false;
        result.error = error;
        return result;
    };

    // The running program holds the lock for as long as it uses the folder; holding it here
    // keeps the program from starting on the folder while it is replaced.
    std::unique_ptr<QLockFile> lock;
    if (QFileInfo(root).isDir()) {
        lock = std::make_unique<QLockFile>(data.lockFile());
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return fail(lock->error() == QLockFile::LockFailedError
                            ? QStringLiteral("Velmora 正在使用数据目录 %1，请先退出 Velmora 再恢复。")
                                  .arg(native(root))
                            : QStringLiteral("无法在数据目录 %1 中建立锁定文件，请检查该目录的写入权限。")
                                  .arg(native(root)));
    }

    ArchivePtr a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK)
        return fail(QStringLiteral("无法打开备份文件：%1").arg(archiveName));

    staging = root + QStringLiteral(".restoring-") + QString::number(::getpid());
    TreeFiles::removeTree(staging);
    if (!StoredFile::makeFolder(QFileInfo(root).absolutePath()) || TreeFiles::makeFolder(staging))
        return fail(StoredFile::writeError(staging));

    qint64 total = 0;
    int entries = 0;
    bool person = false;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    std::vector<char> buffer(65536);
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const QByteArray name = utf8 ? QByteArray(utf8) : QByteArray(raw ? raw : "");
        const QString shown = QString::fromUtf8(name);
        if (++entries > limits.entries)
            return fail(QStringLiteral("备份文件 %1 中的文件超过 %2 个，为安全起见没有恢复。")
                            .arg(archiveName)
                            .arg(limits.entries));
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
            (type != AE_IFREG && type != AE_IFDIR))
            return fail(QStringLiteral("备份文件 %1 中的 %2 是链接或特殊文件，为安全起见没有恢复。")
                            .arg(archiveName, shown));
        QByteArray relative;
        const PathCheck check = checkPath(name, type == AE_IFDIR, relative);
        if (check == PathCheck::Outside)
            return fail(QStringLiteral("备份文件 %1 中的 %2 不在 Data 目录之内，为安全起见没有恢复。")
                            .arg(archiveName, shown));
        if (check == PathCheck::Skip)
            continue;
        const QByteArray target = QFile::encodeName(staging) + '/' + relative;
        if (auto failed = makeParents(staging, relative))
            return fail(StoredFile::writeError(*failed));
        if (check == PathCheck::Folder) {
            if (::mkdir(target.constData(), 0700) != 0 && errno != EEXIST)
                return fail(StoredFile::writeError(QFile::decodeName(target)));
            continue;
        }
        const QString tooLarge =
            QStringLiteral("备份文件 %1 中的 %2 解压后过大，为安全起见没有恢复。").arg(archiveName, shown);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.entryBytes)
            return fail(tooLarge);
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(
                errno == EEXIST
                    ? QStringLiteral("备份文件 %1 中的 %2 出现了不止一次，没有恢复。").arg(archiveName, shown)
                    : StoredFile::writeError(QFile::decodeName(target)));
        qint64 size = 0;
        bool ok = true;
        QString error;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0) {
                error = QStringLiteral("备份文件 %1 已损坏，无法读取其中的 %2，没有恢复。")
                            .arg(archiveName, shown);
                break;
            }
            size += n;
            total += n;
            // Counted as unpacked, whatever the entry's header claims.
            if (size > limits.entryBytes || total > limits.totalBytes) {
                error = tooLarge;
                break;
            }
            const char* p = buffer.data();
            for (la_ssize_t left = n; ok && left > 0;) {
                const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
                if (w < 0 && errno == EINTR)
                    continue;
                ok = w > 0;
                p += w;
                left -= w;
            }
            if (!ok)
                break;
        }
        ok = ::close(fd) == 0 && ok;
        if (!error.isEmpty())
            return fail(error);
        if (!ok)
            return fail(StoredFile::writeError(QFile::decodeName(target)));
        if (relative == "Person.txt")
            person = true;
        ++result.files;
    }
    if (status != ARCHIVE_EOF)
        return fail(QStringLiteral("备份文件 %1 已损坏或不是 zip 文件，没有恢复。").arg(archiveName));
    if (!person)
        return fail(
            QStringLiteral("备份文件 %1 中没有客户资料文件 Data/Person.txt，没有恢复。").arg(archiveName));
    for (const QString& folder : {data.history(), data.logFiles()}) {
        const QString inStaging = staging + folder.mid(root.size());
        if (TreeFiles::makeFolder(inStaging))
            return fail(StoredFile::writeError(inStaging));
    }
    if (!TreeFiles::syncFileSystemOf(staging))
        return fail(StoredFile::writeError(staging));

    // The folder as it was steps aside under its new name; the restored one takes its place.
    const QString kept =
        root + QStringLiteral(".before-restore-") + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    const bool hadFolder = QFileInfo(root).isDir();
    if (hadFolder && (QFileInfo::exists(kept) || !TreeFiles::renameDurably(root, kept)))
        return fail(StoredFile::writeError(kept));
    if (!TreeFiles::renameDurably(staging, root)) {
        if (hadFolder)
            TreeFiles::renameDurably(kept, root);
        return fail(StoredFile::writeError(root));
    }
    staging.clear();
    if (lock) {
        // The lock went aside with the old folder; brought back, it is released from its place.
        const QByteArray moved = QFile::encodeName(kept + QStringLiteral("/velmora.lock"));
        if (::renameat2(AT_FDCWD, moved.constData(), AT_FDCWD, QFile::encodeName(data.lockFile()).constData(),
                        RENAME_NOREPLACE) == 0) {
            lock->unlock();
        } else {
            // A program started meanwhile holds a lock of that name: it stays its own, so this
            // one is never unlocked by name.
            ::unlink(moved.constData());
            (void)lock.release();
        }
    }
    result.keptFolder = hadFolder ? kept : QString();
    return result;
}

} // namespace DataArchive

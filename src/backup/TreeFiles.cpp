/*
 * Holds the file system work under the snapshots, done with POSIX calls: copying, linking,
 * syncing, renaming and deleting. Functions that return an optional string report success with no
 * value and failure with the path concerned; the others return a bool. The file copies all pass
 * through copyAt(), which works on names relative to open folder descriptors, and the durable
 * renames through renameDurablyBytes(). Contents are not synced while copying: the caller runs
 * syncFileSystemOf() once and then renames. Deleting comes in two forms, removeTree() in one go
 * and removeTreeSome() up to a deadline.
 */
#include "backup/TreeFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TreeFiles {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    // Not copyable, because two owners would close the same descriptor number, which may by then
    // belong to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and tells whether the close succeeded (a late write error shows here).
    bool close() {
        // Clears fd_ first so the destructor does not close the number again. Closing an object
        // that holds no descriptor counts as success.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

QByteArray bytesOf(const QString& path) {
    return QFile::encodeName(path);
}

QString pathOf(const QByteArray& folder, const char* name) {
    return QFile::decodeName(folder + '/' + name);
}

// write() may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the
// remaining 6. A call interrupted by a signal is repeated; other errors end the copy.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Skipped means there was nothing to copy, such as a missing file or a link, and callers treat it
// as success. The two failures are kept apart so that the error names the source or the target.
enum class CopyOutcome { Copied, Skipped, ReadFailed, WriteFailed };

bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies file `name` of folder fd `from` into a new file of folder fd `to`. The copy carries the
// source's modification time, so that a later copy can tell the file unchanged by size and time
// (as rsync does) and link the earlier copy (folder fd `earlier`) instead of copying again. A
// source changed within the last seconds may change again within the file system's clock tick
// without its time moving: its copy gets a time no file has, so it is never taken as unchanged.
CopyOutcome copyAt(int from, const char* fromName, int to, const char* toName, CopyStats* stats,
                   QByteArray* keep, int earlier = -1) {
    // Linking reads no data, so it is ruled out when the caller wants the bytes in `keep`. The
    // earlier folder must hold the file under the source's name. If a check or the link itself
    // fails, the normal copy below is made instead.
    if (earlier >= 0 && !keep) {
        struct stat source {};
        struct stat before {};
        if (::fstatat(from, fromName, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(source.st_mode) &&
            ::fstatat(earlier, fromName, &before, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(before.st_mode) &&
            sameStamp(source, before) && ::linkat(earlier, fromName, to, toName, 0) == 0) {
            if (stats) {
                // A linked file counts in full, so the totals are the same whether files were
                // linked or copied.
                stats->bytes += source.st_size;
                ++stats->files;
            }
            return CopyOutcome::Copied;
        }
    }
    // O_NOFOLLOW makes a link fail with ELOOP, which is reported as Skipped. O_NONBLOCK keeps the
    // open from hanging on a pipe without a writer; the regular file check comes after it, on the
    // opened descriptor.
    Fd in(::openat(from, fromName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (!in.valid())
        return errno == ENOENT || errno == ELOOP ? CopyOutcome::Skipped : CopyOutcome::ReadFailed;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return CopyOutcome::ReadFailed;
    if (!S_ISREG(st.st_mode))
        return CopyOutcome::Skipped;
    // O_EXCL demands that the target does not exist yet, so an existing file is not overwritten
    // but reported as a write failure.
    Fd out(::openat(to, toName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        return CopyOutcome::WriteFailed;
    // One buffer for each thread, kept between calls, so copying many small files does not
    // allocate 256 KiB for each.
    thread_local std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return CopyOutcome::ReadFailed;
        }
        if (n == 0)
            break;
        if (!writeAll(out.get(), buffer.data(), static_cast<size_t>(n)))
            return CopyOutcome::WriteFailed;
        if (keep)
            keep->append(buffer.data(), n);
        if (stats)
            stats->bytes += n;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // UTIME_OMIT leaves the access time alone; only the modification time is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    // A source changed at second 5 and copied at second 7 has an age of 2, so its copy gets time 0
    // and the next snapshot copies it again. At second 8 the age is 3 and the real time is kept. A
    // time in the future gives a negative age and is handled like a recent one.
    if (now.tv_sec - st.st_mtim.tv_sec < 3)
        times[1] = {0, 0};
    ::futimens(out.get(), times);
    // Closed by hand rather than by the destructor, because an error reported on closing has to
    // fail the copy.
    if (!out.close())
        return CopyOutcome::WriteFailed;
    if (stats)
        ++stats->files;
    return CopyOutcome::Copied;
}

// Splits each path into folder and name, then lets copyAt() work inside the opened folders:
// "/a/b/x.txt" becomes "/a/b" and "x.txt". Paths must be absolute, since one without a slash would
// be looked up under "/".
std::optional<QString> copyBytes(const QByteArray& from, const QByteArray& to, CopyStats* stats,
                                 QByteArray* keep, const QByteArray& earlier = QByteArray()) {
    const qsizetype fromSlash = from.lastIndexOf('/');
    const qsizetype toSlash = to.lastIndexOf('/');
    const QByteArray fromFolder = fromSlash > 0 ? from.left(fromSlash) : QByteArray("/");
    const QByteArray toFolder = toSlash > 0 ? to.left(toSlash) : QByteArray("/");
    Fd fromFd(::open(fromFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A missing source folder means nothing to copy and counts as success, as a missing file does.
    // A missing target folder is an error.
    if (!fromFd.valid())
        return errno == ENOENT ? std::nullopt : std::optional<QString>(QFile::decodeName(from));
    Fd toFd(::open(toFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!toFd.valid())
        return QFile::decodeName(to);
    // If the earlier folder cannot be opened, the descriptor stays -1 and copyAt() simply copies
    // the file.
    Fd earlierFd(earlier.isEmpty() ? -1 : ::open(earlier.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    switch (copyAt(fromFd.get(), from.constData() + fromSlash + 1, toFd.get(), to.constData() + toSlash + 1,
                   stats, keep, earlierFd.get())) {
    case CopyOutcome::Copied:
    case CopyOutcome::Skipped:
        return std::nullopt;
    case CopyOutcome::ReadFailed:
        return QFile::decodeName(from);
    case CopyOutcome::WriteFailed:
        return QFile::decodeName(to);
    }
    return std::nullopt;
}

// EINVAL means the file system does not support syncing a folder, which is accepted, as there is
// nothing more to be done.
bool syncFolderBytes(const QByteArray& folder) {
    Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && (::fsync(fd.get()) == 0 || errno == EINVAL);
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

// nftw() passes no caller data to its callback, so the sum is kept here. Run treeBytes() on one
// thread at a time, or the sums mix.
qint64 g_treeBytes = 0;
int addSize(const char*, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(st->st_mode))
        g_treeBytes += st->st_size;
    return 0;
}

// Returns 0 even when a removal fails, so the walk goes on and clears what it can; removeTree()
// checks afterwards whether the path is gone.
int removeOne(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

} // namespace

// Returns raw name bytes in no particular order, hidden names included, which the search for
// leftovers relies on. A folder that cannot be opened gives an empty list, just as an empty one
// does.
QList<QByteArray> entries(const QString& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(bytesOf(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.append(QByteArray(name));
    }
    ::closedir(dir);
    return names;
}

// Creates one level only, so the parent must exist. A folder already there is a success, but a
// file of that name is a failure.
std::optional<QString> makeFolder(const QString& path) {
    if (::mkdir(bytesOf(path).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(path).isDir()))
        return std::nullopt;
    return path;
}

std::optional<QString> copyFile(const QString& from, const QString& to, CopyStats* stats, QByteArray* keep,
                                const QString& earlierFolder) {
    return copyBytes(bytesOf(from), bytesOf(to), stats, keep,
                     earlierFolder.isEmpty() ? QByteArray() : bytesOf(earlierFolder));
}

std::optional<QString> copyFile(const QByteArray& from, const QByteArray& to, CopyStats* stats) {
    return copyBytes(from, to, stats, nullptr);
}

// Copies the files directly inside the folder, without sub-folders. The target is created before
// the source is opened, so it exists even when the source is missing. The first failure ends the
// loop and files already copied stay; clearing them is up to the caller.
std::optional<QString> copyFolder(const QString& from, const QString& to, CopyStats* stats,
                                  const QString& earlierFolder) {
    if (auto failed = makeFolder(to))
        return failed;
    const QByteArray fromBytes = bytesOf(from);
    const QByteArray toBytes = bytesOf(to);
    Fd fromFd(::open(fromBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fromFd.valid())
        return errno == ENOENT ? std::nullopt : std::optional<QString>(from);
    Fd toFd(::open(toBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!toFd.valid())
        return to;
    Fd earlierFd(earlierFolder.isEmpty()
                     ? -1
                     : ::open(bytesOf(earlierFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // closedir() closes the descriptor it was given, so it gets a duplicate, and fromFd stays open
    // for copyAt() and is closed by its own destructor.
    DIR* dir = ::fdopendir(::dup(fromFd.get()));
    if (!dir)
        return from;
    std::optional<QString> failed;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Some file systems report no entry type; such entries go on to copyAt(), which checks the
        // type itself and skips anything but regular files.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue; // "." and "..", sub-folders, links
        switch (copyAt(fromFd.get(), name, toFd.get(), name, stats, nullptr, earlierFd.get())) {
        case CopyOutcome::Copied:
        case CopyOutcome::Skipped:
            break;
        case CopyOutcome::ReadFailed:
            failed = pathOf(fromBytes, name);
            break;
        case CopyOutcome::WriteFailed:
            failed = pathOf(toBytes, name);
            break;
        }
        if (failed)
            break;
    }
    ::closedir(dir);
    return failed;
}

// Replaces what the file held. Nothing is synced here; take() covers the manifest with its later
// sync of the whole file system.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes) {
    Fd fd(::open(bytesOf(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid() || !writeAll(fd.get(), bytes.constData(), static_cast<size_t>(bytes.size())) ||
        !fd.close())
        return path;
    return std::nullopt;
}

bool syncFileSystemOf(const QString& path) {
    Fd fd(::open(bytesOf(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.valid() && ::syncfs(fd.get()) == 0;
}

// A rename survives a power cut only once the folders holding the names are synced. The contents
// are not synced here, so that has to be done beforehand. The result covers both steps: false can
// also mean that the rename was made but a sync failed.
bool renameDurablyBytes(const QByteArray& from, const QByteArray& to) {
    if (::rename(from.constData(), to.constData()) != 0)
        return false;
    const QByteArray toParent = parentOf(to);
    const QByteArray fromParent = parentOf(from);
    bool ok = syncFolderBytes(toParent);
    // The call stands before "&& ok" so that the source folder is synced even if syncing the
    // target folder failed.
    if (fromParent != toParent)
        ok = syncFolderBytes(fromParent) && ok;
    return ok;
}

bool renameDurably(const QString& from, const QString& to) {
    return renameDurablyBytes(bytesOf(from), bytesOf(to));
}

// A path that does not exist counts as removed. FTW_DEPTH visits the contents before their folder,
// as rmdir() needs it empty, and FTW_PHYS has links removed rather than followed. Success is
// judged by looking for the path again.
bool removeTree(const QString& path) {
    const QByteArray bytes = bytesOf(path);
    struct stat st {};
    if (::lstat(bytes.constData(), &st) != 0)
        return errno == ENOENT;
    ::nftw(bytes.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
    const bool gone = ::lstat(bytes.constData(), &st) != 0 && errno == ENOENT;
    if (gone)
        syncFolderBytes(parentOf(bytes));
    return gone;
}

namespace {

// Removes entries below (and including) the folder or file at path until the deadline.
bool removeSomeBytes(const QByteArray& path, const QDeadlineTimer& deadline) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
    if (DIR* dir = ::opendir(path.constData())) {
        // The names are gathered before anything is deleted, because reading a folder while its
        // entries vanish may or may not still return them.
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            names.append(name);
        }
        ::closedir(dir);
        for (const QByteArray& name : names) {
            if (deadline.hasExpired())
                return false;
            // The result can be ignored: whatever stays behind keeps this folder from being empty,
            // so the rmdir() at the end fails and false is returned.
            removeSomeBytes(path + '/' + name, deadline);
        }
    }
    if (deadline.hasExpired())
        return false;
    return ::rmdir(path.constData()) == 0 || errno == ENOENT;
}

} // namespace

// What was deleted before the deadline stays deleted, so repeated calls get through a large tree
// in slices. The parent folder is synced only once the whole path is gone.
bool removeTreeSome(const QString& path, const QDeadlineTimer& deadline) {
    const QByteArray bytes = bytesOf(path);
    const bool gone = removeSomeBytes(bytes, deadline);
    if (gone)
        syncFolderBytes(parentOf(bytes));
    return gone;
}

// Reads the process id after the last '-': ".tmp-2024-03-05_142530-4321" gives 4321. A name
// without a positive number there belongs to no process and counts as a leftover.
bool leftoverOfDeadProcess(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix))
        return false;
    bool ok = false;
    const qint64 pid = name.section(u'-', -1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return true;
    // This process's own names count too, so that removeRotated() can delete what take() has just
    // moved out of the list.
    if (pid == ::getpid())
        return true;
    // Signal 0 sends nothing and only checks that the process exists. Only ESRCH proves it gone; a
    // process of another user gives EPERM and its folder is left alone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Adds up the regular files at all depths without following links. A path that does not exist
// gives 0.
qint64 treeBytes(const QString& path) {
    g_treeBytes = 0;
    ::nftw(bytesOf(path).constData(), addSize, 16, FTW_PHYS);
    return g_treeBytes;
}

} // namespace TreeFiles

#include "backup/TreeFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

enum class CopyOutcome { Copied, Skipped, ReadFailed, WriteFailed };

// Copies file `name` of folder fd `from` into a new file of folder fd `to`.
CopyOutcome copyAt(int from, const char* fromName, int to, const char* toName, CopyStats* stats,
                   QByteArray* keep) {
    Fd in(::openat(from, fromName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (!in.valid())
        return errno == ENOENT ? CopyOutcome::Skipped
                               : (errno == ELOOP ? CopyOutcome::Skipped : CopyOutcome::ReadFailed);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return CopyOutcome::ReadFailed;
    if (!S_ISREG(st.st_mode))
        return CopyOutcome::Skipped;
    Fd out(::openat(to, toName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        return CopyOutcome::WriteFailed;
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
    if (!out.close())
        return CopyOutcome::WriteFailed;
    if (stats)
        ++stats->files;
    return CopyOutcome::Copied;
}

std::optional<QString> copyBytes(const QByteArray& from, const QByteArray& to, CopyStats* stats,
                                 QByteArray* keep) {
    const qsizetype fromSlash = from.lastIndexOf('/');
    const qsizetype toSlash = to.lastIndexOf('/');
    const QByteArray fromFolder = fromSlash > 0 ? from.left(fromSlash) : QByteArray("/");
    const QByteArray toFolder = toSlash > 0 ? to.left(toSlash) : QByteArray("/");
    Fd fromFd(::open(fromFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fromFd.valid())
        return errno == ENOENT ? std::nullopt : std::optional<QString>(QFile::decodeName(from));
    Fd toFd(::open(toFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!toFd.valid())
        return QFile::decodeName(to);
    switch (copyAt(fromFd.get(), from.constData() + fromSlash + 1, toFd.get(), to.constData() + toSlash + 1,
                   stats, keep)) {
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

bool syncFolderBytes(const QByteArray& folder) {
    Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && (::fsync(fd.get()) == 0 || errno == EINVAL);
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

qint64 g_treeBytes = 0;
int addSize(const char*, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(st->st_mode))
        g_treeBytes += st->st_size;
    return 0;
}

int removeOne(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

} // namespace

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

std::optional<QString> makeFolder(const QString& path) {
    if (::mkdir(bytesOf(path).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(path).isDir()))
        return std::nullopt;
    return path;
}

std::optional<QString> copyFile(const QString& from, const QString& to, CopyStats* stats, QByteArray* keep) {
    return copyBytes(bytesOf(from), bytesOf(to), stats, keep);
}

std::optional<QString> copyFile(const QByteArray& from, const QByteArray& to, CopyStats* stats) {
    return copyBytes(from, to, stats, nullptr);
}

std::optional<QString> copyFolder(const QString& from, const QString& to, CopyStats* stats) {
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
    DIR* dir = ::fdopendir(::dup(fromFd.get()));
    if (!dir)
        return from;
    std::optional<QString> failed;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue; // "." and "..", sub-folders, links
        switch (copyAt(fromFd.get(), name, toFd.get(), name, stats, nullptr)) {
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

bool renameDurablyBytes(const QByteArray& from, const QByteArray& to) {
    if (::rename(from.constData(), to.constData()) != 0)
        return false;
    const QByteArray toParent = parentOf(to);
    const QByteArray fromParent = parentOf(from);
    bool ok = syncFolderBytes(toParent);
    if (fromParent != toParent)
        ok = syncFolderBytes(fromParent) && ok;
    return ok;
}

bool renameDurably(const QString& from, const QString& to) {
    return renameDurablyBytes(bytesOf(from), bytesOf(to));
}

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

qint64 treeBytes(const QString& path) {
    g_treeBytes = 0;
    ::nftw(bytesOf(path).constData(), addSize, 16, FTW_PHYS);
    return g_treeBytes;
}

} // namespace TreeFiles

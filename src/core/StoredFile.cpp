#include "core/StoredFile.h"

#include "core/Cp936.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredFile {

namespace {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

std::function<void(const QString&)>& beforeChangeHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

void beforeChange(const QString& path) {
    if (const auto& hook = beforeChangeHook())
        hook(path);
}

} // namespace

QString readError(const QString& path) {
    return QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(path));
}

QString writeError(const QString& path) {
    return QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path));
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

QStringList decodeLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(Cp936::decode(bytes.constData() + start, i - start));
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(Cp936::decode(bytes.constData() + start, size - start));
    return lines;
}

void setBeforeChange(std::function<void(const QString& path)> hook) {
    beforeChangeHook() = std::move(hook);
}

namespace {

// A temporary file is named " <file>.velmora-XXXXXX". No stored file begins with a blank: the
// fixed names do not, and a customer's history file is named after the name trimmed of blanks
// (its code page 936 spelling too). So this form is never a customer's file, whatever the
// customer is called ("张三.AbCdEf"), and a FAT file system takes it.
const QByteArray kTemporaryMark = QByteArrayLiteral(".velmora-");
constexpr qsizetype kTemporaryTagSize = 6;

QByteArray temporaryName(const QByteArray& fileName) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = ' ' + fileName + kTemporaryMark;
    for (qsizetype i = 0; i < kTemporaryTagSize; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

bool writeAllTo(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A file closed when it goes out of scope; a named one is also removed unless kept.
struct TemporaryFile {
    int fd = -1;
    QByteArray path; // empty while the file has no name
    ~TemporaryFile() {
        if (fd >= 0)
            ::close(fd);
        if (!path.isEmpty())
            ::unlink(path.constData());
    }
};

// Opens a new file in folder that will be named fileName's temporary form: unnamed until it is
// whole where the file system allows that (and /proc lets it be named then), so an interrupted
// write leaves nothing behind.
bool openTemporary(const QByteArray& folder, const QByteArray& fileName, mode_t mode, TemporaryFile& file) {
    if (::access("/proc/self/fd", X_OK) == 0) {
        file.fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (file.fd >= 0)
            return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = folder + '/' + temporaryName(fileName);
        file.fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd >= 0) {
            file.path = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Gives an unnamed file its temporary name.
bool nameTemporary(const QByteArray& folder, const QByteArray& fileName, TemporaryFile& file) {
    if (!file.path.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = folder + '/' + temporaryName(fileName);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0) {
            file.path = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool replace(const QString& path, const QByteArray& bytes, Access access) {
    beforeChange(path);
    // A link is followed: the file it points to is the one replaced.
    QString finalPath = path;
    if (const QFileInfo info(path); info.isSymLink())
        finalPath = info.symLinkTarget();
    const QByteArray target = QFile::encodeName(finalPath);
    const QByteArray folder = QFile::encodeName(folderOf(finalPath));
    const QByteArray fileName = target.mid(target.lastIndexOf('/') + 1);

    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && (S_ISDIR(old.st_mode) || ::access(target.constData(), W_OK) != 0))
        return false;
    // The new file would otherwise take the umask's permissions; an export keeps those of the
    // file it replaces, as a file saved again in place would.
    const mode_t mode = access == Access::Private ? 0600 : 0666;
    TemporaryFile file;
    if (!openTemporary(folder, fileName, mode, file))
        return false;
    if (access == Access::Private ? ::fchmod(file.fd, 0600) != 0
                                  : existed && ::fchmod(file.fd, old.st_mode & 07777) != 0)
        return false;
    if (!writeAllTo(file.fd, bytes) || ::fdatasync(file.fd) != 0 || !nameTemporary(folder, fileName, file))
        return false;
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 || ::rename(file.path.constData(), target.constData()) != 0)
        return false;
    file.path.clear();
    // The program cleans its data folder at start; a file elsewhere (an export) is cleaned of
    // what an interrupted write of it left when it is written again.
    if (access == Access::Umask)
        removeLeftoverTemporaries(folderOf(finalPath), fileName);
    return syncFolder(folderOf(finalPath));
}

bool isTemporaryName(const QByteArray& name) {
    const qsizetype tag = name.size() - kTemporaryTagSize;
    const qsizetype mark = tag - kTemporaryMark.size();
    if (mark < 2 || !name.startsWith(' ') || name.mid(mark, kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (qsizetype i = tag; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int removeLeftoverTemporaries(const QString& folder, const QByteArray& ofFile) {
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    const QByteArray start = ofFile.isEmpty() ? QByteArray() : ' ' + ofFile + kTemporaryMark;
    QList<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name) &&
            (start.isEmpty() || (name.startsWith(start) && name.size() == start.size() + kTemporaryTagSize)))
            leftovers.append(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray& name : std::as_const(leftovers)) {
        const QByteArray file = path + '/' + name;
        struct stat st {};
        // Only files: the form is the program's, but a folder of that name is not its making.
        if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(file.constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        syncFolder(folder);
    return removed;
}

bool writeSynced(QFileDevice& file, qint64 offset, const QByteArray& bytes) {
    beforeChange(file.fileName());
    const qint64 oldSize = file.size();
    const qint64 at = offset < 0 ? oldSize : offset;
    if (file.seek(at) && file.write(bytes) == bytes.size() && file.flush() && ::fdatasync(file.handle()) == 0)
        return true;
    if (at + bytes.size() > oldSize)
        file.resize(oldSize); // best effort: the failure is reported either way
    return false;
}

bool openForWriting(QFile& file, QIODevice::OpenMode mode) {
    beforeChange(file.fileName());
    const bool existed = QFileInfo::exists(file.fileName());
    if (!file.open(mode | QIODevice::Unbuffered))
        return false;
    if (existed)
        return true;
    if (!file.setPermissions(kPrivateFile) || !syncFolder(folderOf(file.fileName()))) {
        file.close();
        return false;
    }
    return true;
}

bool writeAt(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    if (!openForWriting(file, QIODevice::ReadWrite))
        return false;
    const bool ok = writeSynced(file, offset, bytes);
    file.close();
    return ok;
}

bool createEmpty(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile();
    QFile file(path);
    if (!openForWriting(file, QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    return true;
}

bool makeFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString folder = absolute; !QFileInfo::exists(folder); folder = folderOf(folder)) {
        missing.prepend(folder);
        if (folder == folderOf(folder))
            break;
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir())
            return false;
        if (!QFile::setPermissions(folder, kPrivateFolder))
            return false;
        syncFolder(folderOf(folder));
    }
    return QFileInfo(absolute).isDir();
}

bool makePrivate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true; // a link has no permissions of its own; what it points to is not ours
    if ((st.st_mode & 077) == 0)
        return true;
    return ::chmod(name.constData(), st.st_mode & 0700) == 0;
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder at all; that is no failure of the write.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

bool remove(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir())
        return false;
    beforeChange(path);
    if (!QFile::remove(path))
        return false;
    syncFolder(folderOf(path));
    return true;
}

} // namespace StoredFile

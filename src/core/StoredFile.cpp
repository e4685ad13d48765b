#include "core/StoredFile.h"

#include "core/Cp936.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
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

bool replace(const QString& path, const QByteArray& bytes, Access access) {
    beforeChange(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The new file would otherwise take the old one's permissions, or the umask's.
    if (access == Access::Private && !file.setPermissions(kPrivateFile)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fdatasync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    return syncFolder(folderOf(path));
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

#include "core/LocalSocketPath.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace LocalSocketPath {

namespace {

bool fits(const QString& path) {
    return QFile::encodeName(path).size() <= maxBytes();
}

QString unusableText(const QString& folder) {
    return QStringLiteral(
               "备用文件夹 %1 无法使用：它必须是属于当前用户、权限为 0700 的文件夹，且不能是符号链接。")
        .arg(folder);
}

} // namespace

qsizetype maxBytes() {
    // Qt's local server keeps room for a NUL before the path as well as after it (the form it
    // uses for the abstract namespace), so it refuses a path that would fill sun_path to its
    // terminating NUL.
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 2;
}

QString privateFolder(const QString& folder) {
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return QString();
    const bool own = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    return own ? folder : QString();
}

QString shortFolderPath() {
    // Not TMPDIR: it may be as long as the runtime folder this stands in for.
    return QStringLiteral("/tmp/velmora-%1").arg(::geteuid());
}

QString shortFolder() {
    return privateFolder(shortFolderPath());
}

QString forName(const QString& runtimeFolder, const QString& privateFolderPath, const QString& name,
                QString* problem) {
    const QString wanted = runtimeFolder + QLatin1Char('/') + name;
    if (!runtimeFolder.isEmpty() && fits(wanted))
        return wanted;
    QString path;
    const QString folder = privateFolder(privateFolderPath);
    if (!folder.isEmpty()) {
        if (runtimeFolder.isEmpty()) {
            path = folder + QLatin1Char('/') + name;
        } else {
            const QByteArray digest =
                QCryptographicHash::hash(QFile::encodeName(wanted), QCryptographicHash::Sha256)
                    .toHex()
                    .left(16);
            path = folder + QStringLiteral("/s-") + QString::fromLatin1(digest);
        }
        if (fits(path))
            return path;
    }
    if (problem) {
        const QString reason = folder.isEmpty()
                                   ? unusableText(privateFolderPath)
                                   : QStringLiteral("备用文件夹里的套接字路径 %1 也太长。").arg(path);
        *problem = runtimeFolder.isEmpty()
                       ? QStringLiteral("找不到可用的运行时文件夹（XDG_RUNTIME_DIR），") + reason
                       : QStringLiteral("运行时文件夹 %1 的路径太长，放不下本地套接字，").arg(runtimeFolder) +
                             reason;
    }
    return QString();
}

QString forName(const QString& runtimeFolder, const QString& name, QString* problem) {
    return forName(runtimeFolder, shortFolderPath(), name, problem);
}

QString forName(const QString& name, QString* problem) {
    // Empty when Qt refuses the folder it would use (another user's /tmp/runtime-<user>, one
    // that others can enter): the shared temporary folder is no place for a socket either.
    return forName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), name, problem);
}

} // namespace LocalSocketPath

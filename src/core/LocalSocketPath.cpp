#include "core/LocalSocketPath.h"

#include <QCryptographicHash>
#include <QDir>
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

} // namespace

qsizetype maxBytes() {
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1; // room for the terminating NUL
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

QString shortFolder() {
    // Not TMPDIR: it may be as long as the runtime folder this stands in for.
    return privateFolder(QStringLiteral("/tmp/velmora-%1").arg(::geteuid()));
}

QString forName(const QString& runtimeFolder, const QString& name) {
    const QString wanted = runtimeFolder + QLatin1Char('/') + name;
    if (fits(wanted))
        return wanted;
    const QString folder = shortFolder();
    if (folder.isEmpty())
        return wanted;
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(wanted), QCryptographicHash::Sha256).toHex().left(16);
    const QString path = folder + QStringLiteral("/s-") + QString::fromLatin1(digest);
    return fits(path) ? path : wanted;
}

QString forName(const QString& name) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return forName(runtime, name);
}

} // namespace LocalSocketPath

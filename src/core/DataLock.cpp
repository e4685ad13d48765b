#include "core/DataLock.h"

#include "core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DataLock::DataLock(const DataDir& data) : data_(data) {}

bool DataLock::acquire() {
    if (!StoredFile::makeFolder(data_.root())) {
        folderFailed_ = true;
        return false;
    }
    lock_ = std::make_unique<QLockFile>(data_.lockFile());
    lock_->setStaleLockTime(0); // a lock left by a crashed copy is recognised by its process id
    if (!lock_->tryLock(0) && !(lock_->error() == QLockFile::LockFailedError &&
                                removeAbandoned(data_.lockFile()) && lock_->tryLock(0)))
        return false;
    StoredFile::makePrivate(data_.lockFile()); // it names the user's process and host
    return true;
}

QString DataLock::refusal() const {
    const QString folder = QDir::toNativeSeparators(data_.root());
    if (folderFailed_)
        return QStringLiteral("无法创建数据目录：%1").arg(folder);
    if (lock_ && lock_->error() == QLockFile::LockFailedError)
        return QStringLiteral("Velmora 已经在运行，并且正在使用数据目录 %1。\n同一个数据目录不能同时由两个 "
                              "Velmora 使用。")
            .arg(folder);
    return QStringLiteral("无法在数据目录 %1 中建立锁定文件，请检查该目录的写入权限。").arg(folder);
}

bool DataLock::removeAbandoned(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A live QLockFile holds its file locked from before it writes its id; one that is only now
    // being made (created, not yet locked) has written its id a moment later.
    const auto empty = [fd, &name] {
        struct stat st {};
        struct stat atPath {};
        return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
               ::lstat(name.constData(), &atPath) == 0 && atPath.st_ino == st.st_ino &&
               atPath.st_dev == st.st_dev;
    };
    bool abandoned = empty() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) {
        QThread::msleep(100);
        abandoned = empty();
    }
    const bool removed = abandoned && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

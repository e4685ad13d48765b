/*
 * Stores each customer's history as a text file and carries out reads and changes directly on
 * disk, keeping no entries in memory between calls. The file may still lie under its GBK-encoded
 * name: reading falls back to that one, appending and saving first rename it, and removal covers
 * both names. Edits load the file again, check that the entry still reads as the caller saw it,
 * and then rewrite the whole; a new entry is only appended. The store operations that write report
 * through historyChanged with the trimmed name.
 */
#include "flatstore/HistoryFolder.h"

#include "core/Cp936.h"
#include "core/HistoryFileName.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HistoryFolder::WriteResult failed(const QString& error) {
    return {false, error};
}

} // namespace

HistoryFolder::HistoryFolder(QString folder, QObject* parent) : HistoryStore(parent), folder_(std::move(folder)) {}

QString HistoryFolder::readError(const QString& path) {
    return QStringLiteral("无法读取历史文件：%1").arg(QDir::toNativeSeparators(path));
}

QString HistoryFolder::writeError(const QString& path) {
    return QStringLiteral("无法写入历史文件：%1").arg(QDir::toNativeSeparators(path));
}

QString HistoryFolder::removeError(const QString& path) {
    return QStringLiteral("无法删除历史文件：%1").arg(QDir::toNativeSeparators(path));
}

QString HistoryFolder::path(const QString& name) const {
    return folder_ + u'/' + HistoryFileName::fileNameFor(TextUtil::TrimBlanks(name));
}

QStringList HistoryFolder::parse(const QByteArray& bytes) {
    return StoredFile::decodeLines(bytes);
}

// Each CR and each LF becomes one blank, so "a", CR, LF, "b" is stored as "a", two blanks, "b" and
// the closing CR LF.
QByteArray HistoryFolder::encodeLine(const QString& entry) {
    QString line = entry;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return Cp936::encode(line) + "\r\n";
}

QByteArray HistoryFolder::serialize(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += encodeLine(entry);
    return bytes;
}

namespace {

// Uses lstat on the raw bytes, so a symbolic link counts as existing even when its target is gone,
// and a name that is not valid UTF-8 can be looked up.
bool nativeExists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

std::optional<QByteArray> HistoryFolder::gbkPathInUse(const QString& name) const {
    const QString trimmed = TextUtil::TrimBlanks(name);
    const QByteArray gbk = HistoryFileName::gbkFileName(trimmed);
    if (gbk.isEmpty())
        return std::nullopt;
    const QByteArray utf8Path = QFile::encodeName(path(trimmed));
    if (nativeExists(utf8Path))
        return std::nullopt;
    // The folder part is in the file system encoding and the name part in GBK, so the joined path
    // stays a byte array; turning it into a QString could change the name bytes.
    const QByteArray gbkPath = QFile::encodeName(folder_) + '/' + gbk;
    if (!nativeExists(gbkPath))
        return std::nullopt;
    return gbkPath;
}

QString HistoryFolder::gbkPathForMessages(const QString& name) const {
    return path(name) + QStringLiteral("（GBK 编码的文件名）");
}

// An empty result means that the write may go ahead, either because there was nothing to rename or
// because the file now has its UTF-8 name.
std::optional<QString> HistoryFolder::adoptGbkFile(const QString& name) const {
    const std::optional<QByteArray> gbkPath = gbkPathInUse(name);
    if (!gbkPath)
        return std::nullopt;
    const QByteArray utf8Path = QFile::encodeName(path(name));
    // Never over an existing file: renameat2 refuses to replace; where the file system cannot
    // say so, a hard link does the same, and only then does the old name go.
    if (::renameat2(AT_FDCWD, gbkPath->constData(), AT_FDCWD, utf8Path.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    // link fails with EEXIST when the new name is taken, which gives the same refusal to replace.
    // errno must still be the one from renameat2 here, so no call may come between.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(gbkPath->constData(), utf8Path.constData()) == 0) {
        ::unlink(gbkPath->constData());
        return std::nullopt;
    }
    return writeError(gbkPathForMessages(name));
}

HistoryFolder::ReadResult HistoryFolder::load(const QString& name) const {
    ReadResult result;
    const QString file = path(name);
    QFile f(file);
    if (!f.exists()) {
        const std::optional<QByteArray> gbkPath = gbkPathInUse(name);
        if (!gbkPath)
            return result;
        const int fd = ::open(gbkPath->constData(), O_RDONLY | O_CLOEXEC);
        QFile gbkFile;
        // QFile takes over closing the descriptor only once its open has succeeded; until then it
        // must be closed here by hand.
        if (fd < 0 || !gbkFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            result.ok = false;
            result.error = readError(gbkPathForMessages(name));
            return result;
        }
        const QByteArray bytes = gbkFile.readAll();
        // readAll returns what it got before an error. Without this check a cut-off read would
        // pass for the whole history, and changeEntry would write the shortened list back.
        if (gbkFile.error() != QFileDevice::NoError) {
            result.ok = false;
            result.error = readError(gbkPathForMessages(name));
            return result;
        }
        result.entries = parse(bytes);
        return result;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        result.ok = false;
        result.error = readError(file);
        return result;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        result.ok = false;
        result.error = readError(file);
        return result;
    }
    result.entries = parse(bytes);
    return result;
}

HistoryFolder::WriteResult HistoryFolder::AppendHistory(const QString& name, const QString& entry) const {
    if (const std::optional<QString> failure = adoptGbkFile(name))
        return failed(*failure);
    const QString file = path(name);
    QFile f(file);
    if (!StoredFile::openForWriting(f, QIODevice::ReadWrite))
        return failed(writeError(file));
    QByteArray bytes;
    // A file whose last line lost its end (edited elsewhere) would otherwise swallow the entry.
    if (f.size() > 0) {
        if (!f.seek(f.size() - 1))
            return failed(writeError(file));
        // One byte is enough, since the second byte of a double-byte character in code page 936 is
        // 0x40 or higher and cannot look like CR or LF. A file ending in "abc" gets CR LF, then
        // the entry's line.
        const QByteArray last = f.read(1);
        if (last != "\n" && last != "\r")
            bytes = "\r\n";
    }
    bytes += encodeLine(entry);
    if (!StoredFile::writeSynced(f, -1, bytes))
        return failed(writeError(file));
    return {};
}

HistoryFolder::WriteResult HistoryFolder::SaveHistory(const QString& name, const QStringList& entries) const {
    if (entries.isEmpty())
        return RemoveHistory(name);
    if (const std::optional<QString> failure = adoptGbkFile(name))
        return failed(*failure);
    const QString file = path(name);
    const QByteArray bytes = serialize(entries);
    if (!StoredFile::replace(file, bytes))
        return failed(writeError(file));
    return {};
}

HistoryFolder::WriteResult HistoryFolder::RemoveHistory(const QString& name) const {
    // A GBK-named file of the same customer would otherwise come back as its history.
    const QByteArray gbk = HistoryFileName::gbkFileName(TextUtil::TrimBlanks(name));
    // The GBK file goes first, and a failure here leaves the UTF-8 file untouched. lstat and
    // unlink act on a link itself, not on its target.
    if (!gbk.isEmpty()) {
        const QByteArray gbkPath = QFile::encodeName(folder_) + '/' + gbk;
        struct stat info {};
        if (::lstat(gbkPath.constData(), &info) == 0 &&
            (S_ISDIR(info.st_mode) || ::unlink(gbkPath.constData()) != 0))
            return failed(removeError(gbkPathForMessages(name)));
    }
    const QString file = path(name);
    // exists follows links and is false for one whose target is gone; isSymLink keeps such a link
    // from being taken for a missing file.
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return {};
    // Only a file is a history; never remove a folder that happens to carry the name.
    if (info.isDir() || !StoredFile::remove(file))
        return failed(removeError(file));
    return {};
}

HistoryStore::Entries HistoryFolder::historyOf(const QString& name) const {
    ReadResult read = load(name);
    return {read.ok, read.error, std::move(read.entries)};
}

StoreResult HistoryFolder::addEntry(const QString& name, const QString& entry) {
    const WriteResult written = AppendHistory(name, entry);
    // A failed append sends no signal, whereas changeEntry and removeCustomer signal after a write
    // was attempted, whatever came of it.
    if (written.ok)
        emit historyChanged(TextUtil::TrimBlanks(name), true);
    return {written.ok, written.error};
}

QString HistoryFolder::changedMeanwhileMessage(const QString& path) {
    return QStringLiteral("历史文件 %1 在显示之后已被改动，本次更改没有保存。请重新选择该客户后再试。")
        .arg(QDir::toNativeSeparators(path));
}

StoreResult HistoryFolder::changeEntry(const QString& name, int index, const QString& was,
                                       const std::function<void(QStringList&)>& change) {
    ReadResult read = load(name);
    if (!read.ok)
        return StoreResult::failed(read.error);
    // The range is tested first because at() needs a valid index. With two entries on file, index
    // 2 is a conflict, and so is index 1 when its text has changed.
    if (index < 0 || index >= read.entries.size() || read.entries.at(index) != was)
        return {false, changedMeanwhileMessage(path(name)), true};
    change(read.entries);
    const WriteResult written = SaveHistory(name, read.entries);
    emit historyChanged(TextUtil::TrimBlanks(name), true);
    return {written.ok, written.error};
}

StoreResult HistoryFolder::modifyEntry(const QString& name, int index, const QString& was, const QString& now) {
    return changeEntry(name, index, was, [&](QStringList& entries) { entries[index] = now; });
}

StoreResult HistoryFolder::deleteEntry(const QString& name, int index, const QString& was) {
    // Removing the sole entry leaves an empty list, which makes SaveHistory remove the file.
    return changeEntry(name, index, was, [&](QStringList& entries) { entries.removeAt(index); });
}

StoreResult HistoryFolder::removeCustomer(const QString& name) {
    const WriteResult written = RemoveHistory(name);
    emit historyChanged(TextUtil::TrimBlanks(name), true);
    return {written.ok, written.error};
}

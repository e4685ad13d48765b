#include "backup/DataArchive.h"

#include "backup/SnapshotStore.h"
#include "backup/TreeFiles.h"
#include "core/Cp936.h"
#include "core/DataLock.h"
#include "core/StoredFile.h"
#include "core/TextUtil.h"
#include "core/HistoryFileName.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace DataArchive {

namespace {

const QByteArray kTop = QByteArrayLiteral("Data");
const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");
// In the folder a restore unpacks into, from its first moment: a folder of the restoring kind
// that holds it is an archive unpacked, one without it the data folder as it was.
const QByteArray kUnpackedMark = QByteArrayLiteral(".velmora-unpacked");

// libarchive turns entry names into the locale's character set and back; under LC_ALL=C (cron,
// a service, env -i) a Chinese name cannot be turned and the whole archive reads as damaged.
// Names are UTF-8 in the zip and on the disk, so this thread takes a UTF-8 locale meanwhile.
class Utf8Names {
public:
    Utf8Names() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (locale_)
            previous_ = ::uselocale(locale_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;
    ~Utf8Names() {
        if (!locale_)
            return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    Q_UNUSED(text)
    return !decoder.hasError();
}

} // namespace

QString printableName(const QByteArray& name) {
    const auto escape = [](const char* prefix, uint value, int width) {
        return QLatin1String(prefix) + QString::number(value, 16).toUpper().rightJustified(width, u'0');
    };
    QString out;
    for (qsizetype i = 0; i < name.size();) {
        const uchar lead = static_cast<uchar>(name.at(i));
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const QByteArray sequence = name.mid(i, length);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QList<uint> characters = QString(decoder(sequence)).toUcs4();
        if (decoder.hasError() || characters.size() != 1) {
            out += escape("\\x", lead, 2); // not UTF-8: the byte itself
            ++i;
            continue;
        }
        const uint c = characters.first();
        if (c < 0x20 || c == 0x7F)
            out += escape("\\x", c, 2);
        else if (c >= 0x80 && c <= 0x9F)
            out += escape("\\u", c, 4);
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        i += sequence.size();
    }
    return out;
}

namespace {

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
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The stored files that exist, relative to the data folder; not what an interrupted write or
// restore left there, which a restore would refuse.
QList<QByteArray> storedNames(const QString& root) {
    QList<QByteArray> names;
    for (const QString& file : SnapshotStore::storedFiles())
        names.append(QFile::encodeName(file));
    for (const QString& folder : SnapshotStore::storedFolders())
        for (const QByteArray& name : TreeFiles::entries(root + u'/' + folder))
            if (!StoredFile::isTemporaryName(name) && !SnapshotStore::isWorkingName(name))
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
// milliseconds one after the other. Two passes this far apart that find every file as it was
// read the folder between two of them: a change cut in two by the first pass would have to last
// from before it to after the second.
constexpr qint64 kQuietMilliseconds = 1000;

// True when both passes found the same files, each one unchanged (same file, size and times).
// Nothing here compares a file's time with the clock, which may have stepped back since.
bool samePass(const QList<ReadFile>& a, const QList<ReadFile>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).relative != b.at(i).relative || !sameFile(a.at(i).st, b.at(i).st))
            return false;
    return true;
}

// The name a file goes under in the archive, inside Data: its own when that is UTF-8. A history
// file named in code page 936 (a folder copied from Windows), which the program reads as its
// customer's, goes under the UTF-8 name the program gives it at its first change. Empty, with
// error naming the file, when no name would restore it to the same customer.
QByteArray archiveName(const QString& root, const QByteArray& relative, const QSet<QByteArray>& present,
                       QString& error) {
    if (isUtf8(relative))
        return relative;
    const QByteArray history = QFile::encodeName(SnapshotStore::storedFolders().first()) + '/';
    const QString shown = QDir::toNativeSeparators(root + u'/' + printableName(relative));
    if (relative.startsWith(history)) {
        const QByteArray gbk = relative.mid(history.size());
        const QString name = Cp936::decode(gbk);
        if (TextUtil::TrimBlanks(name) == name && HistoryFileName::gbkFileName(name) == gbk) {
            const QByteArray utf8 = history + HistoryFileName::fileNameFor(name).toUtf8();
            if (!present.contains(utf8))
                return utf8;
            error = QStringLiteral("无法备份历史文件 %1：它的文件名是 GBK 编码，同一客户的历史文件 %2 也在。"
                                   "请把两者合并或删去一个后再备份。")
                        .arg(shown, QDir::toNativeSeparators(root + u'/' + QString::fromUtf8(utf8)));
            return {};
        }
    }
    error = QStringLiteral("无法备份文件 %1：它的文件名既不是 UTF-8 也不是客户名的 GBK 编码，恢复后无法找回。"
                           "请改名或移走它后再备份。")
                .arg(shown);
    return {};
}

la_ssize_t appendToBytes(archive*, void* client, const void* buffer, size_t length) {
    static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer),
                                             static_cast<qsizetype>(length));
    return static_cast<la_ssize_t>(length);
}

bool addEntry(archive* a, const QByteArray& name, bool folder, const QByteArray& bytes, time_t mtime) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.constData());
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

    // The program replaces whole files by renaming and writes single records in place: what a
    // pass read holds one state of the folder when the next pass, a quiet moment later, finds
    // every file as it was.
    QList<ReadFile> files;
    QList<ReadFile> previous;
    QElapsedTimer sincePrevious; // monotonic: a clock set back or forward changes nothing here
    bool settled = false;
    for (int pass = 0; pass < 30 && !settled; ++pass) {
        if (sincePrevious.isValid() && sincePrevious.elapsed() < kQuietMilliseconds)
            QThread::msleep(static_cast<unsigned long>(kQuietMilliseconds - sincePrevious.elapsed()));
        QString failedPath;
        if (!readPass(root, files, failedPath))
            return fail(StoredFile::readError(failedPath));
        std::sort(files.begin(), files.end(),
                  [](const ReadFile& a, const ReadFile& b) { return a.relative < b.relative; });
        settled = sincePrevious.isValid() && samePass(previous, files);
        previous = files;
        sincePrevious.start();
    }
    if (!settled)
        return fail(
            QStringLiteral("数据目录 %1 一直在变化，无法得到一致的备份，请稍后再试。").arg(native(root)));

    QSet<QByteArray> present;
    for (const ReadFile& file : std::as_const(files))
        present.insert(file.relative);
    QList<QByteArray> names;
    for (const ReadFile& file : std::as_const(files)) {
        QString error;
        const QByteArray name = archiveName(root, file.relative, present, error);
        if (name.isEmpty())
            return fail(error);
        names.append(name);
    }

    const Utf8Names utf8Names;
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
    for (qsizetype i = 0; i < files.size(); ++i)
        ok = ok && addEntry(a.get(), kTop + '/' + names.at(i), false, files.at(i).bytes,
                            files.at(i).st.st_mtim.tv_sec);
    ok = archive_write_close(a.get()) == ARCHIVE_OK && ok;
    if (!ok)
        return fail(QStringLiteral("无法建立压缩文件：%1").arg(native(archivePath)));
    if (!StoredFile::replace(archivePath, zip))
        return fail(StoredFile::writeError(archivePath));
    result.files = static_cast<int>(files.size());
    return result;
}

namespace {

enum class PathCheck { Folder, File, Outside, Owned };

// Names the program itself makes in the data folder: the lock (and Qt's helper beside it), what
// a restore builds there, temporary files. An entry at or under one would, restored, stand in
// the program's way: a folder named like the lock keeps the program from ever starting again.
bool programOwned(const QList<QByteArray>& parts) {
    const QByteArray lock = QFile::encodeName(QFileInfo(DataDir(QStringLiteral("/")).lockFile()).fileName());
    const QByteArray& first = parts.first();
    if (first == lock || first == lock + ".rmlock" || first == kUnpackedMark ||
        SnapshotStore::isWorkingName(first))
        return true;
    if (parts.size() > 1 && first == QFile::encodeName(SnapshotStore::storedFolders().at(1)) &&
        SnapshotStore::isWorkingName(parts.at(1)))
        return true;
    return std::any_of(parts.begin(), parts.end(),
                       [](const QByteArray& part) { return StoredFile::isTemporaryName(part); });
}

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
    if (programOwned(relative.split('/')))
        return PathCheck::Owned;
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

// The lock file of one folder, held through the folder itself rather than its path: the two
// folders of a restore trade names, and each lock must stay, and be removed, in its own folder,
// never taking away a lock of the same name that someone else holds at that path by then.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : path_(DataDir(folder).lockFile()),
          fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          lock_(std::make_unique<QLockFile>((fd_ >= 0 && ::access("/proc/self/fd", X_OK) == 0
                                                 ? QStringLiteral("/proc/self/fd/%1").arg(fd_)
                                                 : folder) +
                                            u'/' + QFileInfo(path_).fileName())) {
        lock_->setStaleLockTime(0); // a lock left by a crashed copy is recognised by its process id
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        lock_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool tryLock() {
        return lock_->tryLock(0) || (lock_->error() == QLockFile::LockFailedError &&
                                     DataLock::removeAbandoned(path_) && lock_->tryLock(0));
    }
    QLockFile::LockError error() const { return lock_->error(); }
    void unlock() { lock_->unlock(); }

private:
    QString path_;
    int fd_;
    std::unique_ptr<QLockFile> lock_;
};

QString stagingPrefix(const QString& root) {
    return QFileInfo(root).fileName() + QStringLiteral(".restoring-");
}

QString keptName(const QString& root, const QString& stamp) {
    return root + QStringLiteral(".before-restore-") + stamp;
}

bool syncFolderOf(const QString& path) {
    return StoredFile::syncFolder(QFileInfo(path).absolutePath());
}

} // namespace

void removeLeftovers(const DataDir& data) {
    const QString root = data.root();
    const QString parent = QFileInfo(root).absolutePath();
    const QString prefix = stagingPrefix(root);
    for (const QByteArray& entry : TreeFiles::entries(parent)) {
        const QString name = QFile::decodeName(entry);
        if (!TreeFiles::leftoverOfDeadProcess(name, prefix))
            continue;
        const QString stamp = name.mid(prefix.size()).section(u'-', 0, -2);
        if (!QDateTime::fromString(stamp, kStampFormat).isValid())
            continue; // not a name a restore gives
        const QString folder = parent + u'/' + name;
        if (TreeFiles::entries(folder).isEmpty() ||
            QFileInfo::exists(folder + u'/' + QString::fromLatin1(kUnpackedMark))) {
            TreeFiles::removeTree(folder); // an archive unpacked that never took its place
            continue;
        }
        // The data folder as it was, set aside by a restore cut short right after the swap: it
        // takes the name a finished restore gives it. Its lock was that restore's.
        QFile::remove(DataDir(folder).lockFile());
        QString kept = keptName(root, stamp);
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = keptName(root, stamp) + u'-' + QString::number(n);
        TreeFiles::renameDurably(folder, kept);
    }
    if (QFile::remove(root + u'/' + QString::fromLatin1(kUnpackedMark)))
        StoredFile::syncFolder(root);
    for (const QString& folder : {root, data.history(), data.logFiles()})
        StoredFile::removeLeftoverTemporaries(folder);
}

Result restore(const DataDir& data, const QString& archivePath, const QDateTime& now, const Limits& limits) {
    Result result;
    const QString root = data.root();
    const QString archiveName = native(archivePath);
    const QString stamp = now.toString(kStampFormat);
    const QString staging = QFileInfo(root).absolutePath() + u'/' + stagingPrefix(root) + stamp + u'-' +
                            QString::number(::getpid());
    const QString kept = keptName(root, stamp);
    // The running program holds the lock for as long as it uses the folder; holding it here
    // keeps the program from starting on the folder while it is replaced. The restored folder
    // holds a lock of its own before it takes the place, so the name is never free meanwhile.
    std::unique_ptr<FolderLock> lock;
    std::unique_ptr<FolderLock> stagingLock;
    bool stagingMade = false;
    auto fail = [&](const QString& error) {
        if (stagingLock)
            stagingLock->unlock(); // its folder goes next
        stagingLock.reset();
        if (stagingMade)
            TreeFiles::removeTree(staging);
        result.ok = false;
        result.error = error;
        return result;
    };

    const bool hadFolder = QFileInfo(root).isDir();
    if (hadFolder) {
        lock = std::make_unique<FolderLock>(root);
        if (!lock->tryLock())
            return fail(lock->error() == QLockFile::LockFailedError
                            ? QStringLiteral("Velmora 正在使用数据目录 %1，请先退出 Velmora 再恢复。")
                                  .arg(native(root))
                            : QStringLiteral("无法在数据目录 %1 中建立锁定文件，请检查该目录的写入权限。")
                                  .arg(native(root)));
    }
    removeLeftovers(data);

    const Utf8Names utf8Names;
    ArchivePtr a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK)
        return fail(QStringLiteral("无法打开备份文件：%1").arg(archiveName));
    if (hadFolder && QFileInfo::exists(kept))
        return fail(StoredFile::writeError(kept));

    TreeFiles::removeTree(staging);
    if (!StoredFile::makeFolder(QFileInfo(root).absolutePath()) || TreeFiles::makeFolder(staging))
        return fail(StoredFile::writeError(staging));
    stagingMade = true;
    const QString unpackedMark = staging + u'/' + QString::fromLatin1(kUnpackedMark);
    if (TreeFiles::writeFile(unpackedMark, {}))
        return fail(StoredFile::writeError(unpackedMark));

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
        const QString shown = printableName(name);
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
        if (check == PathCheck::Owned)
            return fail(QStringLiteral("备份文件 %1 中的 %2 占用了 Velmora 自己在数据目录中使用的名称，"
                                       "为安全起见没有恢复。")
                            .arg(archiveName, shown));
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
    if (hadFolder) {
        stagingLock = std::make_unique<FolderLock>(staging);
        if (!stagingLock->tryLock())
            return fail(StoredFile::writeError(DataDir(staging).lockFile()));
    }
    if (!TreeFiles::syncFileSystemOf(staging))
        return fail(StoredFile::writeError(staging));

    // One step puts the restored folder in place and the folder as it was at the staging name,
    // so a crash at any moment leaves a whole data folder, old or new. A file system that cannot
    // swap (NFS) takes two renames, with a moment between them when there is no data folder.
    const QByteArray rootBytes = QFile::encodeName(root);
    const QByteArray stagingBytes = QFile::encodeName(staging);
    QString oldFolder; // where the folder as it was is now
    if (!hadFolder) {
        if (::renameat2(AT_FDCWD, stagingBytes.constData(), AT_FDCWD, rootBytes.constData(),
                        RENAME_NOREPLACE) != 0)
            return fail(StoredFile::writeError(root));
    } else if (::renameat2(AT_FDCWD, stagingBytes.constData(), AT_FDCWD, rootBytes.constData(),
                           RENAME_EXCHANGE) == 0) {
        oldFolder = staging;
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        if (!TreeFiles::renameDurably(root, kept))
            return fail(StoredFile::writeError(kept));
        if (::renameat2(AT_FDCWD, stagingBytes.constData(), AT_FDCWD, rootBytes.constData(),
                        RENAME_NOREPLACE) != 0) {
            ::renameat2(AT_FDCWD, QFile::encodeName(kept).constData(), AT_FDCWD, rootBytes.constData(),
                        RENAME_NOREPLACE);
            return fail(StoredFile::writeError(root));
        }
        oldFolder = kept;
    } else {
        return fail(StoredFile::writeError(root));
    }
    stagingMade = false;
    syncFolderOf(root);
    if (QFile::remove(root + u'/' + QString::fromLatin1(kUnpackedMark)))
        StoredFile::syncFolder(root);
    // The old folder's lock leaves with it; the restored folder's stays until the end.
    if (lock)
        lock->unlock();
    if (oldFolder == staging && TreeFiles::renameDurably(staging, kept))
        oldFolder = kept;
    if (stagingLock)
        stagingLock->unlock();
    result.keptFolder = oldFolder;
    return result;
}

} // namespace DataArchive

/*
 * Maps customer names to files in one folder and reads, appends to, replaces or removes those
 * files. Only the folder is remembered: each operation works out the path again and looks at the
 * disk. A customer's file may exist under a UTF-8 or a GBK name, and the UTF-8 one takes
 * precedence. Reading leaves a GBK name as it is, while appending or saving entries first renames
 * the file through adoptGbkFile, so that new content does not start a second history beside the
 * old one.
 */
#include "history/HistoryStore.h"

#include "core/Cp936.h"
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

constexpr QChar kMarker = u':';
// Not forbidden by itself: "50%" stays a plain file name. It is escaped only inside a name that is
// mapped for another reason.
constexpr QChar kEscape = u'%';

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isForbidden(char16_t c) {
    switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return isControl(c);
    }
}

// Unpaired surrogates (bytes of the contact file that are not valid code page 936) have no
// file-name form of their own; left alone, different names would share one file.
bool isUnpairedSurrogate(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !s.at(i - 1).isHighSurrogate();
    return false;
}

// The empty name and "." would point at the folder itself, and ".." at its parent, so they are
// mapped although they hold no forbidden character.
bool needsMapping(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return true;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isForbidden(name.at(i).unicode()) || isUnpairedSurrogate(name, i))
            return true;
    return false;
}

HistoryStore::WriteResult failed(const QString& error) {
    return {false, error};
}

} // namespace

HistoryStore::HistoryStore(QString folder) : folder_(std::move(folder)) {}

QString HistoryStore::readError(const QString& path) {
    return QStringLiteral("无法读取历史文件：%1").arg(QDir::toNativeSeparators(path));
}

QString HistoryStore::writeError(const QString& path) {
    return QStringLiteral("无法写入历史文件：%1").arg(QDir::toNativeSeparators(path));
}

QString HistoryStore::removeError(const QString& path) {
    return QStringLiteral("无法删除历史文件：%1").arg(QDir::toNativeSeparators(path));
}

QString HistoryStore::fileNameFor(const QString& trimmedName) {
    if (!needsMapping(trimmedName))
        return trimmedName;
    // For example, "A/50%" becomes ":A%002F50%0025". Escaping the percent sign as well keeps the
    // mapping reversible.
    QString out(kMarker);
    for (qsizetype i = 0; i < trimmedName.size(); ++i) {
        const char16_t c = trimmedName.at(i).unicode();
        if (c == kEscape || isForbidden(c) || isUnpairedSurrogate(trimmedName, i))
            out += kEscape + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
        else
            out += QChar(c);
    }
    return out;
}

// Undoes fileNameFor, then maps the result again to check it. This rejects ":abc", which needed no
// mapping, and ":%002f", whose digits are in lower case.
std::optional<QString> HistoryStore::nameForFileName(const QString& fileName) {
    if (!fileName.startsWith(kMarker))
        return needsMapping(fileName) ? std::nullopt : std::optional<QString>(fileName);
    QString name;
    for (qsizetype i = 1; i < fileName.size(); ++i) {
        if (fileName.at(i) != kEscape) {
            name += fileName.at(i);
            continue;
        }
        // Four digits must follow the percent sign, so the last of them, at i + 4, has to lie
        // inside the name.
        if (i + 4 >= fileName.size())
            return std::nullopt;
        bool ok = false;
        const uint code = QStringView(fileName).mid(i + 1, 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        name += QChar(static_cast<char16_t>(code));
        // Moves to the last digit; the loop's own step then goes past it.
        i += 4;
    }
    // Only the one spelling that fileNameFor produces belongs to a name.
    if (fileNameFor(name) != fileName)
        return std::nullopt;
    return name;
}

QString HistoryStore::path(const QString& name) const {
    return folder_ + u'/' + fileNameFor(TextUtil::TrimBlanks(name));
}

// 5 March 2024 gives "24年03月05日". The century is dropped, so the stamp alone cannot tell 1924 from
// 2024.
QString HistoryStore::dateStamp(QDate date) {
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year() % 100, 2, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString HistoryStore::makeEntry(QDate date, const QString& memo) {
    return dateStamp(date) + u'-' + TextUtil::TrimBlanks(memo);
}

QStringList HistoryStore::parse(const QByteArray& bytes) {
    return StoredFile::decodeLines(bytes);
}

QByteArray HistoryStore::encodeLine(const QString& entry) {
    QString line = entry;
    // Each character is replaced separately, so a CR LF pair inside an entry becomes two spaces.
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return Cp936::encode(line) + "\r\n";
}

QByteArray HistoryStore::serialize(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += encodeLine(entry);
    return bytes;
}

QByteArray HistoryStore::gbkFileName(const QString& trimmedName) {
    if (needsMapping(trimmedName) || !Cp936::unencodable(trimmedName).isEmpty())
        return {};
    const QByteArray bytes = Cp936::encode(trimmedName);
    // When both encodings give the same bytes there is no second name to look for. Callers take
    // the empty result as "no GBK name".
    return bytes == trimmedName.toUtf8() ? QByteArray() : bytes;
}

namespace {

// Takes raw bytes because a GBK name may not survive conversion to QString and back. lstat does
// not follow links, so a link counts as present even when its target is gone.
bool nativeExists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

std::optional<QByteArray> HistoryStore::gbkPathInUse(const QString& name) const {
    const QString trimmed = TextUtil::TrimBlanks(name);
    const QByteArray gbk = gbkFileName(trimmed);
    if (gbk.isEmpty())
        return std::nullopt;
    const QByteArray utf8Path = QFile::encodeName(path(trimmed));
    // The UTF-8 file is checked first and hides a GBK file of the same customer.
    if (nativeExists(utf8Path))
        return std::nullopt;
    const QByteArray gbkPath = QFile::encodeName(folder_) + '/' + gbk;
    if (!nativeExists(gbkPath))
        return std::nullopt;
    return gbkPath;
}

// The GBK bytes may not be valid text for a message, so the UTF-8 path is shown with a note about
// the encoding.
QString HistoryStore::gbkPathForMessages(const QString& name) const {
    return path(name) + QStringLiteral("（GBK 编码的文件名）");
}

// Here nullopt means success or nothing to do; a string is the error message. The writing methods
// must call this before they open or replace the UTF-8 path, because once that file exists the GBK
// one is no longer found.
std::optional<QString> HistoryStore::adoptGbkFile(const QString& name) const {
    const std::optional<QByteArray> gbkPath = gbkPathInUse(name);
    if (!gbkPath)
        return std::nullopt;
    const QByteArray utf8Path = QFile::encodeName(path(name));
    // Never over an existing file: renameat2 refuses to replace; where the file system cannot
    // say so, a hard link does the same, and only then does the old name go.
    if (::renameat2(AT_FDCWD, gbkPath->constData(), AT_FDCWD, utf8Path.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    // Only these two errors mean that the no-replace rename is unsupported. Others, such as EEXIST
    // when the UTF-8 file has appeared meanwhile, go straight to the error message.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(gbkPath->constData(), utf8Path.constData()) == 0) {
        ::unlink(gbkPath->constData());
        return std::nullopt;
    }
    return writeError(gbkPathForMessages(name));
}

HistoryStore::ReadResult HistoryStore::load(const QString& name) const {
    ReadResult result;
    const QString file = path(name);
    QFile f(file);
    if (!f.exists()) {
        const std::optional<QByteArray> gbkPath = gbkPathInUse(name);
        if (!gbkPath)
            return result;
        // Opened through the system call, since the path is raw bytes and not a QString.
        const int fd = ::open(gbkPath->constData(), O_RDONLY | O_CLOEXEC);
        QFile gbkFile;
        if (fd < 0 || !gbkFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // QFile takes over the descriptor only when its open succeeds; until then it must be
            // closed here.
            if (fd >= 0)
                ::close(fd);
            result.ok = false;
            result.error = readError(gbkPathForMessages(name));
            return result;
        }
        const QByteArray bytes = gbkFile.readAll();
        // readAll reports no failure itself and may return only part of the file. Without this
        // check a shortened history would pass for the whole one.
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

HistoryStore::WriteResult HistoryStore::AppendHistory(const QString& name, const QString& entry) const {
    if (const std::optional<QString> failure = adoptGbkFile(name))
        return failed(*failure);
    const QString file = path(name);
    QFile f(file);
    // Opened for reading too, because the last byte is inspected before the entry is added.
    if (!StoredFile::openForWriting(f, QIODevice::ReadWrite))
        return failed(writeError(file));
    QByteArray bytes;
    // A file whose last line lost its end (edited elsewhere) would otherwise swallow the entry.
    if (f.size() > 0) {
        if (!f.seek(f.size() - 1))
            return failed(writeError(file));
        const QByteArray last = f.read(1);
        if (last != "\n" && last != "\r")
            bytes = "\r\n";
    }
    // The missing line end and the entry travel in one byte array, so a single write call carries
    // both.
    bytes += encodeLine(entry);
    if (!StoredFile::writeSynced(f, -1, bytes))
        return failed(writeError(file));
    return {};
}

HistoryStore::WriteResult HistoryStore::SaveHistory(const QString& name, const QStringList& entries) const {
    // An empty list must leave no file behind, so it takes the removal path, which also deals with
    // a GBK-named file.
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

HistoryStore::WriteResult HistoryStore::RemoveHistory(const QString& name) const {
    // A GBK-named file of the same customer would otherwise come back as its history.
    const QByteArray gbk = gbkFileName(TextUtil::TrimBlanks(name));
    // This runs even when a UTF-8 file exists, and comes first: if the GBK file cannot be removed,
    // the UTF-8 file is left untouched. A directory of that name is refused, not removed.
    if (!gbk.isEmpty()) {
        const QByteArray gbkPath = QFile::encodeName(folder_) + '/' + gbk;
        struct stat info {};
        if (::lstat(gbkPath.constData(), &info) == 0 &&
            (S_ISDIR(info.st_mode) || ::unlink(gbkPath.constData()) != 0))
            return failed(removeError(gbkPathForMessages(name)));
    }
    const QString file = path(name);
    const QFileInfo info(file);
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that case so that the link is removed too.
    if (!info.exists() && !info.isSymLink())
        return {};
    // Only a file is a history; never remove a folder that happens to carry the name.
    if (info.isDir() || !StoredFile::remove(file))
        return failed(removeError(file));
    return {};
}

/*
 * Takes, lists, rotates and restores dated copies of the data folder's stored files. take() builds
 * a hidden folder, links or copies files into it, writes a small manifest and renames the folder
 * to its final name; list() accepts only names that parse as such a final name, so folders still
 * being built or removed stay invisible. Rotation only renames old snapshots, and removeRotated()
 * deletes them later. restore() copies a snapshot into a staging folder inside the data folder and
 * then swaps the pieces in by rename. Hidden names end in or contain the process id, by which
 * leftovers of ended processes are recognised.
 */
#include "backup/SnapshotStore.h"

#include "backup/TreeFiles.h"
#include "core/StoredFile.h"
#include "store/ContactRecord.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used both to write and to parse names, so a change here needs the same change in namePattern(),
// or list() will no longer find the snapshots.
const QString kNameFormat = QStringLiteral("yyyy-MM-dd_HHmmss");
// Counts and sizes written at the end of a snapshot, so the restore list opens at once.
const QByteArray kManifest = QByteArrayLiteral(".snapshot");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Group 1 is the time and group 2 the optional sequence: "2024-03-05_142530-2" gives
// "2024-03-05_142530" and "2". The anchors matter: ".tmp-" and ".trash-" names do not match, which
// is what keeps them out of list().
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{6})(?:-(\\d+))?$"));
    return pattern;
}

// The first snapshot of a second has no suffix and counts as sequence 1, so "-2" sorts as newer.
struct NameParts {
    QDateTime taken;
    int sequence = 1;
};

std::optional<NameParts> parseName(const QString& name) {
    const QRegularExpressionMatch m = namePattern().match(name);
    if (!m.hasMatch())
        return std::nullopt;
    NameParts parts;
    parts.taken = QDateTime::fromString(m.captured(1), kNameFormat);
    // The pattern checks digits only: "2024-13-40_000000" matches it but is no date, and is turned
    // down here.
    if (!parts.taken.isValid())
        return std::nullopt;
    if (m.hasCaptured(2))
        parts.sequence = m.captured(2).toInt();
    return parts;
}

// Deletes entries whose name starts with one of the prefixes and whose process is gone. Names of
// this very process count as leftovers too, so call it before creating a working folder, not
// after. Failed removals are ignored; the next call tries them again.
void removeLeftovers(const QString& folder, const QStringList& prefixes) {
    for (const QByteArray& entry : TreeFiles::entries(folder)) {
        const QString name = QFile::decodeName(entry);
        for (const QString& prefix : prefixes)
            if (TreeFiles::leftoverOfDeadProcess(name, prefix)) {
                TreeFiles::removeTree(folder + u'/' + name);
                break;
            }
    }
}

// In folder names this has to come last, because leftoverOfDeadProcess() reads the process id
// after the final '-'.
QString pidSuffix() {
    return u'-' + QString::number(::getpid());
}

} // namespace

// The contact file must stay first: take() and list() use first() to find the file whose records
// they count.
const QStringList& SnapshotStore::storedFiles() {
    static const QStringList files{QStringLiteral("Person.txt"), QStringLiteral("Reminder"),
                                   QStringLiteral("Reminder.bk"), QStringLiteral("今日提醒.txt")};
    return files;
}

// Covers the staging folder ".restore-<pid>" as well as the single logs ".restore-<pid>-<name>";
// keep it in step with the names restore() builds.
bool SnapshotStore::isWorkingName(const QByteArray& name) {
    return name.startsWith(".restore-");
}

// restore() picks these by position, 0 for the history and 1 for the call logs, and treats the two
// differently, so the order must not change.
const QStringList& SnapshotStore::storedFolders() {
    static const QStringList folders{QStringLiteral("History"), QStringLiteral("LogFiles")};
    return folders;
}

// cleanPath() drops a trailing slash, so paths can be joined with one '/'. A keep of 0 or less
// becomes 1, so rotation leaves at least one snapshot.
SnapshotStore::SnapshotStore(QString dataFolder, QString snapshotFolder, int keep)
    : data_(QDir::cleanPath(std::move(dataFolder))), folder_(QDir::cleanPath(std::move(snapshotFolder))),
      keep_(std::max(1, keep)) {}

// Steps through the bytes one record at a time and looks at the name field, which has to be the
// first field of the record. A cut-off last record is checked over the bytes it has: with records
// of 100 bytes and a name of 20, 210 bytes are read at offsets 0, 100 and 200, the last over 10
// bytes only. Empty input gives 0.
int SnapshotStore::countContacts(const QByteArray& personFile) {
    int count = 0;
    const qsizetype nameWidth = kContactFields[kName].width;
    for (qsizetype offset = 0; offset < personFile.size(); offset += kContactRecordSize) {
        const qsizetype width = std::min(nameWidth, personFile.size() - offset);
        const char* name = personFile.constData() + offset;
        if (!std::all_of(name, name + width, [](char c) { return c == '\0'; }))
            ++count;
    }
    return count;
}

// Runs as a chain in which the first failing step sets `failed` to the path concerned and the
// later steps are passed over. The working folder is then removed, so a failed snapshot leaves no
// listed entry. On success the result holds the new name, even if rotation could not move an old
// snapshot.
SnapshotStore::Result SnapshotStore::take(const QDateTime& now, bool rotate) {
    Result result;
    auto fail = [&result](const QString& error) {
        result.ok = false;
        result.error = error;
        result.name.clear();
        return result;
    };
    if (!StoredFile::makeFolder(folder_))
        return fail(QStringLiteral("无法建立备份文件夹：%1").arg(native(folder_)));
    removeLeftovers(folder_, {QStringLiteral(".tmp-")});

    QString name = now.toString(kNameFormat);
    // A second snapshot within the same second becomes "2024-03-05_142530-2", the next one "-3",
    // until a free name is found.
    for (int sequence = 2; QFileInfo::exists(folder_ + u'/' + name); ++sequence)
        name = now.toString(kNameFormat) + u'-' + QString::number(sequence);
    // Lies in the same folder as the final name, so the closing rename stays within one file
    // system and is a single step.
    const QString working = folder_ + QStringLiteral("/.tmp-") + name + pidSuffix();

    // What did not change since the newest snapshot is linked to its copy there: snapshots are
    // never written once named, and most of a book does not change from one to the next.
    const QList<Snapshot> existing = list();
    // list() is sorted newest first, so first() is the snapshot to link from. With none, the path
    // is empty and everything is copied.
    const QString earlier = existing.isEmpty() ? QString() : existing.first().path;
    const auto inEarlier = [&earlier](const QString& relative) {
        return earlier.isEmpty() ? QString() : earlier + u'/' + relative;
    };
    TreeFiles::CopyStats stats;
    std::optional<QString> failed = TreeFiles::makeFolder(working);
    QByteArray person;
    for (const QString& file : storedFiles()) {
        if (failed)
            break;
        // The contact file's bytes are collected while it is copied, so the count in the manifest
        // belongs to the very bytes stored. Asking for the bytes also means this file is read and
        // copied each time, not linked.
        const bool isPerson = file == storedFiles().first();
        failed = TreeFiles::copyFile(data_ + u'/' + file, working + u'/' + file, &stats,
                                     isPerson ? &person : nullptr, earlier);
    }
    for (const QString& sub : storedFolders()) {
        if (failed)
            break;
        failed = TreeFiles::copyFolder(data_ + u'/' + sub, working + u'/' + sub, &stats, inEarlier(sub));
    }
    if (!failed) {
        // Gives text such as "contacts=120", a line break and "bytes=48213"; list() looks for
        // these two keys. The bytes include linked files, so they state the snapshot's full size,
        // not the extra disk space it takes.
        const QByteArray manifest = "contacts=" + QByteArray::number(countContacts(person)) +
                                    "\nbytes=" + QByteArray::number(stats.bytes) + '\n';
        failed = TreeFiles::writeFile(working + u'/' + QString::fromLatin1(kManifest), manifest);
    }
    // One sync of the file system makes every copied file durable before the snapshot is named.
    if (!failed && !TreeFiles::syncFileSystemOf(working))
        failed = working;
    if (!failed && !TreeFiles::renameDurably(working, folder_ + u'/' + name))
        failed = folder_ + u'/' + name;
    if (failed) {
        TreeFiles::removeTree(working);
        return fail(StoredFile::writeError(*failed));
    }
    result.name = name;
    if (!rotate)
        return result;

    // The newest keep_ stay; each older one is renamed out of the list before it is removed.
    const QList<Snapshot> all = list();
    // Index keep_ is the first one too many: with keep_ 30 and 31 snapshots only index 30, the
    // oldest, is renamed. If a rename fails the snapshot stays listed and the next rotation meets
    // it again.
    for (qsizetype i = keep_; i < all.size(); ++i) {
        const QString trash = folder_ + QStringLiteral("/.trash-") + all.at(i).name + pidSuffix();
        TreeFiles::renameDurably(all.at(i).path, trash);
    }
    return result;
}

// One deadline covers all the folders together. A false result means that something is left,
// whether time ran out or an entry could not be removed; calling again carries on with what
// remains.
bool SnapshotStore::removeRotated(int milliseconds) const {
    const QDeadlineTimer deadline =
        milliseconds > 0 ? QDeadlineTimer(milliseconds) : QDeadlineTimer(QDeadlineTimer::Forever);
    for (const QByteArray& raw : TreeFiles::entries(folder_)) {
        const QString name = QFile::decodeName(raw);
        // Also what a program that ended before it was done left behind.
        if (TreeFiles::leftoverOfDeadProcess(name, QStringLiteral(".trash-")) &&
            !TreeFiles::removeTreeSome(folder_ + u'/' + name, deadline))
            return false;
    }
    return true;
}

// When the day is covered the result is ok with an empty name, which is how a caller can tell that
// nothing was taken. Otherwise take() also rotates, by its default.
SnapshotStore::Result SnapshotStore::takeIfNoneOn(const QDate& day, const QDateTime& now) {
    for (const Snapshot& snapshot : list())
        if (snapshot.taken.date() == day)
            return {};
    return take(now);
}

// Reads the folder afresh on each call and keeps no cache. Counts and sizes come from the manifest
// where it is whole, otherwise from the snapshot's files.
QList<SnapshotStore::Snapshot> SnapshotStore::list() const {
    struct Entry {
        Snapshot snapshot;
        int sequence;
    };
    QList<Entry> entries;
    for (const QByteArray& raw : TreeFiles::entries(folder_)) {
        const QString name = QFile::decodeName(raw);
        const std::optional<NameParts> parts = parseName(name);
        if (!parts)
            continue;
        Snapshot s;
        s.name = name;
        s.path = folder_ + u'/' + name;
        if (!QFileInfo(s.path).isDir())
            continue;
        s.taken = parts->taken;
        bool known = false;
        if (const auto manifest = StoredFile::readAll(s.path + u'/' + QString::fromLatin1(kManifest))) {
            bool contactsOk = false;
            bool bytesOk = false;
            for (const QByteArray& line : manifest->split('\n')) {
                // The number starts after the key: "contacts=" is 9 characters and "bytes=" is 6.
                // Lines with neither key are passed over.
                if (line.startsWith("contacts="))
                    s.contacts = line.mid(9).toInt(&contactsOk);
                else if (line.startsWith("bytes="))
                    s.bytes = line.mid(6).toLongLong(&bytesOk);
            }
            known = contactsOk && bytesOk;
        }
        // One missing or unreadable number is enough to work out both again, at the cost of
        // reading the contact file and walking the whole folder.
        if (!known) {
            s.contacts = countContacts(
                StoredFile::readAll(s.path + u'/' + storedFiles().first()).value_or(QByteArray()));
            s.bytes = TreeFiles::treeBytes(s.path);
        }
        entries.append({s, parts->sequence});
    }
    // Equal times are ordered by the sequence as a number, since as text "-10" would come before
    // "-9".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.snapshot.taken != b.snapshot.taken)
            return a.snapshot.taken > b.snapshot.taken;
        return a.sequence > b.sequence;
    });
    QList<Snapshot> snapshots;
    snapshots.reserve(entries.size());
    for (const Entry& e : entries)
        snapshots.append(e.snapshot);
    return snapshots;
}

// Works in two phases: copy into staging and sync, then replace by renames. Call logs are the
// exception: missing ones are added during the first phase, and existing ones are not replaced.
SnapshotStore::Result SnapshotStore::restore(const QString& name) const {
    Result result;
    auto fail = [&result](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    const QString source = folder_ + u'/' + name;
    // The name must parse as a snapshot name, so an empty name, a path or a hidden folder is
    // refused before the data folder is touched.
    if (!parseName(name) || !QFileInfo(source).isDir())
        return fail(QStringLiteral("找不到备份：%1").arg(native(source)));
    // Has to come before the staging folder is made, since that one bears this process's id and
    // would be removed as well.
    removeLeftovers(data_, {QStringLiteral(".restore-")});
    removeLeftovers(data_ + u'/' + storedFolders().at(1), {QStringLiteral(".restore-")});

    // Everything is copied beside its place first: a copy that fails leaves the data as it was.
    const QString staging = data_ + QStringLiteral("/.restore") + pidSuffix();
    TreeFiles::CopyStats stats;
    std::optional<QString> failed = TreeFiles::makeFolder(staging);
    for (const QString& file : storedFiles())
        if (!failed)
            failed = TreeFiles::copyFile(source + u'/' + file, staging + u'/' + file, &stats);
    const QString history = storedFolders().at(0);
    const QString logs = storedFolders().at(1);
    // copyFolder() creates the target even when the snapshot has no history, so the later swap
    // finds a folder to move and the history becomes empty.
    if (!failed)
        failed = TreeFiles::copyFolder(source + u'/' + history, staging + u'/' + history, &stats);
    if (!failed && !TreeFiles::makeFolder(data_ + u'/' + logs).has_value()) {
        // Only the call logs the data folder lacks; they land in a hidden name, then their own.
        for (const QByteArray& log : TreeFiles::entries(source + u'/' + logs)) {
            const QString logName = QFile::decodeName(log);
            const QByteArray target = QFile::encodeName(data_ + u'/' + logs + u'/') + log;
            struct stat st {};
            // lstat() also sees a dangling link, so whatever already holds the log's name is left
            // alone. After a failure the remaining logs are passed over.
            if (failed || ::lstat(target.constData(), &st) == 0)
                continue;
            const QString hidden =
                data_ + u'/' + logs + QStringLiteral("/.restore") + pidSuffix() + u'-' + logName;
            failed = TreeFiles::copyFile(QFile::encodeName(source + u'/' + logs + u'/') + log,
                                         QFile::encodeName(hidden), &stats);
            if (!failed && !TreeFiles::renameDurablyBytes(QFile::encodeName(hidden), target))
                failed = QFile::decodeName(target);
        }
    } else if (!failed) {
        failed = data_ + u'/' + logs;
    }
    // The copies must be on disk before the first rename replaces a current file; otherwise a
    // power cut could leave the new name without its contents.
    if (!failed && !TreeFiles::syncFileSystemOf(staging))
        failed = staging;
    if (failed) {
        TreeFiles::removeTree(staging);
        return fail(StoredFile::writeError(*failed));
    }

    // Each file and the history folder replaced by one rename each.
    for (const QString& file : storedFiles()) {
        const QString target = data_ + u'/' + file;
        // A file absent from staging was absent from the snapshot, so the current one is removed
        // to match. Files are handled one by one: if the third fails, the first two are already
        // replaced.
        const bool ok = QFileInfo::exists(staging + u'/' + file)
                            ? TreeFiles::renameDurably(staging + u'/' + file, target)
                            : StoredFile::remove(target);
        if (!ok)
            return fail(StoredFile::writeError(target));
    }
    const QString historyTarget = data_ + u'/' + history;
    const QString oldHistory = staging + QStringLiteral("/History.old");
    // rename() cannot replace a folder that has entries, so the current history is moved aside
    // first. It goes into the staging folder and disappears with it at the end.
    if (QFileInfo::exists(historyTarget) && !TreeFiles::renameDurably(historyTarget, oldHistory))
        return fail(StoredFile::writeError(historyTarget));
    // If the new history cannot take its place, the old one is moved back before the error is
    // returned.
    if (!TreeFiles::renameDurably(staging + u'/' + history, historyTarget)) {
        TreeFiles::renameDurably(oldHistory, historyTarget);
        return fail(StoredFile::writeError(historyTarget));
    }
    TreeFiles::removeTree(staging);
    result.name = name;
    return result;
}

#include "core/RecoveryCopies.h"

#include "core/Settings.h"
#include "core/StoredFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A copy is two files: the bytes and the path of the file they were meant for. The names come
// from a hash of that path, so a second copy for the same file takes the first one's place.
const QString kBytes = QStringLiteral(".copy");
const QString kTarget = QStringLiteral(".target");

} // namespace

RecoveryCopies::RecoveryCopies(QString folder) : folder_(std::move(folder)) {}

RecoveryCopies RecoveryCopies::besideSettings() {
    return RecoveryCopies(Settings().configFolder() + QStringLiteral("/Recovery"));
}

QString RecoveryCopies::base(const QString& target) const {
    const QByteArray hash =
        QCryptographicHash::hash(QFileInfo(target).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
    return folder_ + u'/' + QString::fromLatin1(hash.toHex().left(16));
}

std::optional<QString> RecoveryCopies::keep(const QString& target, const QByteArray& bytes) const {
    if (!StoredFile::makeFolder(folder_))
        return std::nullopt;
    const QString name = base(target);
    // The bytes first: a target note never points at a copy that is not whole.
    if (!StoredFile::replace(name + kBytes, bytes) ||
        !StoredFile::replace(name + kTarget, QFileInfo(target).absoluteFilePath().toUtf8()))
        return std::nullopt;
    return name + kBytes;
}

QList<RecoveryCopies::Copy> RecoveryCopies::copiesFor(const QString& folder) const {
    QList<Copy> copies;
    const QString within = QDir::cleanPath(QDir(folder).absolutePath()) + u'/';
    const QDir dir(folder_);
    for (const QString& note : dir.entryList({u'*' + kTarget}, QDir::Files, QDir::Name)) {
        const auto target = StoredFile::readAll(dir.filePath(note));
        if (!target)
            continue;
        Copy copy{QString::fromUtf8(*target), dir.filePath(note.chopped(kTarget.size()) + kBytes)};
        if (copy.target.startsWith(within) && QFileInfo(copy.path).isFile())
            copies.append(copy);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.target < b.target; });
    return copies;
}

bool RecoveryCopies::putInPlace(const Copy& copy) const {
    const auto bytes = StoredFile::readAll(copy.path);
    if (!bytes || !StoredFile::makeFolder(QFileInfo(copy.target).absolutePath()) ||
        !StoredFile::replace(copy.target, *bytes))
        return false;
    return discard(copy);
}

bool RecoveryCopies::discard(const Copy& copy) const {
    const QString name = copy.path.chopped(kBytes.size());
    // The note first: a copy without its note is never offered.
    return StoredFile::remove(name + kTarget) && StoredFile::remove(copy.path);
}

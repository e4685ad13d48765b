#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What a write at the end of the program could not put into its file (the folder gone, the disk
// full), kept in a private folder beside the settings until a later start puts it in place.
// Each copy remembers the file it was meant for; a newer copy for the same file replaces the
// older one.
class RecoveryCopies {
public:
    struct Copy {
        QString target; // the file the bytes were meant for
        QString path;   // where they are kept
    };

    // The folder that holds the copies; the default is "Recovery" beside the settings store.
    explicit RecoveryCopies(QString folder);
    static RecoveryCopies besideSettings();

    const QString& folder() const { return folder_; }

    // Keeps the bytes meant for the target; the copy's path, or nullopt when they could not be
    // kept either.
    std::optional<QString> keep(const QString& target, const QByteArray& bytes) const;
    // The copies kept for files in the folder or below it, in the order of their targets' names.
    QList<Copy> copiesFor(const QString& folder) const;
    // Writes the copy over its target and then removes it; false when the write failed (the copy
    // stays).
    bool putInPlace(const Copy& copy) const;
    // Removes the copy.
    bool discard(const Copy& copy) const;

private:
    QString base(const QString& target) const;

    QString folder_;
};

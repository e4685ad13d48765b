#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// Copies of the data folder's stored files, one folder per moment, named yyyy-MM-dd_HHmmss
// (with "-2", "-3" … when several are taken in one second), in a folder of their own.
//
// A snapshot is built in a hidden temporary folder, synced, and renamed to its name only when
// whole, so a crash never leaves a listed snapshot half written; rotation renames a snapshot
// out of the way before removing it, for the same reason. Names are handled as the bytes the
// file system holds, so history files named in code page 936 are copied as they are.
class SnapshotStore {
public:
    struct Snapshot {
        QString name;     // the folder's name
        QString path;     // the folder
        QDateTime taken;  // from the name
        int contacts = 0; // records in its contact file
        qint64 bytes = 0; // all its files together
    };
    struct Result {
        bool ok = true;
        QString error; // a message naming the file or folder when !ok
        QString name;  // the snapshot taken
    };

    // The stored files and folders a snapshot holds, relative to the data folder; everything
    // else in the data folder (the lock, temporary files) stays out.
    static const QStringList& storedFiles();
    static const QStringList& storedFolders();
    // Whether a name in the data folder or its LogFiles folder is one restore() gives what it
    // builds there before it takes its place.
    static bool isWorkingName(const QByteArray& name);

    // keep: how many snapshots rotation leaves (at least 1).
    SnapshotStore(QString dataFolder, QString snapshotFolder, int keep = 30);

    const QString& dataFolder() const { return data_; }
    const QString& folder() const { return folder_; }
    int keep() const { return keep_; }

    // Copies the stored files into a new snapshot, then (when rotate) takes the oldest beyond
    // keep() out of the list. Their files are removed by removeRotated(), which the program runs
    // a slice at a time after the action that took the snapshot.
    Result take(const QDateTime& now = QDateTime::currentDateTime(), bool rotate = true);
    // Removes the files of the snapshots taken out of the list (by this process, or by one that
    // ended before it was done) for at most `milliseconds` (0: until done); true when none is
    // left.
    bool removeRotated(int milliseconds = 0) const;
    // take() unless a snapshot of that day exists already.
    Result takeIfNoneOn(const QDate& day, const QDateTime& now = QDateTime::currentDateTime());

    // The snapshots, newest first.
    QList<Snapshot> list() const;

    // Puts the snapshot's contact, reminder and history files and today's list in place of the
    // data folder's, and adds the call logs the data folder lacks (the logs already there, the
    // day's open one among them, only ever grew since). Each file or folder is built beside the
    // one it replaces and renamed over it.
    Result restore(const QString& name) const;

    // Number of records in a contact file's bytes whose name field is not all zero bytes.
    static int countContacts(const QByteArray& personFile);

private:
    QString data_;
    QString folder_;
    int keep_;
};

#pragma once

#include "core/DataDir.h"
#include "backup/SnapshotStore.h"

#include <QDate>
#include <QObject>

class QWidget;

// The main window's side of the automatic snapshots and of restoring one: a snapshot before the
// first change of each day (every write to a stored file passes here first), before every delete
// and import, and the restore offered after the backup pointer's message.
class BackupCommands : public QObject {
    Q_OBJECT
public:
    BackupCommands(QWidget* window, DataDir data);
    ~BackupCommands() override;

    // The store as the settings (group Backup) describe it now.
    SnapshotStore store() const;
    bool enabled() const;

    // Before a change to the stored file at path: the day's first snapshot when there is none.
    void beforeStoredChange(const QString& path);
    // Before a delete or an import (what: "删除", "导入"): a snapshot. When it cannot be taken,
    // the user decides whether the command goes on; false stops it.
    bool snapshotBeforeChange(const QString& what);

    // "从备份恢复…", offered after the backup pointer: the list of snapshots, then the restore.
    void offerRestore();
    // Takes a snapshot of the present state, puts the snapshot `name` in place of the data and
    // announces restored(); tells the user how it went. False when nothing was restored.
    bool restoreSnapshot(const QString& name);

signals:
    // The stored files were replaced: the book, reminders, history and today's list must be
    // read again.
    void restored();

private:
    void reportLater(const QString& text);
    // Removes the files of snapshots taken out of the list, a slice at a time between events.
    void removeRotatedLater();

    QWidget* window_;
    DataDir data_;
    QDate checkedDay_; // a snapshot of this day is known to exist (or failed and was reported)
    bool busy_ = false;
};

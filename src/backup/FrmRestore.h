#pragma once

#include "backup/SnapshotStore.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

// "从备份恢复": the snapshots, newest first, with the time taken, the number of contacts and
// the size; 恢复 takes the one selected.
class FrmRestore : public QDialog {
    Q_OBJECT
public:
    FrmRestore(const QList<SnapshotStore::Snapshot>& snapshots, QWidget* parent);

    // The snapshot chosen with 恢复; empty otherwise.
    const QString& chosen() const { return chosen_; }

private:
    void cmdRestore_Click();

    QTreeWidget* lstBackups_;
    QPushButton* cmdRestore_;
    QString chosen_;
};

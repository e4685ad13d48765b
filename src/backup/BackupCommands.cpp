/*
 * Takes snapshots of the data folder ahead of changes and puts a chosen one back. A hook on
 * stored-file writes takes the day's first snapshot, while a command can ask for one directly;
 * both record the day in checkedDay_ so that the hook does not repeat the work. busy_ is set while
 * a snapshot or restore runs, which keeps the hook from answering writes made by that work itself.
 * Removing rotated snapshots and reporting a failure in the hook wait for the event loop.
 */
#include "backup/BackupCommands.h"

#include "gui/Dialogs.h"
#include "core/Settings.h"
#include "backup/BackupSettings.h"
#include "backup/FrmRestore.h"
#include "core/StoredFile.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

BackupCommands::BackupCommands(QWidget* window, DataDir data)
    : QObject(window), window_(window), data_(std::move(data)) {
    setObjectName(QStringLiteral("backupCommands"));
    StoredFile::setBeforeChange([this](const QString& path) { beforeStoredChange(path); });
    removeRotatedLater(); // what an earlier run had no time to remove
}

BackupCommands::~BackupCommands() {
    // The hook captures this, so it must be cleared before the object goes; a later write would
    // otherwise call into a destroyed object.
    StoredFile::setBeforeChange({});
}

SnapshotStore BackupCommands::store() const {
    // The settings are read on each call, so a changed folder or keep count takes effect with the
    // next snapshot.
    const BackupSettings settings = BackupSettings::read(Settings(), data_);
    return SnapshotStore(data_.root(), settings.folder, settings.keep);
}

bool BackupCommands::enabled() const {
    return BackupSettings::read(Settings(), data_).enabled;
}

void BackupCommands::reportLater(const QString& text) {
    // Told once the action under way has finished: a message box opened in the middle of a
    // write would let other events run there.
    QTimer::singleShot(0, this,
                       [this, text] { Dialogs::instance().message(window_, text, Dialogs::Icon::Stop); });
}

void BackupCommands::removeRotatedLater() {
    QTimer::singleShot(0, this, [this] {
        // Short slices: the disk may be slow to remove thousands of files, the window must not be.
        constexpr int kMillisecondsPerSlice = 20;
        // A false result means files remain, so another slice is queued and events run in between.
        // The timer is bound to this object and lapses with it.
        if (!store().removeRotated(kMillisecondsPerSlice))
            removeRotatedLater();
    });
}

void BackupCommands::beforeStoredChange(const QString& path) {
    const QDate today = QDate::currentDate();
    // The added slash keeps out neighbours that share a prefix: with root /d/book, /d/book/a
    // passes and /d/book2/a does not.
    if (busy_ || checkedDay_ == today || !path.startsWith(data_.root() + u'/'))
        return;
    busy_ = true;
    // Marked before the outcome is known, so a failed snapshot is reported once that day and not
    // tried again at each write.
    checkedDay_ = today;
    if (enabled()) {
        const SnapshotStore::Result result = store().takeIfNoneOn(today);
        if (!result.ok)
            reportLater(QStringLiteral("今天的自动备份没有完成：\n%1").arg(result.error));
        else if (!result.name.isEmpty())
            removeRotatedLater();
    }
    busy_ = false;
}

bool BackupCommands::snapshotBeforeChange(const QString& what) {
    if (!enabled())
        return true;
    busy_ = true;
    const SnapshotStore::Result result = store().take();
    busy_ = false;
    if (result.ok) {
        // This snapshot also serves as the day's first, so the writes of the command that follows
        // do not trigger another.
        checkedDay_ = QDate::currentDate();
        removeRotatedLater();
        return true;
    }
    return Dialogs::instance().question(
        window_,
        QStringLiteral("%1之前的自动备份没有完成：\n%2\n\n如果继续，这次%1将无法从备份恢复。是否仍然继续%1？")
            .arg(what, result.error));
}

void BackupCommands::offerRestore() {
    const SnapshotStore snapshots = store();
    Dialogs& dialogs = Dialogs::instance();
    const int answer = dialogs.choose(
        window_,
        QStringLiteral("Velmora 在每天第一次修改数据之前，以及每次删除、导入或合并客户资料之前，会自动备份数据，"
                       "保存在 %1 中（最多保留 %2 份）。\n如需找回以前的数据，可以从这些备份中恢复。")
            .arg(QDir::toNativeSeparators(snapshots.folder()))
            .arg(snapshots.keep()),
        Dialogs::Icon::Information, {QStringLiteral("从备份恢复…"), QStringLiteral("关闭")});
    // The answer is the button's position in the list: 0 is the restore button, and other values
    // end here.
    if (answer != 0)
        return;
    const QList<SnapshotStore::Snapshot> list = snapshots.list();
    if (list.isEmpty()) {
        dialogs.message(window_,
                        QStringLiteral("备份文件夹 %1 中还没有任何备份。")
                            .arg(QDir::toNativeSeparators(snapshots.folder())),
                        Dialogs::Icon::Information);
        return;
    }
    QString chosen;
    {
        FrmRestore window(list, window_);
        if (window.exec() != QDialog::Accepted)
            return;
        chosen = window.chosen();
    }
    // The snapshot's name stands in for its time should no entry in the list match.
    QString when = chosen;
    for (const SnapshotStore::Snapshot& s : list)
        if (s.name == chosen)
            when = s.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dialogs.question(window_,
                          QStringLiteral("当前的客户资料、提醒和历史记录将被 %1 的备份替换。\n"
                                         "替换之前，当前的数据会先备份一份，以后仍可恢复。\n\n是否继续？")
                              .arg(when)))
        return;
    restoreSnapshot(chosen);
}

bool BackupCommands::restoreSnapshot(const QString& name) {
    SnapshotStore snapshots = store();
    Dialogs& dialogs = Dialogs::instance();
    // Stays set over both steps, so that files replaced by the restore cannot set off a snapshot
    // of half-replaced data through the write hook.
    busy_ = true;
    // Never rotated here: the snapshot about to be restored may be the oldest one kept.
    const SnapshotStore::Result before = snapshots.take(QDateTime::currentDateTime(), false);
    if (!before.ok) {
        busy_ = false;
        dialogs.message(window_, QStringLiteral("无法备份当前的数据，没有进行恢复：\n%1").arg(before.error),
                        Dialogs::Icon::Stop);
        return false;
    }
    checkedDay_ = QDate::currentDate();
    const SnapshotStore::Result result = snapshots.restore(name);
    // Cleared before restored() and the message boxes, since other code and events run there and
    // their writes must reach the hook as usual.
    busy_ = false;
    const QString beforeFolder = QDir::toNativeSeparators(snapshots.folder() + u'/' + before.name);
    // Whatever was replaced before a failure is read again, so the window shows what is stored.
    emit restored();
    if (!result.ok) {
        dialogs.message(window_,
                        QStringLiteral("恢复没有完成：\n%1\n\n恢复之前的数据已备份在 %2 中。")
                            .arg(result.error, beforeFolder),
                        Dialogs::Icon::Stop);
        return false;
    }
    dialogs.message(
        window_,
        QStringLiteral("已从备份 %1 恢复客户资料、提醒和历史记录。\n恢复之前的数据已备份在 %2 中。")
            .arg(QDir::toNativeSeparators(snapshots.folder() + u'/' + name), beforeFolder),
        Dialogs::Icon::Information);
    return true;
}

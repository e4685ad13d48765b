/*
 * Shows the snapshots it is given as a three-column list and lets the user pick one or cancel. The
 * constructor builds the widgets and fills the list in the order received. The restore button and
 * a double click on a row both end in cmdRestore_Click(), which stores the row's snapshot name and
 * accepts the dialog. No data is restored here: the caller reads chosen() afterwards and acts on
 * it.
 */
#include "backup/FrmRestore.h"

#include "core/TextUtil.h"
#include "gui/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

FrmRestore::FrmRestore(const QList<SnapshotStore::Snapshot>& snapshots, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("从备份恢复"));
    auto* label = new QLabel(QStringLiteral("请选择要恢复的备份："), this);
    lstBackups_ = new QTreeWidget(this);
    lstBackups_->setObjectName(QStringLiteral("lstBackups"));
    label->setBuddy(lstBackups_);
    lstBackups_->setRootIsDecorated(false);
    lstBackups_->setHeaderLabels(
        {QStringLiteral("备份时间"), QStringLiteral("客户数"), QStringLiteral("大小")});
    for (const SnapshotStore::Snapshot& s : snapshots) {
        auto* item = new QTreeWidgetItem({s.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                          QString::number(s.contacts), TextUtil::sizeText(s.bytes)});
        // The row carries the folder name because the visible time cannot identify a snapshot:
        // 2024-03-05_142530 and 2024-03-05_142530-2 show the same text.
        item->setData(0, Qt::UserRole, s.name);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        lstBackups_->addTopLevelItem(item);
    }
    lstBackups_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Preselects the first row, the newest when the caller passes SnapshotStore::list(). With no
    // snapshots there is no current item, and cmdRestore_Click() then does nothing.
    if (lstBackups_->topLevelItemCount() > 0)
        lstBackups_->setCurrentItem(lstBackups_->topLevelItem(0));

    cmdRestore_ = new QPushButton(QStringLiteral("恢复"), this);
    cmdRestore_->setObjectName(QStringLiteral("cmdRestore"));
    cmdRestore_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdRestore_, &QPushButton::clicked, this, &FrmRestore::cmdRestore_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstBackups_, &QTreeWidget::itemDoubleClicked, this, &FrmRestore::cmdRestore_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRestore_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(lstBackups_);
    layout->addLayout(buttons);
    resize(420, 320);
    WindowPlacement::centreOnOwner(this, parent);
}

void FrmRestore::cmdRestore_Click() {
    const QTreeWidgetItem* item = lstBackups_->currentItem();
    if (!item)
        return;
    // Stored before accept(), so the name is in place once the dialog has closed.
    chosen_ = item->data(0, Qt::UserRole).toString();
    accept();
}

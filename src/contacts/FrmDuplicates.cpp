/*
 * Lets the user put together one record out of a group of duplicates and asks for the merge by
 * signal. showGroups() stores the rows, contacts and groups and selects the first group, which
 * makes lstGroups_CurrentRowChanged() fill the table and preset chosen_. Clicks in the table
 * change chosen_, and showChoices() draws it. cmdMerge_Click() turns it into field values; the
 * book is left to whoever receives mergeRequested.
 */
#include "contacts/FrmDuplicates.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

FrmDuplicates::FrmDuplicates(QWidget* owner)
    : QDialog(owner), lstGroups_(new QListWidget(this)), tblRecords_(new QTableWidget(this)),
      lblHint_(new QLabel(this)), cmdMerge_(new QPushButton(QStringLiteral("合并"), this)),
      cmdExit_(new QPushButton(QStringLiteral("退出"), this)) {
    setObjectName(QStringLiteral("frmDuplicates"));
    setWindowTitle(QStringLiteral("查找重复客户"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    lstGroups_->setObjectName(QStringLiteral("lstGroups"));
    lstGroups_->setAccessibleName(QStringLiteral("重复客户"));
    lstGroups_->setMaximumWidth(260);
    tblRecords_->setObjectName(QStringLiteral("tblRecords"));
    tblRecords_->setAccessibleName(QStringLiteral("合并后保留的内容"));
    // Cells can be neither edited nor selected; a click still raises cellClicked, which is how a
    // value is picked.
    tblRecords_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRecords_->setSelectionMode(QAbstractItemView::NoSelection);
    tblRecords_->setRowCount(kContactFieldCount);
    QStringList captions;
    for (int k = 0; k < kContactFieldCount; ++k)
        captions.append(contactCaption(k));
    tblRecords_->setVerticalHeaderLabels(captions);
    lblHint_->setObjectName(QStringLiteral("lblHint"));
    lblHint_->setWordWrap(true);
    cmdMerge_->setObjectName(QStringLiteral("cmdMerge"));
    // Keeps Enter in the dialog from pressing this button by default and starting a merge.
    cmdMerge_->setAutoDefault(false);
    cmdExit_->setObjectName(QStringLiteral("cmdExit"));
    cmdExit_->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(tblRecords_, 1);
    right->addWidget(lblHint_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdMerge_);
    buttons->addWidget(cmdExit_);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lstGroups_);
    layout->addLayout(right, 1);
    resize(900, 480);

    connect(lstGroups_, &QListWidget::currentRowChanged, this, &FrmDuplicates::lstGroups_CurrentRowChanged);
    connect(tblRecords_, &QTableWidget::cellClicked, this, &FrmDuplicates::tblRecords_CellClicked);
    connect(cmdMerge_, &QPushButton::clicked, this, &FrmDuplicates::cmdMerge_Click);
    connect(cmdExit_, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmDuplicates::showGroups(const QList<QStringList>& rows, const QList<ContactId>& ids,
                               const QList<DuplicateGroup>& groups) {
    rows_ = rows;
    ids_ = ids;
    groups_ = groups;
    lstGroups_->clear();
    for (const DuplicateGroup& group : groups_)
        lstGroups_->addItem(QStringLiteral("%1 等 %2 位（%3）")
                                .arg(rows_[group.members.first()].value(kName))
                                .arg(group.members.size())
                                .arg(DuplicateReasonText(group)));
    if (groups_.isEmpty()) {
        lblHint_->setText(QStringLiteral("没有找到重复客户"));
        // Without columns, tblRecords_CellClicked() turns down any cell, so choices left over from
        // an earlier group cannot be changed.
        tblRecords_->setColumnCount(0);
        cmdMerge_->setEnabled(false);
        return;
    }
    // clear() left no current row, so this counts as a change and the handler it triggers fills
    // the table and enables the merge button.
    lstGroups_->setCurrentRow(0);
}

// Qt passes -1 when no group is current; the merge button is then disabled and the table left
// alone.
void FrmDuplicates::lstGroups_CurrentRowChanged(int row) {
    cmdMerge_->setEnabled(row >= 0 && row < groups_.size());
    if (!cmdMerge_->isEnabled())
        return;
    const DuplicateGroup& group = groups_[row];
    tblRecords_->clearContents();
    tblRecords_->setColumnCount(static_cast<int>(group.members.size()));
    QStringList headers;
    for (int c = 0; c < group.members.size(); ++c) {
        headers.append(QStringLiteral("记录 %1").arg(c + 1));
        for (int k = 0; k < kContactFieldCount; ++k)
            tblRecords_->setItem(k, c, new QTableWidgetItem(rows_[group.members[c]].value(k)));
    }
    tblRecords_->setHorizontalHeaderLabels(headers);
    // Each field starts with the first record that has something in it.
    chosen_ = QList<int>(kContactFieldCount, 0);
    // The name (field 0) is skipped and stays with column 0, so the first record is the one kept
    // unless the user clicks another name. For the rest, phones "", "" and "555" in three records
    // give 2; a field empty in all of them stays at 0.
    for (int k = 1; k < kContactFieldCount; ++k)
        for (int c = 0; c < group.members.size(); ++c)
            if (!rows_[group.members[c]].value(k).isEmpty()) {
                chosen_[k] = c;
                break;
            }
    lblHint_->setText(SharedLinesHint(group));
    showChoices();
}

// Goes over all the cells, not just the clicked one, because the column chosen before has to lose
// its check mark and bold type.
void FrmDuplicates::showChoices() {
    for (int k = 0; k < tblRecords_->rowCount(); ++k)
        for (int c = 0; c < tblRecords_->columnCount(); ++c)
            if (QTableWidgetItem* item = tblRecords_->item(k, c)) {
                item->setCheckState(chosen_.value(k) == c ? Qt::Checked : Qt::Unchecked);
                QFont font = item->font();
                font.setBold(chosen_.value(k) == c);
                item->setFont(font);
            }
}

void FrmDuplicates::tblRecords_CellClicked(int field, int column) {
    if (field < 0 || field >= chosen_.size() || column < 0 || column >= tblRecords_->columnCount())
        return;
    chosen_[field] = column;
    showChoices();
}

void FrmDuplicates::cmdMerge_Click() {
    const int row = lstGroups_->currentRow();
    if (row < 0 || row >= groups_.size())
        return;
    const DuplicateGroup& group = groups_[row];
    // chosen_ holds columns, which group.members turns into indexes of rows_ and ids_. With
    // members 4, 9 and 12 and the name picked in column 1, row 9 is kept and 4 and 12 are the
    // others; a phone picked in column 2 still comes from row 12.
    const int keptMember = group.members[chosen_[kName]];
    ContactRecord fields;
    for (int k = 0; k < kContactFieldCount; ++k)
        fields[k] = rows_[group.members[chosen_[k]]].value(k);
    QList<ContactId> others;
    for (int member : group.members)
        if (member != keptMember)
            others.append(ids_[member]);
    // A directly connected slot may call showGroups() before this returns, which replaces groups_
    // and leaves the reference group dangling. Nothing may use it after the emit; fields and
    // others are locals and stay valid.
    emit mergeRequested(ids_[keptMember], fields, others);
}

#pragma once

#include "search/DuplicateGroups.h"
#include "store/ContactStore.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The duplicates window: groups of contacts that are likely one customer on the left; the picked
// group's records side by side on the right, one row per field, where the user clicks, field by
// field, the value the kept contact is to hold (the name's column is the contact kept); "合并"
// asks for the merge.
class FrmDuplicates : public QDialog {
    Q_OBJECT
public:
    explicit FrmDuplicates(QWidget* owner);

    // rows: the contact list's rows, ids: the contact each row stands for.
    void showGroups(const QList<QStringList>& rows, const QList<ContactId>& ids,
                    const QList<DuplicateGroup>& groups);
    // Picks the value of `field` from the record in `column` of the picked group.
    void tblRecords_CellClicked(int field, int column);

signals:
    // kept: the contact that stays; fields: what it is to hold; others: the rest of the group.
    void mergeRequested(ContactId kept, const ContactRecord& fields, const QList<ContactId>& others);

private:
    void lstGroups_CurrentRowChanged(int row);
    void cmdMerge_Click();
    void showChoices();

    QListWidget* lstGroups_;
    QTableWidget* tblRecords_;
    QLabel* lblHint_;
    QPushButton* cmdMerge_;
    QPushButton* cmdExit_;

    QList<QStringList> rows_;
    QList<ContactId> ids_;
    QList<DuplicateGroup> groups_;
    QList<int> chosen_; // per field, the column (member) whose value is kept
};

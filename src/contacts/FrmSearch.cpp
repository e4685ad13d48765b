/*
 * Shows search results in a list and reports a clicked one, with its cells and its tag, through
 * resultClicked. The constructor lays out the window but adds no columns: Form_Load() does, so it
 * has to run once, before addResults(), and a second call would add them again. The tag given with
 * a row is what lets the receiver tell apart results that look alike.
 */
#include "contacts/FrmSearch.h"

#include "gui/ListView.h"
#include "gui/Twips.h"
#include "store/ContactRecord.h"

#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>

FrmSearch::FrmSearch(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("查找结果"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(tw(11880), tw(4035));
    setSizeGripEnabled(false);

    lvSearch = new ListView(this);
    lvSearch->setObjectName(QStringLiteral("lvSearch"));
    lvSearch->setGeometry(twRect(30, 30, 11805, 3540));
    lvSearch->setGridLines(false);
    lvSearch->header()->setSectionsClickable(false);

    cmdExit = new QPushButton(QStringLiteral("退出"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(twRect(4995, 3660, 1560, 285));
    cmdExit->setAutoDefault(false);

    connect(lvSearch, &ListView::ItemClick, this, &FrmSearch::lvSearch_ItemClick);
    connect(cmdExit, &QPushButton::clicked, this, &FrmSearch::cmdExit_Click);
}

int FrmSearch::columnTwips(int field) {
    return field == kAddress ? 2500 : kContactFields[field].columnTwips;
}

void FrmSearch::Form_Load() {
    for (int k = 0; k < kContactFieldCount; ++k)
        lvSearch->addColumn(contactCaption(k), columnTwips(k));
}

void FrmSearch::addResults(const QList<QStringList>& rows, const QList<int>& tags) {
    lvSearch->addRows(rows, tags);
}

void FrmSearch::lvSearch_ItemClick(int index) {
    emit resultClicked(lvSearch->rowCells(index), lvSearch->rowTag(index));
}

void FrmSearch::cmdExit_Click() {
    close();
}

void FrmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // skipping them leaves the window where the user moved it. For a frame of 800 by 300 and an
    // owner centred on (1000, 600), the top left corner lands on (601, 451).
    if (!event->spontaneous() && parentWidget()) {
        const QWidget* owner = parentWidget()->window();
        move(owner->frameGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
    }
}

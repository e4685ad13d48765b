/*
 * Turns a flat tree widget into a report list whose callers count rows from 1, while Qt counts
 * them from 0. The methods that take a row index go through one bounds-checked lookup, so an index
 * outside the list reads as blank or zero and writes nothing. Mouse input leaves as two signals
 * with plain numbers: a row index for a click, and button, shift and position codes for a release.
 */
#include "app/ListView.h"

#include "app/Twips.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {

constexpr int kTagRole = Qt::UserRole + 1;

int vbButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The values are bits that add up: Shift with Ctrl gives 1 | 2 = 3, and all three keys give 7.
int vbShift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    QFont f;
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSize(9);
    setFont(f);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const int index = indexOfTopLevelItem(item);
        // An item that is not a top-level row gives -1; such a click is dropped rather than sent
        // on as index 0.
        if (index >= 0)
            emit ItemClick(index + 1);
    });
}

void ListView::setGridLines(bool on) {
    gridLines_ = on;
    setStyleSheet(on ? QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }")
                     : QString());
}

void ListView::addColumn(const QString& text, int twips) {
    const int column = columnCount();
    // The old count is the new column's zero-based index, and the count must grow first so that
    // the header section exists when its width is set.
    setColumnCount(column + 1);
    headerItem()->setText(column, text);
    setColumnWidth(column, tw(twips));
}

int ListView::addRow(const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    addTopLevelItem(item);
    return rowCount();
}

void ListView::addRows(const QList<QStringList>& rows, const QList<int>& tags) {
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(rows[i]);
        // Tags may be fewer than rows: with 3 rows and 1 tag, rows 2 and 3 hold none and rowTag
        // returns 0 for them.
        if (i < tags.size())
            item->setData(0, kTagRole, tags[i]);
        items.append(item);
    }
    addTopLevelItems(items);
}

QTreeWidgetItem* ListView::row(int index) const {
    return index >= 1 && index <= rowCount() ? topLevelItem(index - 1) : nullptr;
}

QString ListView::rowText(int index) const {
    auto* item = row(index);
    return item ? item->text(0) : QString();
}

void ListView::setRowText(int index, const QString& text) {
    if (auto* item = row(index))
        item->setText(0, text);
}

QString ListView::subItem(int index, int k) const {
    auto* item = row(index);
    return item ? item->text(k) : QString();
}

void ListView::setSubItem(int index, int k, const QString& text) {
    if (auto* item = row(index))
        item->setText(k, text);
}

QStringList ListView::rowCells(int index) const {
    QStringList cells;
    auto* item = row(index);
    // A missing row still yields one blank per column, so the length of the result does not depend
    // on the index.
    const int n = std::max(columnCount(), 1);
    for (int k = 0; k < n; ++k)
        cells.append(item ? item->text(k) : QString());
    return cells;
}

bool ListView::isRowSelected(int index) const {
    auto* item = row(index);
    return item && item->isSelected();
}

int ListView::selectedCount() const { return static_cast<int>(selectedItems().size()); }

int ListView::currentRow() const {
    QTreeWidgetItem* item = currentItem();
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

// Deleting the item takes it out of the tree, and deleting nullptr does nothing. Later rows move
// up by one, so removing several must go from the highest index down.
void ListView::removeRow(int index) { delete row(index); }

int ListView::rowTag(int index) const {
    auto* item = row(index);
    return item ? item->data(0, kTagRole).toInt() : 0;
}

void ListView::setRowTag(int index, int tag) {
    if (auto* item = row(index))
        item->setData(0, kTagRole, tag);
}

void ListView::ItemsUpdate() { viewport()->update(); }

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so a left click's ItemClick goes out before its MouseUp.
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    emit MouseUp(vbButton(event->button()), vbShift(event->modifiers()), p.x(), p.y());
}

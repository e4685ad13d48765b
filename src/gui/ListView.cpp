/*
 * Shows rows of text in a flat tree view whose callers count rows from 1, while its model counts
 * from 0. ListView checks each row number with valid(), subtracts 1 and hands the work to
 * ListModel, which does not check rows itself. Rows may be added pending, with only a tag; the
 * first access to their cells calls the source given with them and keeps the result. Clicks, key
 * moves and mouse releases come out as signals, with row numbers again from 1.
 */
#include "gui/ListView.h"

#include "gui/AppLook.h"
#include "gui/Twips.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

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

// The keys add up as bits: Shift with Alt gives 1 + 4 = 5.
int vbShift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// Chinese characters that reach highest and lowest in Song faces.
const QString kTallChinese = QStringLiteral("王張国量鬱");

// A row as high as the font's box, and beside that as high as the ink of its tallest Chinese
// characters, with a pixel of air above and below: Song faces draw above their ascent, where the
// grid line of the row before would cross the strokes (张三 read as 张二). The text stays centred
// on the font's box, so the air is needed on both sides.
int rowHeightFor(const QFont& font, int styledHeight) {
    const QFontMetrics metrics(font);
    // The rectangle is relative to the baseline, so ink above it has a negative top. bottom() is
    // the last pixel inside, hence the + 1 below.
    const QRect ink = metrics.tightBoundingRect(kTallChinese);
    const int overAscent = std::max(0, -ink.top() - metrics.ascent());
    const int underDescent = std::max(0, ink.bottom() + 1 - metrics.descent());
    // The larger overshoot is used on both sides to keep the text centred. With ascent 12, descent
    // 3 and ink from -14 to 3, the overshoots are 2 and 1, the air is 2 * (2 + 1) = 6 and the row
    // is 15 + 6 + 1 = 22 high.
    const int air = 2 * (std::max(overAscent, underDescent) + 1);
    return std::max(styledHeight, metrics.height() + air + 1); // + 1: the grid line
}

// Draws the cell as usual, then its right and bottom edges, so the rows show a grid.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(rowHeightFor(option.font, size.height()));
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        // Both lines lie on the last pixels inside this cell, so neighbouring cells do not paint
        // over them.
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

int ListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children; a count for a valid parent would turn the list into a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return cell(index.row(), index.column());
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return QVariant();
}

void ListModel::addColumn(const QString& text) {
    const int column = static_cast<int>(headers_.size());
    beginInsertColumns(QModelIndex(), column, column);
    headers_.append(text);
    endInsertColumns();
}

void ListModel::appendRows(const QList<QStringList>& rows, const QList<int>& tags) {
    if (rows.isEmpty())
        return;
    // The range given to beginInsertRows includes both ends: 3 rows added to 5 are 5 to 7. An
    // empty list would give an end before its start, hence the return above.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    // Rows beyond the end of the tag list get tag 0.
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows_.append(Row{rows[i], i < tags.size() ? tags[i] : 0});
    endInsertRows();
}

void ListModel::appendPendingRows(const QList<int>& tags, std::function<QStringList(int)> cellsOf) {
    if (tags.isEmpty())
        return;
    fillPendingRows(); // rows added earlier keep the cells their own source gives
    // The model holds one source for all pending rows, so it may be replaced only after the older
    // ones are filled. Whatever the function refers to must live as long as rows can still be
    // pending.
    pendingCells_ = std::move(cellsOf);
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(tags.size()) - 1);
    rows_.reserve(rows_.size() + tags.size());
    for (const int tag : tags)
        rows_.append(Row{QStringList(), tag, true});
    endInsertRows();
}

// Fills a pending row on first access, even from const callers such as data(), and clears the mark
// so that the source is not asked again. The reference points into rows_ and must not be kept
// across a change of the rows.
const QStringList& ListModel::cellsOf(int row) const {
    const Row& r = rows_[row];
    if (r.pending) {
        r.cells = pendingCells_(r.tag);
        r.pending = false;
    }
    return r.cells;
}

void ListModel::fillPendingRows() {
    for (int row = 0; row < rows_.size(); ++row)
        cellsOf(row);
}

QString ListModel::cell(int row, int column) const {
    const QStringList& cells = cellsOf(row);
    // A row may hold fewer cells than there are columns; the missing ones read as empty.
    return column >= 0 && column < cells.size() ? cells[column] : QString();
}

void ListModel::setTag(int row, int tag) {
    cellsOf(row); // the row keeps the cells of the tag it was added with
    rows_[row].tag = tag;
}

void ListModel::setCell(int row, int column, const QString& text) {
    // Filled first, since a row still pending would have the new text overwritten by its source at
    // the next read.
    cellsOf(row);
    QStringList& cells = rows_[row].cells;
    // A short row grows with empty cells: writing column 3 of a row with one cell makes four, with
    // 1 and 2 empty.
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void ListModel::removeRowAt(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

void ListModel::clearRows() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

ListView::ListView(QWidget* parent) : QTreeView(parent), model_(new ListModel(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view takes one row's height for all, so laying out a long list does not ask every row
    // for its size, which would fill the pending ones.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    setFont(AppLook::songTi());
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit ItemClick(index.row() + 1);
    });
}

void ListView::setGridLines(bool on) {
    // The view does not take ownership of a delegate, so it is made the delegate's parent.
    setItemDelegate(on ? new GridDelegate(this) : new QStyledItemDelegate(this));
}

void ListView::addColumn(const QString& text, int twips) {
    model_->addColumn(text);
    // The width can be set only once the model has announced the column, as the header has no
    // section for it before.
    setColumnWidth(model_->columnCount() - 1, tw(twips));
}

QString ListView::headerText(int column) const {
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ListView::addRow(const QString& text) {
    model_->appendRows({QStringList{text}}, {});
    // Counting from 1, the new count is also the number of the row just added.
    return rowCount();
}

void ListView::addRows(const QList<QStringList>& rows, const QList<int>& tags) {
    model_->appendRows(rows, tags);
}

void ListView::addPendingRows(const QList<int>& tags, std::function<QStringList(int)> cellsOf) {
    model_->appendPendingRows(tags, std::move(cellsOf));
}

QString ListView::rowText(int index) const {
    return valid(index) ? model_->cell(index - 1, 0) : QString();
}

void ListView::setRowText(int index, const QString& text) {
    if (valid(index))
        model_->setCell(index - 1, 0, text);
}

QString ListView::subItem(int index, int k) const {
    return valid(index) ? model_->cell(index - 1, k) : QString();
}

void ListView::setSubItem(int index, int k, const QString& text) {
    if (valid(index))
        model_->setCell(index - 1, k, text);
}

QStringList ListView::rowCells(int index) const {
    QStringList cells;
    // At least one cell is returned, even before any column exists; a row number that is not valid
    // gives empty cells.
    const int n = std::max(columnCount(), 1);
    for (int k = 0; k < n; ++k)
        cells.append(valid(index) ? model_->cell(index - 1, k) : QString());
    return cells;
}

bool ListView::isRowSelected(int index) const {
    return valid(index) && selectionModel()->isRowSelected(index - 1, QModelIndex());
}

void ListView::setRowSelected(int index, bool selected) {
    if (!valid(index))
        return;
    // Changes this row's selection only: other selected rows and the current row stay as they are,
    // and ItemClick is not sent.
    selectionModel()->select(model_->index(index - 1, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

int ListView::selectedCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int ListView::currentRow() const {
    const QModelIndex i = currentIndex();
    // 0 stands for no current row. The current row need not be selected; isRowSelected() answers
    // that.
    return i.isValid() ? i.row() + 1 : 0;
}

void ListView::removeRow(int index) {
    if (valid(index))
        model_->removeRowAt(index - 1);
}

void ListView::clearRows() {
    model_->clearRows();
}

int ListView::rowTag(int index) const {
    return valid(index) ? model_->tag(index - 1) : 0;
}

void ListView::setRowTag(int index, int tag) {
    if (valid(index))
        model_->setTag(index - 1, tag);
}

QRect ListView::rowRect(int index) const {
    // The rectangle is that of the first column's cell, in viewport coordinates.
    return valid(index) ? visualRect(model_->index(index - 1, 0)) : QRect();
}

void ListView::ItemsUpdate() {
    // Only schedules a repaint; cells already filled are not fetched again from their source.
    viewport()->update();
}

void ListView::keyPressEvent(QKeyEvent* event) {
    // A persistent index stays correct if handling the key adds or removes rows.
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    // Without a current row before, before.row() is -1, so the first move onto a row is reported
    // too. Keys that stay on the row send nothing.
    if (after.isValid() && after.row() != before.row())
        emit ItemClick(after.row() + 1);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so a left click on a row sends ItemClick before MouseUp.
    QTreeView::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    emit MouseUp(vbButton(event->button()), vbShift(event->modifiers()), p.x(), p.y());
}

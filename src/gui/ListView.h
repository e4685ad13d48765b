#pragma once

#include "gui/GuiLayer.h"

#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>

// The rows behind a ListView: a table of texts with one hidden number per row.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addColumn(const QString& text);
    // 0-based rows below.
    void appendRows(const QList<QStringList>& rows, const QList<int>& tags);
    // Appends one row per tag whose cells cellsOf(tag) gives when the row is first read, so that
    // a list of thousands of rows is filled without building the rows nobody looks at.
    void appendPendingRows(const QList<int>& tags, std::function<QStringList(int)> cellsOf);
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    int tag(int row) const { return rows_[row].tag; }
    void setTag(int row, int tag);
    void removeRowAt(int row);
    void clearRows();

private:
    struct Row {
        mutable QStringList cells;
        int tag = 0;
        mutable bool pending = false; // cells not yet asked of pendingCells_
    };
    const QStringList& cellsOf(int row) const;
    void fillPendingRows();

    QStringList headers_;
    QList<Row> rows_;
    std::function<QStringList(int)> pendingCells_;
};

// The report-style list used for the contact list and the search results. Rows are addressed
// by 1-based index in display order, as the rest of the program expects. The rows live in a
// plain table model, so a book of thousands of contacts fills in one step.
class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    void setGridLines(bool on);
    void addColumn(const QString& text, int twips);
    int columnCount() const { return model_->columnCount(); }
    QString headerText(int column) const;

    // Appends a row and returns its index.
    int addRow(const QString& text);
    // Appends many rows at once (row text then sub-items).
    void addRows(const QList<QStringList>& rows, const QList<int>& tags = {});
    // Appends one row per tag, its cells (row text then sub-items) asked of cellsOf(tag) only when
    // the row is drawn or read.
    void addPendingRows(const QList<int>& tags, std::function<QStringList(int)> cellsOf);
    int rowCount() const { return model_->rowCount(); }

    QString rowText(int index) const;
    void setRowText(int index, const QString& text);
    QString subItem(int index, int k) const;
    void setSubItem(int index, int k, const QString& text);
    // All cells of a row: the row text, then sub-items 1 to columnCount()-1.
    QStringList rowCells(int index) const;
    bool isRowSelected(int index) const;
    void setRowSelected(int index, bool selected);
    int selectedCount() const;
    // The row last clicked (0 when there is none).
    int currentRow() const;
    void removeRow(int index);
    // Removes every row at once.
    void clearRows();
    // A number kept with the row and never shown (the contact table row it stands for).
    int rowTag(int index) const;
    void setRowTag(int index, int tag);
    // Where row `index` is drawn, in viewport coordinates.
    QRect rowRect(int index) const;

    // Refreshes the view after rows were added.
    void ItemsUpdate();

signals:
    // A click on a row, or the keyboard moving the current row (arrows, Home, End, the page
    // keys, typing a row's first letters): the row that is shown is always the current one.
    void ItemClick(int index);
    // Button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt; x and y in pixels.
    void MouseUp(int button, int shift, int x, int y);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool valid(int index) const { return index >= 1 && index <= rowCount(); }
    ListModel* model_;
};

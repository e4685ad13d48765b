#pragma once

#include <QTreeWidget>

// The report-style list used for the contact list and the search results. Rows are addressed
// by 1-based index in display order, as the rest of the program expects.
class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    void setGridLines(bool on);
    void addColumn(const QString& text, int twips);

    // Appends a row and returns its index.
    int addRow(const QString& text);
    // Appends many rows at once (row text then sub-items); much faster than one by one.
    void addRows(const QList<QStringList>& rows, const QList<int>& tags = {});
    int rowCount() const { return topLevelItemCount(); }

    QString rowText(int index) const;
    void setRowText(int index, const QString& text);
    QString subItem(int index, int k) const;
    void setSubItem(int index, int k, const QString& text);
    // All twelve cells of a row: the row text, then sub-items 1 to columnCount()-1.
    QStringList rowCells(int index) const;
    bool isRowSelected(int index) const;
    int selectedCount() const;
    // The row last clicked (0 when there is none).
    int currentRow() const;
    void removeRow(int index);
    // A number kept with the row and never shown (the contact table row it stands for).
    int rowTag(int index) const;
    void setRowTag(int index, int tag);

    // Refreshes the view after rows were added.
    void ItemsUpdate();

signals:
    void ItemClick(int index);
    // Button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt; x and y in pixels.
    void MouseUp(int button, int shift, int x, int y);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* row(int index) const;
    bool gridLines_ = false;
};

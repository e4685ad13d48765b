#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class ListView;
class QPushButton;

// The search results window: modal to the main window, filled once per search and unloaded
// when it closes. Clicking a result puts it into the record panel; the window stays open.
class FrmSearch : public QDialog {
    Q_OBJECT
public:
    explicit FrmSearch(QWidget* owner);

    // Builds the twelve result columns.
    void Form_Load();
    // Adds the result rows in order; tags are the table rows they stand for.
    void addResults(const QList<QStringList>& rows, const QList<int>& tags);

    void lvSearch_ItemClick(int index);
    void cmdExit_Click();

    ListView* lvSearch = nullptr;
    QPushButton* cmdExit = nullptr;

    // Result column widths in twips; the address is wider than in the contact list.
    static int columnTwips(int field);

signals:
    // A result was clicked: its twelve cells and the table row it stands for.
    void resultClicked(const QStringList& cells, int tableRow);

protected:
    void showEvent(QShowEvent* event) override;
};

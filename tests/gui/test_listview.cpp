#include "gui/ListView.h"

#include <QApplication>
#include <QtTest>

// Rows added as pending are built from their tag only when read, and keep what they were built
// from whatever happens to the list afterwards.
class TestListView : public QObject {
    Q_OBJECT
private slots:
    void pendingRowsAreBuiltWhenRead();
};

void TestListView::pendingRowsAreBuiltWhenRead() {
    ListView list;
    list.addColumn(u"姓名"_qs, 1000);
    list.addColumn(u"公司"_qs, 1500);
    QList<int> asked;
    const auto cells = [&asked](int tag) {
        asked.append(tag);
        return QStringList{u"名%1"_qs.arg(tag), u"公司%1"_qs.arg(tag)};
    };
    list.addPendingRows({10, 20, 30, 40}, cells);
    QCOMPARE(list.rowCount(), 4);
    QVERIFY(asked.isEmpty());

    QCOMPARE(list.subItem(2, 1), u"公司20"_qs);
    QCOMPARE(asked, QList<int>{20});
    // A changed cell keeps the row's other cells; a new tag does not rebuild the row.
    list.setSubItem(3, 1, u"新公司"_qs);
    QCOMPARE(list.rowCells(3), (QStringList{u"名30"_qs, u"新公司"_qs}));
    list.setRowTag(4, 99);
    QCOMPARE(list.rowTag(4), 99);
    QCOMPARE(list.rowText(4), u"名40"_qs);
    list.removeRow(1);
    QCOMPARE(list.rowText(1), u"名20"_qs);

    // Rows of a later source do not change the rows of the first.
    list.addRow(u"手工"_qs);
    list.addPendingRows({7}, [](int tag) { return QStringList{u"后%1"_qs.arg(tag), QString()}; });
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(list.rowText(4), u"手工"_qs);
    QCOMPARE(list.rowText(5), u"后7"_qs);
    QCOMPARE(asked, (QList<int>{20, 30, 40}));
}

QTEST_MAIN(TestListView)
#include "test_listview.moc"

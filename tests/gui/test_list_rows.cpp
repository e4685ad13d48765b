// The contact list's rows hold the whole ink of Chinese text in the Song face, with the grid lines
// kept, at the scale factor the test runs with (CTest runs it at 1, 1.25 and 2).
#include "gui/AppLook.h"
#include "gui/ListView.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

namespace {

constexpr int kDark = 100; // grey level below which a pixel is ink, not the grid's grey

// The first and last pixel rows holding ink inside the rectangle, or {-1, -1}.
std::pair<int, int> inkRows(const QImage& image, const QRect& area) {
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < kDark) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The ink height of the text drawn freely, in device pixels.
int freeInkHeight(const QString& text, const QFont& font, qreal ratio) {
    QImage canvas(QSize(600, 200) * ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(20, 100), text);
    }
    const auto [first, last] = inkRows(canvas, canvas.rect());
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class TestListRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppLook::apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }
    void rowsHoldTheWholeInk();
};

void TestListRows::rowsHoldTheWholeInk() {
    const QStringList names{QStringLiteral("王国量"), QStringLiteral("张三"), QStringLiteral("鬱藍"),
                            QStringLiteral("王二"), QStringLiteral("三王")};
    ListView view;
    view.setGridLines(true);
    view.addColumn(QStringLiteral("姓名"), 2400);
    for (const QString& name : names)
        view.addRow(name);
    view.resize(260, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    for (int i = 1; i <= names.size(); ++i) {
        const QString& name = names.at(i - 1);
        const QRect row = view.rowRect(i);
        // In device pixels: the row without its grid line (the bottom pixel row), and without the
        // cell's right edge.
        const QRect inside(QPoint(qCeil(row.left() * ratio), qCeil(row.top() * ratio)),
                           QPoint(qFloor((row.right() - 2) * ratio), qFloor(row.bottom() * ratio) - 1));
        const auto [first, last] = inkRows(shot, inside);
        QVERIFY2(first >= 0, qPrintable(name));
        const int expected = freeInkHeight(name, view.font(), ratio);
        QVERIFY2(last - first + 1 >= expected - 1, // a pixel for where antialiasing falls
                 qPrintable(QStringLiteral("%1 at scale %2: %3 of %4 pixel rows of ink in a row of %5")
                                .arg(name)
                                .arg(ratio)
                                .arg(last - first + 1)
                                .arg(expected)
                                .arg(row.height() * ratio)));
        // Air between the ink and the grid lines above and below.
        QVERIFY2(first > inside.top() && last < inside.bottom(), qPrintable(name));
    }
}

QTEST_MAIN(TestListRows)
#include "test_list_rows.moc"

// The main window on a screen too small for it: at scale factor 2 the offscreen screen of
// 800 x 600 pixels holds 400 x 300 of the program's pixels.
#include "gui/AppLook.h"
#include "app/FrmMain.h"
#include "support/MainWindowControls.h"
#include "gui/ListView.h"
#include "support/ScriptedDialogs.h"
#include "support/TestData.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

class TestWindowFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestData::resetUserHomes();
        AppLook::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void mainWindowScrollsInsideTheScreen();
    void dialogsStayInsideTheScreen();
};

void TestWindowFit::mainWindowScrollsInsideTheScreen() {
    ScriptedDialogs dialogs;
    QTemporaryDir tmp;
    FrmMain w(DataDir(tmp.filePath(u"Data"_qs)));
    QVERIFY(w.Form_Load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect available = w.screen()->availableGeometry();
    QVERIFY2(available.width() < 794, "the screen must be too small for the window");
    // Title and menu bar on screen, the whole window inside it.
    QVERIFY(available.contains(w.frameGeometry()));
    QVERIFY(available.contains(w.menuBar()->mapToGlobal(QPoint(0, 0))));
    QCOMPARE(w.frameGeometry().topLeft(), available.topLeft());
    // The client area keeps its size and scrolls to its far corner.
    auto* scroll = qobject_cast<QScrollArea*>(w.centralWidget());
    QVERIFY(scroll);
    QCOMPARE(scroll->widget()->size(), QSize(794, 556));
    QVERIFY(scroll->horizontalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    scroll->ensureWidgetVisible(controls(w).lstStatus);
    const QRect status(controls(w).lstStatus->mapTo(scroll->viewport(), QPoint(0, 0)), controls(w).lstStatus->size());
    QVERIFY(scroll->viewport()->rect().intersects(status));
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QPoint corner = scroll->widget()->mapTo(scroll->viewport(), QPoint(794, 556));
    QCOMPARE(corner, QPoint(scroll->viewport()->width(), scroll->viewport()->height()));
    w.close();
}

void TestWindowFit::dialogsStayInsideTheScreen() {
    QWidget owner;
    owner.setGeometry(250, 200, 140, 90);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QDialog dialog(&owner);
    dialog.resize(200, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
    // A window placed off screen by the program comes back inside when shown.
    QWidget lost;
    lost.setGeometry(-500, -300, 120, 80);
    lost.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lost));
    QVERIFY(lost.screen()->availableGeometry().contains(lost.frameGeometry()));
}

int main(int argc, char* argv[]) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_fit.moc"

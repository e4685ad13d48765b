// A signal ends the program through its ordinary shutdown, from the main event loop, whatever
// modal window is open at that moment.
#include "gui/SignalShutdown.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>

class TestSignalShutdown : public QObject {
    Q_OBJECT
private slots:
    void signalClosesModalWindowsThenShutsDownOnce_data();
    void signalClosesModalWindowsThenShutsDownOnce();
};

void TestSignalShutdown::signalClosesModalWindowsThenShutsDownOnce_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("boxes"); // modal windows opened one after the other by the same handler
    QTest::addColumn<bool>("nested");
    QTest::newRow("SIGTERM, nothing open") << int(SIGTERM) << 0 << false;
    QTest::newRow("SIGTERM, a message box") << int(SIGTERM) << 1 << false;
    QTest::newRow("SIGHUP, a box and then another") << int(SIGHUP) << 2 << false;
    QTest::newRow("SIGINT, an input box over a message box") << int(SIGINT) << 1 << true;
}

void TestSignalShutdown::signalClosesModalWindowsThenShutsDownOnce() {
    QFETCH(int, signal);
    QFETCH(int, boxes);
    QFETCH(bool, nested);
    QEventLoop mainLoop;
    QStringList events;
    int shutdowns = 0;
    SignalShutdown shutdown([&] {
        ++shutdowns;
        events << QStringLiteral("shutdown at level %1").arg(QThread::currentThread()->loopLevel());
        mainLoop.quit();
    });
    QVERIFY(shutdown.installed());

    // A handler of the main loop opens its boxes; the signal arrives while the first is open.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(10, [signal] {
            ::raise(signal);
            ::raise(signal);
        });
        for (int i = 0; i < boxes; ++i) {
            QMessageBox box(QMessageBox::Information, u"Velmora"_qs, u"box"_qs, QMessageBox::Ok);
            if (nested)
                QTimer::singleShot(0, [&events] {
                    bool ok = true;
                    QInputDialog::getText(nullptr, u"Velmora"_qs, u"input"_qs, QLineEdit::Normal, QString(),
                                          &ok);
                    events << QStringLiteral("input returned %1").arg(ok);
                });
            box.exec();
            events << QStringLiteral("box %1 returned").arg(i + 1);
        }
        events << u"handler returned"_qs;
    });
    QTimer::singleShot(20000, &mainLoop, [&] { mainLoop.exit(1); }); // a safety net, never expected
    QCOMPARE(mainLoop.exec(), 0);

    QStringList expected;
    if (nested)
        expected << u"input returned 0"_qs;
    for (int i = 0; i < boxes; ++i)
        expected << QStringLiteral("box %1 returned").arg(i + 1);
    expected << u"handler returned"_qs << u"shutdown at level 1"_qs;
    QCOMPARE(events, expected);
    QCOMPARE(shutdowns, 1);
    QVERIFY(shutdown.requested());
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestSignalShutdown)
#include "test_signal_shutdown.moc"

/*
 * Feeds byte strings, as they might have arrived so far, to HandOverMessage::classify and compares
 * the verdict: wait for more, the request, or something else.
 */
#include "desktop/HandOverMessage.h"

#include <QtTest>

using HandOverMessage::Verdict;

class TestHandOverMessage : public QObject {
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
};

void TestHandOverMessage::classify_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("nothing yet") << QByteArray() << Verdict::Incomplete;
    QTest::newRow("part of the request") << QByteArray("velmora act") << Verdict::Incomplete;
    QTest::newRow("the request") << QByteArray("velmora activate\n") << Verdict::Request;
    QTest::newRow("the request and more") << QByteArray("velmora activate\nxyz") << Verdict::Request;
    QTest::newRow("request with CR LF") << QByteArray("velmora activate\r\n") << Verdict::Foreign;
    QTest::newRow("other line") << QByteArray("GET / HTTP/1.0\n") << Verdict::Foreign;
    // The request is 17 bytes long with its line feed. Eighteen bytes without one can no longer
    // turn into it, so the verdict must not be Incomplete, or a reader would wait on.
    QTest::newRow("longer than the request, no line end") << QByteArray(18, 'v') << Verdict::Foreign;
    QTest::newRow("request after a first line") << QByteArray("x\nvelmora activate\n") << Verdict::Foreign;
    QTest::newRow("request after 300 bytes") << QByteArray(300, ' ') + "\nvelmora activate\n"
                                             << Verdict::Foreign;
}

void TestHandOverMessage::classify() {
    QFETCH(QByteArray, received);
    QFETCH(Verdict, verdict);
    // Compared as int, so a failure prints both verdicts as numbers.
    QCOMPARE(static_cast<int>(HandOverMessage::classify(received)), static_cast<int>(verdict));
}

QTEST_GUILESS_MAIN(TestHandOverMessage)
#include "test_handovermessage.moc"

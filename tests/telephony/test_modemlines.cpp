/*
 * Pushes byte streams through a ModemLineAssembler one character at a time and compares the lines
 * it returns with a table of expected ones. Each row gets a fresh assembler, which is then cleared
 * and fed one short line, so the same input also shows that nothing of it is left behind.
 */
#include "telephony/ModemLineAssembler.h"
#include "telephony/ModemProtocol.h"

#include <QtTest>

class TestModemLines : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
};

void TestModemLines::lines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("lines");
    const QByteArray longest(ModemProtocol::kMaxLineLength, 'A');
    QTest::newRow("CR LF, empty lines dropped")
        << QByteArray("\r\nRING\r\n\r\nNMBR = 5551234\r\n") << QList<QByteArray>{"RING", "NMBR = 5551234"};
    QTest::newRow("lone CR and lone LF")
        << QByteArray("OK\rRING\nBUSY\n") << QList<QByteArray>{"OK", "RING", "BUSY"};
    // Without a CR or LF after it, "NMBR = 55" must not come out of push().
    QTest::newRow("unfinished line held back")
        << QByteArray("RING\r\nNMBR = 55") << QList<QByteArray>{"RING"};
    QTest::newRow("longest line passes") << longest + "\r\nOK\r\n" << QList<QByteArray>{longest, "OK"};
    // The B makes the line one byte longer than allowed; the 5000 bytes after it still belong to
    // that line, so they must not surface as a line of their own.
    QTest::newRow("flood dropped up to its end")
        << QByteArray("RING\r\n") + longest + "B" + QByteArray(5000, 'C') + "\r\nOK\r\n"
        << QList<QByteArray>{"RING", "OK"};
    QTest::newRow("flood at the start") << longest + longest + "\nRING\n" << QList<QByteArray>{"RING"};
}

void TestModemLines::lines() {
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, lines);
    ModemLineAssembler assembler(ModemProtocol::kMaxLineLength);
    QList<QByteArray> got;
    for (char c : input)
        if (const auto line = assembler.push(c))
            got.append(*line);
    QCOMPARE(got, lines);

    // After clear() a half-received line is gone, a flood too.
    assembler.clear();
    QList<QByteArray> after;
    for (char c : QByteArray("OK\r\n"))
        if (const auto line = assembler.push(c))
            after.append(*line);
    QCOMPARE(after, QList<QByteArray>{"OK"});
}

QTEST_GUILESS_MAIN(TestModemLines)
#include "test_modemlines.moc"

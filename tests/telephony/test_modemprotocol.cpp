/*
 * Checks the functions that turn a modem's text into telephony values and back: caller-ID fields
 * and hex messages, result codes, device classes, dial strings and the forms written to a log.
 * Nearly all tests are table-driven, with a data method that fills the rows and a method of the
 * same name that runs once per row. Two helpers build well-formed caller-ID messages, so a row
 * that should be refused can break one thing at a time. No device or event loop is involved.
 */
#include "telephony/ModemProtocol.h"
#include "telephony/Tapi.h"

#include <QtTest>

using namespace ModemProtocol;
using namespace Tapi;

namespace {

// A caller-ID message in hex with its checksum appended.
QByteArray message(quint8 type, const QByteArray& payload) {
    QByteArray msg;
    msg.append(static_cast<char>(type));
    msg.append(static_cast<char>(payload.size()));
    msg.append(payload);
    quint8 sum = 0;
    for (char c : msg)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // The last byte brings the sum of all bytes to zero modulo 256. For type 0x04 and payload
    // "03211405P" the bytes add up to 0x1ED, of which 0xED is kept, and 0x100 - 0xED gives 0x13. A
    // sum of 0 gives 0x100, which the cast turns into 0.
    msg.append(static_cast<char>(static_cast<quint8>(0x100 - sum)));
    return msg.toHex().toUpper();
}

// One parameter of a multiple-data message: type, length, value. The length is a single byte, so a
// value must stay below 256 bytes.
QByteArray param(quint8 type, const QByteArray& value) {
    return QByteArray(1, static_cast<char>(type)) + QByteArray(1, static_cast<char>(value.size())) + value;
}

} // namespace

class TestModemProtocol : public QObject {
    Q_OBJECT
private slots:
    void callerIdLines_data();
    void callerIdLines();
    void rawMessages_data();
    void rawMessages();
    void resultCodes_data();
    void resultCodes();
    void cleaning_data();
    void cleaning();
    void classes_data();
    void classes();
    void dialStrings_data();
    void dialStrings();
    void maskedCommands();
    void resultsInHex();
};

void TestModemProtocol::callerIdLines_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("numberKnown");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    using L = QList<QByteArray>;
    // The same fields come with and without blanks around the equals sign in these first two rows,
    // and both spellings have to give the same kind of result. DATE and TIME add nothing to the
    // expected flags.
    QTest::newRow("blanks around =") << L{"DATE = 0321", "TIME = 1405", "NMBR = 13800138000",
                                          "NAME = ZHANG SAN"}
                                     << true << (LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME)
                                     << u"13800138000"_qs << u"ZHANG SAN"_qs;
    QTest::newRow("no blanks") << L{"DATE=0321", "TIME=1405", "NMBR=01062345678"} << true
                               << LINECALLPARTYID_ADDRESS << u"01062345678"_qs << QString();
    QTest::newRow("name before number")
        << L{"NAME = LI", "NMBR = 5551234"} << true << (LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME)
        << u"5551234"_qs << u"LI"_qs;
    QTest::newRow("private") << L{"DATE = 0321", "NMBR = P"} << true << LINECALLPARTYID_BLOCKED << QString()
                             << QString();
    QTest::newRow("out of area") << L{"NMBR = O"} << true << LINECALLPARTYID_OUTOFAREA << QString()
                                 << QString();
    QTest::newRow("dialable number") << L{"DDN_NMBR = 2125551234"} << true << LINECALLPARTYID_ADDRESS
                                     << u"2125551234"_qs << QString();
    QTest::newRow("first number wins")
        << L{"NMBR = 111", "NMBR = 222"} << true << LINECALLPARTYID_ADDRESS << u"111"_qs << QString();
    // A name alone leaves the number open, so numberKnown() stays false and result() reports the
    // number as unavailable beside the name.
    QTest::newRow("name only") << L{"NAME = WANG"} << false
                               << (LINECALLPARTYID_NAME | LINECALLPARTYID_UNAVAIL) << QString() << u"WANG"_qs;
    QTest::newRow("raw message line") << L{"MESG = " + message(0x04, "03211405"
                                                                     "6175551234")}
                                      << true << LINECALLPARTYID_ADDRESS << u"6175551234"_qs << QString();
    // The length of 23 is given because the text holds a NUL, where a plain C string would end.
    // The literal is split after \x00 since the digits of "8000" would otherwise be read as part
    // of the escape. ESC and NUL vanish, while the printable "[2J" between them stays in the
    // number.
    QTest::newRow("control characters in number")
        << L{QByteArray("NMBR = 138\x1b[2J0013\x00"
                        "8000",
                        23)}
        << true << LINECALLPARTYID_ADDRESS << u"138[2J00138000"_qs << QString();
}

void TestModemProtocol::callerIdLines() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, numberKnown);
    QFETCH(quint32, flags);
    QFETCH(QString, number);
    QFETCH(QString, name);
    CallerIdAssembler assembler;
    for (const QByteArray& line : lines) {
        // DATE and TIME lines must be recognised as fields too, or the row fails here before
        // anything is compared.
        const auto field = callerIdField(line);
        QVERIFY2(field, line.constData());
        assembler.add(*field);
    }
    // "Known" covers a number that was withheld or is out of area: the rows with P and O expect
    // true, as the modem has then said all it will say about the number.
    QCOMPARE(assembler.numberKnown(), numberKnown);
    const CallerId id = assembler.result();
    QCOMPARE(id.flags, flags);
    QCOMPARE(id.number, number);
    QCOMPARE(id.name, name);
}

void TestModemProtocol::rawMessages_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("sdmf") << message(0x04, "03211405"
                                           "13800138000")
                          << true << LINECALLPARTYID_ADDRESS << u"13800138000"_qs << QString();
    QTest::newRow("sdmf private") << message(0x04, "03211405P") << true << LINECALLPARTYID_BLOCKED
                                  << QString() << QString();
    QTest::newRow("mdmf number and name")
        << message(0x80, param(0x01, "03211405") + param(0x02, "01062345678") + param(0x07, "ZHANG")) << true
        << (LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME) << u"01062345678"_qs << u"ZHANG"_qs;
    // Types 0x04 and 0x08 stand in for the number (0x02) and the name (0x07) and carry a letter
    // with the reason for their absence, here P for private.
    QTest::newRow("mdmf number withheld")
        << message(0x80, param(0x01, "03211405") + param(0x04, "P") + param(0x08, "P")) << true
        << LINECALLPARTYID_BLOCKED << QString() << QString();
    QTest::newRow("mdmf out of area")
        << message(0x80, param(0x04, "O")) << true << LINECALLPARTYID_OUTOFAREA << QString() << QString();
    QByteArray spaced;
    const QByteArray lower = message(0x04, "03211405"
                                           "5551234")
                                 .toLower();
    // Puts a blank after each pair of hex digits, the last one included, so a trailing blank has
    // to be accepted as well.
    for (qsizetype i = 0; i < lower.size(); i += 2)
        spaced += lower.mid(i, 2) + ' ';
    QTest::newRow("lower case with blanks")
        << spaced << true << LINECALLPARTYID_ADDRESS << u"5551234"_qs << QString();
    QByteArray corrupted = message(0x04, "03211405"
                                         "13800138000");
    // Index 20 is the first hex digit of byte 10, the first byte of the number after type, length
    // and eight bytes of date. It is the 3 of 0x31 and becomes 1, so the bytes no longer add up to
    // zero. Choosing between two digits makes sure the text really changes.
    corrupted[20] = corrupted[20] == '1' ? '2' : '1';
    QTest::newRow("checksum wrong") << corrupted << false << 0u << QString() << QString();
    QByteArray truncated = message(0x04, "03211405"
                                         "13800138000");
    // Four hex digits are two bytes: the checksum and the last digit of the number. The length
    // byte still announces 19 bytes of payload.
    truncated.chop(4);
    QTest::newRow("truncated") << truncated << false << 0u << QString() << QString();
    // The parameter claims 0x20, that is 32 bytes, but three follow. message() adds a correct
    // length and checksum around it, so the parameter's own length is what must be caught. The
    // literal is split so that "123" isn't taken into the \x20 escape.
    QTest::newRow("mdmf parameter longer than message") << message(0x80, QByteArray("\x02\x20"
                                                                                    "123",
                                                                                    5))
                                                        << false << 0u << QString() << QString();
    // Length and checksum are right here as well, which leaves the type byte as the reason for
    // refusal.
    QTest::newRow("unknown type") << message(0x55, "0321140512345") << false << 0u << QString() << QString();
    QTest::newRow("not hex") << QByteArray("04ZZ") << false << 0u << QString() << QString();
}

void TestModemProtocol::rawMessages() {
    QFETCH(QByteArray, hex);
    QFETCH(bool, valid);
    QFETCH(quint32, flags);
    QFETCH(QString, number);
    QFETCH(QString, name);
    const auto id = decodeCallerIdMessage(hex);
    QCOMPARE(id.has_value(), valid);
    // Rows marked invalid end here; their remaining columns are fillers.
    if (!id)
        return;
    QCOMPARE(id->flags, flags);
    QCOMPARE(id->number, number);
    QCOMPARE(id->name, name);
}

void TestModemProtocol::resultCodes_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("ring");
    QTest::newRow("ok") << QByteArray("OK") << int(Result::Ok) << false;
    QTest::newRow("busy") << QByteArray("BUSY") << int(Result::Busy) << false;
    QTest::newRow("no carrier") << QByteArray("NO CARRIER") << int(Result::NoCarrier) << false;
    QTest::newRow("no dialtone") << QByteArray("NO DIALTONE") << int(Result::NoDialtone) << false;
    QTest::newRow("no dial tone") << QByteArray("NO DIAL TONE") << int(Result::NoDialtone) << false;
    QTest::newRow("no answer") << QByteArray("NO ANSWER") << int(Result::NoAnswer) << false;
    QTest::newRow("error") << QByteArray("ERROR") << int(Result::Error) << false;
    QTest::newRow("connect") << QByteArray("CONNECT 33600") << int(Result::Connect) << false;
    // A ring is no result of a command, so resultCode() gives None for it and isRing() alone
    // reports it, also with a suffix as in "RING A".
    QTest::newRow("ring") << QByteArray("RING") << int(Result::None) << true;
    QTest::newRow("distinctive ring") << QByteArray("RING A") << int(Result::None) << true;
    QTest::newRow("info line") << QByteArray("0,1,8") << int(Result::None) << false;
    // A result code has to be the line's own text; finding OK somewhere inside other words must
    // not end a command.
    QTest::newRow("ok inside text") << QByteArray("LOOKS OK") << int(Result::None) << false;
}

void TestModemProtocol::resultCodes() {
    QFETCH(QByteArray, line);
    QFETCH(int, result);
    QFETCH(bool, ring);
    QCOMPARE(int(resultCode(line)), result);
    QCOMPARE(isRing(line), ring);
}

void TestModemProtocol::cleaning_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << u"13800138000"_qs << u"13800138000"_qs;
    QTest::newRow("cr lf") << u"123\r\nL-999 1:00:00"_qs << u"123L-999 1:00:00"_qs;
    // An octal escape takes at most three digits, so \000 is the NUL and the 3 after it is a
    // character of its own. That makes nine units, and the count has to be passed because of the
    // NUL.
    QTest::newRow("nul and esc") << QString::fromUtf16(u"12\0003\x1b[31m", 9) << u"123[31m"_qs;
    // U+202E would turn round the display order of the digits after it. It is removed, and the
    // digits keep the order in which they were sent.
    QTest::newRow("bidi override") << u"123\u202E456"_qs << u"123456"_qs;
    QTest::newRow("line separator") << u"12\u20283"_qs << u"123"_qs;
    QTest::newRow("tab") << u"1\t2"_qs << u"12"_qs;
    QTest::newRow("chinese kept") << u"张三"_qs << u"张三"_qs;
    QTest::newRow("cut to 32") << QString(100, u'9') << QString(kMaxCallerText, u'9');
}

void TestModemProtocol::cleaning() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(cleanCallerText(in), out);
}

void TestModemProtocol::classes_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<quint32>("modes");
    const quint32 voice = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE;
    // Class 8 brings the two voice modes, classes 1 and 2 bring fax. The data mode is expected in
    // all rows, even in the last one, where the modem gave no answer.
    QTest::newRow("voice and fax") << QStringList{u"0,1,1.0,2,2.0,8"_qs}
                                   << (voice | LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_G3FAX);
    QTest::newRow("voice, data") << QStringList{u"0,8"_qs} << (voice | LINEMEDIAMODE_DATAMODEM);
    QTest::newRow("data and fax only")
        << QStringList{u"0,1,2"_qs} << (LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_G3FAX);
    // The brackets and the range have to be expanded: "(0-2,8)" stands for classes 0, 1, 2 and 8
    // and gives the same modes as the first row.
    QTest::newRow("ranges") << QStringList{u"(0-2,8)"_qs}
                            << (voice | LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_G3FAX);
    // Classes must be compared as whole numbers, since a search for the character 8 would find it
    // in 80.
    QTest::newRow("class 80 is not voice") << QStringList{u"0,80"_qs} << LINEMEDIAMODE_DATAMODEM;
    QTest::newRow("nothing") << QStringList{} << LINEMEDIAMODE_DATAMODEM;
}

void TestModemProtocol::classes() {
    QFETCH(QStringList, answers);
    QFETCH(quint32, modes);
    QCOMPARE(mediaModesFromClasses(answers), modes);
}

void TestModemProtocol::dialStrings_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("dialled");
    QTest::newRow("prefix and number")
        << QByteArray("621240105551234") << true << QByteArray("621240105551234");
    QTest::newRow("calling card with pauses")
        << QByteArray("17909,123456,888,0105551234") << true << QByteArray("17909,123456,888,0105551234");
    QTest::newRow("blanks dropped") << QByteArray("010 5551234") << true << QByteArray("0105551234");
    QTest::newRow("star hash") << QByteArray("*70,#5") << true << QByteArray("*70,#5");
    // Refused rather than stripped: a semicolon ends the dial command and what follows would run
    // as another one. A carriage return, in the next row, would likewise send the line early.
    QTest::newRow("second command") << QByteArray("123;ATZ") << false << QByteArray();
    QTest::newRow("carriage return") << QByteArray("123\rATH1") << false << QByteArray();
    QTest::newRow("decimal point") << QByteArray("123.5") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("too long") << QByteArray(61, '1') << false << QByteArray();
}

void TestModemProtocol::dialStrings() {
    QFETCH(QByteArray, address);
    QFETCH(bool, valid);
    QFETCH(QByteArray, dialled);
    const auto out = dialableAddress(address);
    QCOMPARE(out.has_value(), valid);
    // A refused address has no text to compare, so the empty third column of those rows is not
    // looked at.
    if (out)
        QCOMPARE(*out, dialled);
}

void TestModemProtocol::maskedCommands() {
    // Everything after the D is replaced, the T for tone dialling too, while "ATD" or "atd" keeps
    // its letter case. Commands that don't dial pass unchanged.
    QCOMPARE(maskedCommand("ATDT62124,9999,0105551234;"), QByteArray("ATD<number hidden>"));
    QCOMPARE(maskedCommand("atdt555;"), QByteArray("atd<number hidden>"));
    QCOMPARE(maskedCommand("AT+VCID=1"), QByteArray("AT+VCID=1"));
}

void TestModemProtocol::resultsInHex() {
    // The error codes are negative 32-bit numbers; the text shows the same bits as eight
    // upper-case hex digits without a sign.
    QCOMPARE(resultHex(LINEERR_OPERATIONFAILED), u"80000048"_qs);
    QCOMPARE(resultHex(LINEERR_INVALMEDIAMODE), u"8000002F"_qs);
}

// Plain functions are called here, so no application object is created.
QTEST_APPLESS_MAIN(TestModemProtocol)
#include "test_modemprotocol.moc"

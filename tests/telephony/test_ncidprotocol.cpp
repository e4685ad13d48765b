/*
 * Checks the reading of Network Caller ID text and the provider that joins several telephony
 * sources into one. LineReader cuts raw bytes into lines, parseLine() turns a line into a Message
 * with its kind, line label, ring count and caller ID, while parseServerAddress() and
 * nextRetryDelay() are checked as plain functions. The tables hold inputs beside expected results,
 * and the slot of the same name compares them. The combined provider is driven both ways through
 * two fakes: requests go down to them, and their events come back up to one sink.
 */
#include "TelephonyTestSupport.h"

#include "telephony/CombinedProvider.h"
#include "telephony/NcidProtocol.h"
#include "telephony/Tapi.h"

#include <QtTest>

using namespace NcidProtocol;
using namespace Tapi;
using Kind = Message::Kind;

// Makes Kind known to Qt's meta type system, so that it can be a column of lineTypes_data() and be
// fetched in lineTypes().
Q_DECLARE_METATYPE(Message::Kind)

// The lines of a Network Caller ID server, read without a network.
class TestNcidProtocol : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs slots by name: a slot ending in _data fills the table, and its partner then
    // runs once for each row. Renaming one without the other leaves the partner with no rows to
    // fetch.
    void lineTypes_data();
    void lineTypes();
    void callerIds_data();
    void callerIds();
    void lineReader_data();
    void lineReader();
    void serverAddresses_data();
    void serverAddresses();
    void retryDelays();
    void combinedDevices();
};

// The ring column holds the count as sent, also where a count of zero or below makes the line a
// CallEnded. For ignored lines the label and a ring of 0 are placeholders that lineTypes() does
// not compare.
void TestNcidProtocol::lineTypes_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("lineLabel");
    QTest::addColumn<int>("ring");

    QTest::newRow("greeting") << QByteArray("200 Server: ncidd (NCID) 1.13") << Kind::Greeting << QString()
                              << 0;
    QTest::newRow("api version") << QByteArray("210 API 1.11 Feature Set 1 2 3 4") << Kind::Ignored
                                 << QString() << 0;
    QTest::newRow("end of log") << QByteArray("250 End of call log") << Kind::Ignored << QString() << 0;
    QTest::newRow("end of start-up") << QByteArray("300 End of connection startup") << Kind::Ignored
                                     << QString() << 0;
    // The leading code must be compared as a whole: a test for the prefix "200" alone would take
    // this line for the greeting.
    QTest::newRow("2000 is not a greeting") << QByteArray("2000 things") << Kind::Ignored << QString() << 0;
    QTest::newRow("call")
        << QByteArray("CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG*")
        << Kind::Call << u"POTS"_qs << 0;
    QTest::newRow("call without blank")
        << QByteArray("CID:*NMBR*01065881234*") << Kind::Call << QString() << 0;
    // A dash in the LINE field stands for no label, so the expected label is empty and not "-".
    QTest::newRow("line dash") << QByteArray("CID: *LINE*-*NMBR*1*") << Kind::Call << QString() << 0;
    QTest::newRow("ring") << QByteArray("CIDINFO: *LINE*1*RING*4*TIME*16:20:05*") << Kind::Ring << u"1"_qs
                          << 4;
    // The RING value decides the kind: 4 in the row above is a ring, while 0, -1 and -2 in this
    // row and the next two end the call.
    QTest::newRow("ringing stopped, answered")
        << QByteArray("CIDINFO: *LINE*POTS*RING*0*TIME*16:20:05*") << Kind::CallEnded << u"POTS"_qs << 0;
    QTest::newRow("hung up before answer")
        << QByteArray("CIDINFO: *LINE*VOIP*RING*-1*TIME*16:20:05*") << Kind::CallEnded << u"VOIP"_qs << -1;
    QTest::newRow("hung up after answer")
        << QByteArray("CIDINFO: *RING*-2*LINE*VOIP*") << Kind::CallEnded << u"VOIP"_qs << -2;
    // A count that is not a number must not be read as 0, because 0 would end the call on that
    // line.
    QTest::newRow("ring count unreadable")
        << QByteArray("CIDINFO: *LINE*1*RING*x*") << Kind::Ignored << QString() << 0;
    // The ring of -7 is not zero, so lineTypes() compares label and count here although the line
    // is ignored: the fields are still read, only the kind says to do nothing.
    QTest::newRow("ring count unknown")
        << QByteArray("CIDINFO: *LINE*1*RING*-7*") << Kind::Ignored << u"1"_qs << -7;
    QTest::newRow("call ended") << QByteArray("END: *HTYPE*BYE*DATE*03052024*LINE*VOIP*NMBR*1*")
                                << Kind::CallEnded << u"VOIP"_qs << 0;
    QTest::newRow("hung up by the server")
        << QByteArray("HUP: *DATE*03052024*LINE*POTS*NMBR*1*NAME*X*") << Kind::CallEnded << u"POTS"_qs << 0;
    QTest::newRow("blocked") << QByteArray("BLK: *LINE*POTS*NMBR*1*") << Kind::CallEnded << u"POTS"_qs << 0;
    QTest::newRow("outgoing call") << QByteArray("OUT: *LINE*POTS*NMBR*1*") << Kind::Ignored << QString()
                                   << 0;
    QTest::newRow("smartphone call") << QByteArray("PID: *LINE*CELL*NMBR*1*") << Kind::Ignored << QString()
                                     << 0;
    QTest::newRow("message") << QByteArray("MSG: hello ***DATE*03052024*NAME*X*NMBR*1*LINE*-*MTYPE*IN*")
                             << Kind::Ignored << QString() << 0;
    // Labels must match up to the colon. CIDLOG starts with CID and carries the same fields, but
    // read as a call it would show an old caller as a new one.
    QTest::newRow("call log") << QByteArray("CIDLOG: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*")
                              << Kind::Ignored << QString() << 0;
    QTest::newRow("hang-up log") << QByteArray("HUPLOG: *DATE*03052024*NMBR*1*") << Kind::Ignored << QString()
                                 << 0;
    QTest::newRow("end log") << QByteArray("ENDLOG: *HTYPE*BYE*NMBR*1*") << Kind::Ignored << QString() << 0;
    QTest::newRow("forwarded call") << QByteArray("+CID: *NMBR*01065881234*") << Kind::Ignored << QString()
                                    << 0;
    QTest::newRow("forwarded ring") << QByteArray("+CIDINFO: *RING*1*") << Kind::Ignored << QString() << 0;
    QTest::newRow("lower case label") << QByteArray("cid: *NMBR*1*") << Kind::Ignored << QString() << 0;
    QTest::newRow("empty") << QByteArray() << Kind::Ignored << QString() << 0;
    QTest::newRow("no label") << QByteArray("*NMBR*1*") << Kind::Ignored << QString() << 0;
    // The length is given because a plain C string would end at the zero byte behind the colon,
    // and the part after it would not be tested.
    QTest::newRow("binary") << QByteArray("\x01\xff\xfe:\x00*NMBR*", 12) << Kind::Ignored << QString() << 0;
}

void TestNcidProtocol::lineTypes() {
    QFETCH(QByteArray, line);
    QFETCH(Kind, kind);
    QFETCH(QString, lineLabel);
    QFETCH(int, ring);
    const Message m = parseLine(line);
    QCOMPARE(m.kind, kind);
    // An ignored line with an expected ring of 0 is checked for its kind alone, so the table does
    // not fix what the parser leaves in the other fields of such a line.
    if (kind != Kind::Ignored || ring != 0) {
        QCOMPARE(m.line, lineLabel);
        QCOMPARE(m.ring, ring);
    }
}

// The flags say which texts count: ADDRESS goes with a number, NAME with a name, and BLOCKED,
// OUTOFAREA or UNAVAIL takes the place of ADDRESS when there is no number to show.
void TestNcidProtocol::callerIds_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");

    const quint32 address = LINECALLPARTYID_ADDRESS;
    const quint32 named = LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME;
    QTest::newRow("number and name")
        << QByteArray("CID: *DATE*03052024*TIME*0915*LINE*POTS*NMBR*01065881234*MESG*NONE*NAME*ZHANG SAN*")
        << named << u"01065881234"_qs << u"ZHANG SAN"_qs;
    QTest::newRow("any order, unknown fields")
        << QByteArray("CID: *NAME*LI*JJJJ*x y*NMBR*13812345678*LINE*1*") << named << u"13812345678"_qs
        << u"LI"_qs;
    // The blanks are trimmed off the number, and a dash as name counts as no name, so the NAME
    // flag stays off.
    QTest::newRow("blanks around the number")
        << QByteArray("CID: *NMBR* 5551234 *NAME*-*") << address << u"5551234"_qs << QString();
    QTest::newRow("no name") << QByteArray("CID: *NMBR*5551234*NAME*NO NAME*") << address << u"5551234"_qs
                             << QString();
    // The word PRIVATE is turned into a flag and must not get through as number or name; both
    // texts stay empty.
    QTest::newRow("private") << QByteArray("CID: *NMBR*PRIVATE*NAME*PRIVATE*") << LINECALLPARTYID_BLOCKED
                             << QString() << QString();
    QTest::newRow("anonymous") << QByteArray("CID: *NMBR*ANONYMOUS*NAME*ANONYMOUS*")
                               << LINECALLPARTYID_BLOCKED << QString() << QString();
    QTest::newRow("out of area") << QByteArray("CID: *NMBR*OUT-OF-AREA*NAME*OUT-OF-AREA*")
                                 << LINECALLPARTYID_OUTOFAREA << QString() << QString();
    // Number and name are judged apart: without a usable number the name is still kept, and both
    // flags are set.
    QTest::newRow("no number") << QByteArray("CID: *NMBR*NO-NUMBER*NAME*WANG*")
                               << (LINECALLPARTYID_UNAVAIL | LINECALLPARTYID_NAME) << QString() << u"WANG"_qs;
    QTest::newRow("dash") << QByteArray("CID: *NMBR*-*") << LINECALLPARTYID_UNAVAIL << QString() << QString();
    QTest::newRow("no number field") << QByteArray("CID: *DATE*03052024*") << LINECALLPARTYID_UNAVAIL
                                     << QString() << QString();
    // RING in the number field is no number, but the name field is taken as it stands: "No Caller
    // ID" is not among the words that mean no name.
    QTest::newRow("no caller ID at all")
        << QByteArray("CID: *NMBR*RING*NAME*No Caller ID*")
        << (LINECALLPARTYID_UNAVAIL | LINECALLPARTYID_NAME) << QString() << u"No Caller ID"_qs;
    // Outside input cannot end a line of the call list or the log, nor grow without bound.
    QTest::newRow("control characters") << QByteArray("CID: *NMBR*010\r65\x1b"
                                                      "881234\t*NAME*A\x7f"
                                                      "B*")
                                        << named << u"01065881234"_qs << u"AB"_qs;
    // Forty digits go in and the first 32 come out: a number that is too long is shortened, and
    // the call is not dropped for it.
    QTest::newRow("cut to length") << (QByteArray("CID: *NMBR*") + QByteArray(40, '7') + "*") << address
                                   << QString(32, u'7') << QString();
    // The name is decoded as UTF-8: six bytes give two characters.
    QTest::newRow("chinese name") << QByteArray("CID: *NMBR*01065881234*NAME*\xe5\xbc\xa0\xe4\xb8\x89*")
                                  << named << u"01065881234"_qs << u"张三"_qs;
}

void TestNcidProtocol::callerIds() {
    QFETCH(QByteArray, line);
    QFETCH(quint32, flags);
    QFETCH(QString, number);
    QFETCH(QString, name);
    const Message m = parseLine(line);
    // The kind comes first: a row whose line was not taken for a call would make the caller ID
    // checks below meaningless.
    QCOMPARE(m.kind, Kind::Call);
    QCOMPARE(m.callerId.flags, flags);
    QCOMPARE(m.callerId.number, number);
    QCOMPARE(m.callerId.name, name);
}

void TestNcidProtocol::lineReader_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");

    // The limit counts the text without its line end: kMaxLineLength bytes are kept, one more is
    // dropped.
    const QByteArray longest(kMaxLineLength, 'a');
    const QByteArray tooLong(kMaxLineLength + 1, 'b');
    QTest::newRow("CR LF and LF") << QByteArrayList{"200 hi\r\nCID: *NMBR*1*\n"}
                                  << QByteArrayList{"200 hi", "CID: *NMBR*1*"};
    // The cuts fall inside the label, inside a field name, between CR and LF, and inside the next
    // line, so the reader has to remember an unfinished line and a pending CR from one feed() to
    // the next.
    QTest::newRow("split anywhere") << QByteArrayList{"CI", "D: *NM", "BR*1*\r", "\n2", "00\r\n"}
                                    << QByteArrayList{"CID: *NMBR*1*", "200"};
    // Text without a line end is held back: feed() returns nothing until a later chunk completes
    // the line.
    QTest::newRow("no end yet") << QByteArrayList{"CID: *NMBR*1*"} << QByteArrayList{};
    // Empty lines are handed on as empty arrays and not skipped; parseLine() then ignores them.
    QTest::newRow("empty lines") << QByteArrayList{"\r\n\n"} << QByteArrayList{"", ""};
    QTest::newRow("longest kept") << QByteArrayList{longest + "\r\n", longest + "\n"}
                                  << QByteArrayList{longest, longest};
    QTest::newRow("too long dropped whole")
        << QByteArrayList{tooLong + "\r\nnext\r\n"} << QByteArrayList{"next"};
    // The 1200 letters and the CID text behind them are one line, as no line end stands between
    // them. After passing the limit the reader must go on discarding up to the line end, or the
    // tail would look like a call from number 2.
    QTest::newRow("too long in pieces")
        << QByteArrayList{QByteArray(600, 'c'), QByteArray(600, 'c'), "CID: *NMBR*2*\r\n", "next\n"}
        << QByteArrayList{"next"};
    // The long line ends only with the second chunk's LF. The call after it must come through
    // whole, which shows that the discarding stops there.
    QTest::newRow("100 KB") << QByteArrayList{"CID: *NMBR*" + QByteArray(100 * 1024, '9'), "*\r\n",
                                              "CID: *NMBR*3*\r\n"}
                            << QByteArrayList{"CID: *NMBR*3*"};
}

void TestNcidProtocol::lineReader() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    // One reader takes the chunks of a row in turn, since what it carries between calls is what is
    // being tested.
    LineReader reader;
    QByteArrayList got;
    for (const QByteArray& chunk : chunks)
        got += reader.feed(chunk);
    QCOMPARE(got, lines);
}

// In the rows marked false, host and port are fillers that serverAddresses() does not compare.
void TestNcidProtocol::serverAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Without a port in the text, 3333 is filled in.
    QTest::newRow("host") << u"ncid.office.lan"_qs << true << u"ncid.office.lan"_qs << 3333;
    QTest::newRow("host and port") << u" 192.168.1.20:3334 "_qs << true << u"192.168.1.20"_qs << 3334;
    QTest::newRow("v6 with port") << u"[fe80::1]:4000"_qs << true << u"fe80::1"_qs << 4000;
    // Several colons without brackets are a bare IPv6 address, so the last group is not taken for
    // a port; with a port the address needs brackets, as in the row above.
    QTest::newRow("bare v6") << u"::1"_qs << true << u"::1"_qs << 3333;
    QTest::newRow("empty") << QString() << false << QString() << 0;
    QTest::newRow("port only") << u":3333"_qs << false << QString() << 0;
    // The port has to lie between 1 and 65535; this row and the next stand just outside either
    // end.
    QTest::newRow("port 0") << u"host:0"_qs << false << QString() << 0;
    QTest::newRow("port too big") << u"host:65536"_qs << false << QString() << 0;
    QTest::newRow("port not a number") << u"host:33a"_qs << false << QString() << 0;
    QTest::newRow("empty port") << u"host:"_qs << false << QString() << 0;
    QTest::newRow("blank inside") << u"my host"_qs << false << QString() << 0;
    QTest::newRow("option-like") << u"-oProxy"_qs << false << QString() << 0;
    QTest::newRow("path") << u"host/x"_qs << false << QString() << 0;
    QTest::newRow("unclosed bracket") << u"[::1"_qs << false << QString() << 0;
}

void TestNcidProtocol::serverAddresses() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = parseServerAddress(text);
    QCOMPARE(address.has_value(), valid);
    // The optional may be read only when it holds an address, so the invalid rows end with the
    // check above.
    if (valid) {
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
    }
}

void TestNcidProtocol::retryDelays() {
    QList<int> delays;
    int delay = 0;
    // Each result is fed back as the last delay. From 0 comes the first wait of 1000, then it
    // doubles to 32000; the next step would be 64000 and is held at 60000, where it stays.
    for (int i = 0; i < 9; ++i)
        delays << (delay = nextRetryDelay(delay, 1000, 60000));
    QCOMPARE(delays, (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    // The upper limit also holds for the first wait: 1000 is asked for, but 500 is the most
    // allowed.
    QCOMPARE(nextRetryDelay(0, 1000, 500), 500);
}

// The network line first, the modems after it: each part sees its own device ids, the service
// the combined ones.
void TestNcidProtocol::combinedDevices() {
    auto first = std::make_unique<FakeProvider>();
    auto second = std::make_unique<FakeProvider>();
    // The parts move into the combined provider below, so plain pointers are kept to look into the
    // fakes; they do not own them.
    FakeProvider* a = first.get();
    FakeProvider* b = second.get();
    // The network device states its line features as 0, while the modems leave that field at its
    // default, which is expected below as LINEFEATURE_MAKECALL.
    a->devices = {DeviceCaps{true, u"net"_qs, LINEMEDIAMODE_INTERACTIVEVOICE, LINEDEVSTATE_RINGING, 0}};
    b->devices = {DeviceCaps{true, u"m0"_qs, LINEMEDIAMODE_DATAMODEM}, DeviceCaps{true, u"m1"_qs, 0x1c}};
    std::vector<std::unique_ptr<TelephonyProvider>> parts;
    parts.push_back(std::move(first));
    parts.push_back(std::move(second));
    CombinedProvider combined(std::move(parts));

    // Writes each notification down as text with the device or call it was given, so one list
    // shows both the order and the translated ids.
    struct Sink : TelephonySink {
        QStringList events;
        Tapi::HCall incomingCall(int device) override {
            events << u"call %1"_qs.arg(device);
            // A fixed handle, to see that the sink's answer travels back to the part that reported
            // the call.
            return 7;
        }
        void callerId(Tapi::HCall call, const CallerId& id) override {
            events << u"id %1 %2"_qs.arg(call).arg(id.number);
        }
        void ringing(int device) override { events << u"ring %1"_qs.arg(device); }
        void callState(Tapi::HCall call, quint32 state, quint32) override {
            events << u"state %1 %2"_qs.arg(call).arg(state);
        }
        void capabilitiesChanged() override { events << u"caps"_qs; }
    } sink;
    QCOMPARE(combined.start(&sink), 0);
    // One device of the first part and two of the second: combined 0 is a's 0, combined 1 and 2
    // are b's 0 and 1.
    QCOMPARE(combined.deviceCount(), 3);
    QCOMPARE(combined.deviceCaps(0).lineName, u"net"_qs);
    QCOMPARE(combined.deviceCaps(0).lineFeatures, 0u);
    QCOMPARE(combined.deviceCaps(2).lineName, u"m1"_qs);
    QCOMPARE(combined.deviceCaps(2).lineFeatures, LINEFEATURE_MAKECALL);
    QVERIFY(!combined.deviceCaps(3).ok);
    // Combined device 2 less the one device of the first part gives b's device 1, as b->opened
    // shows below.
    QCOMPARE(combined.openLine(2, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
    QCOMPARE(combined.openLine(0, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
    // An id behind the last device is refused by the combined provider, and neither part sees a
    // request, as the two lists below confirm.
    QCOMPARE(combined.openLine(3, LINEMEDIAMODE_INTERACTIVEVOICE), LINEERR_BADDEVICEID);
    QCOMPARE(a->opened, QList<int>{0});
    QCOMPARE(b->opened, QList<int>{1});
    QCOMPARE(combined.makeCall(1, 9, "123"), 0);
    QCOMPARE(b->calls, QList<QByteArray>{"123"});
    combined.closeLine(2);
    QCOMPARE(b->closed, QList<int>{1});

    // The way back adds what the way down took off: b reports its own device 1 and the sink hears
    // of device 2. The part's sink is set by start(), so this works only after it.
    QCOMPARE(b->sink->incomingCall(1), 7u);
    b->sink->ringing(1);
    a->sink->ringing(0);
    // Call handles are passed on unchanged, unlike device ids, because the sink itself gave them
    // out.
    b->sink->callerId(7, CallerId{LINECALLPARTYID_ADDRESS, u"5551234"_qs, QString()});
    b->sink->callState(7, LINECALLSTATE_IDLE, 0);
    b->sink->capabilitiesChanged();
    QCOMPARE(sink.events, (QStringList{u"call 2"_qs, u"ring 2"_qs, u"ring 0"_qs, u"id 7 5551234"_qs,
                                       u"state 7 1"_qs, u"caps"_qs}));
    combined.stop();
    QVERIFY(a->stopped);
    QVERIFY(b->stopped);
}

// The moc file is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(TestNcidProtocol)
#include "test_ncidprotocol.moc"

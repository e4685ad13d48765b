#include "core/Cp936.h"

#include <QtTest>
#include <cerrno>
#include <iconv.h>

class TestCp936 : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void decodeInvalidRoundTrips();
    void decodeAgreesWithIconvForEveryByteAndPair();
    void encodeAgreesWithIconvForEveryCharacter();
    void cutBytes_data();
    void cutBytes();
    void cutText_data();
    void cutText();
    void fixedField();
    void unencodableInBoxes_data();
    void unencodableInBoxes();
};

void TestCp936::encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << u"abc 123"_qs << QByteArray("abc 123");
    QTest::newRow("chinese two bytes each") << u"张三"_qs << QByteArray("\xD5\xC5\xC8\xFD");
    QTest::newRow("unmappable becomes ?") << u"a\u0E01b"_qs << QByteArray("a?b");
    QTest::newRow("emoji (surrogate pair) one ?")
        << QString::fromUtf8("x\xF0\x9F\x98\x80y") << QByteArray("x?y");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCp936::encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp936::encode(text), bytes);
    if (!bytes.contains('?'))
        QCOMPARE(Cp936::decode(bytes), text);
}

void TestCp936::decodeInvalidRoundTrips() {
    // A lone lead byte, an invalid pair and a byte cut at the end survive decode + encode.
    const QByteArray bytes("\xD5\xC5\xFF\x30\x81\x20\xD5", 7);
    const QString text = Cp936::decode(bytes);
    QVERIFY(text.startsWith(u"张"_qs));
    QCOMPARE(Cp936::encode(text), bytes);
}

namespace {

// The conversion as iconv alone does it, byte by byte where it fails.
QString iconvDecode(const QByteArray& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    QString out;
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char16_t buffer[64];
        char* o = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(reinterpret_cast<const QChar*>(buffer),
                   static_cast<qsizetype>((sizeof buffer - outLeft) / 2));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append(QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*in))));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

void TestCp936::encodeAgreesWithIconvForEveryCharacter() {
    // Every character of the basic plane between two letters, against iconv's own encoder ("?"
    // where it has no bytes for it).
    iconv_t cd = iconv_open("CP936", "UTF-32LE");
    QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        char32_t in32 = u;
        char* in = reinterpret_cast<char*>(&in32);
        size_t inLeft = sizeof(in32);
        char bytes[4];
        char* o = bytes;
        size_t outLeft = sizeof(bytes);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
        const QByteArray expected = "a" + (ok ? QByteArray(bytes, o - bytes) : QByteArray("?")) + "z";
        const QString text = u"a"_qs + QChar(static_cast<char16_t>(u)) + u"z"_qs;
        if (Cp936::encode(text) != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(static_cast<uint>(u), 4, 16, QChar(u'0'))));
    }
    iconv_close(cd);
}

void TestCp936::decodeAgreesWithIconvForEveryByteAndPair() {
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        QCOMPARE(Cp936::decode(one), iconvDecode(one));
        for (int t = 0; t < 256; ++t) {
            // Each pair in the middle of text, so a lead byte's partner and what follows both count.
            const QByteArray text = QByteArray("a") + one + static_cast<char>(t) + "z";
            const QString decoded = Cp936::decode(text);
            if (decoded != iconvDecode(text))
                QFAIL(qPrintable(QStringLiteral("bytes %1 %2").arg(b, 2, 16).arg(t, 2, 16)));
            QCOMPARE(Cp936::encode(decoded), text);
        }
    }
}

void TestCp936::cutBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("max");
    QTest::addColumn<QByteArray>("cut");
    const QByteArray zhang("\xD5\xC5"); // 张
    QTest::newRow("fits") << QByteArray("abc") << 3 << QByteArray("abc");
    QTest::newRow("ascii cut") << QByteArray("abcdef") << 4 << QByteArray("abcd");
    QTest::newRow("never splits a double-byte char")
        << QByteArray("a" + zhang + zhang) << 4 << QByteArray("a" + zhang);
    QTest::newRow("exact double-byte boundary")
        << QByteArray(zhang + zhang + zhang) << 4 << QByteArray(zhang + zhang);
    // A lead byte followed by a byte that cannot complete it is a byte of its own, as decoding
    // reads it: the cut keeps it.
    QTest::newRow("lead byte before a blank") << QByteArray("ab\xCD ") << 3 << QByteArray("ab\xCD");
    QTest::newRow("lead byte before a digit") << QByteArray("\x81\x30\x41") << 1 << QByteArray("\x81");
    QTest::newRow("lead byte before FF") << QByteArray("\xCD\xFF") << 1 << QByteArray("\xCD");
}

void TestCp936::cutBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, max);
    QFETCH(QByteArray, cut);
    QCOMPARE(Cp936::cutBytes(bytes, max), cut);
}

void TestCp936::cutText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("cut");
    QTest::newRow("six chinese to ten bytes") << u"一二三四五六"_qs << 10 << u"一二三四五"_qs;
    QTest::newRow("eleven letters") << u"abcdefghijk"_qs << 10 << u"abcdefghij"_qs;
    QTest::newRow("five letters three chinese") << u"abcde一二三"_qs << 10 << u"abcde一二"_qs;
    QTest::newRow("four chinese stay") << u"一二三四"_qs << 10 << u"一二三四"_qs;
}

void TestCp936::cutText() {
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, cut);
    QCOMPARE(Cp936::cutText(text, max), cut);
}

void TestCp936::fixedField() {
    QCOMPARE(Cp936::fixedField(u"张三"_qs, 6), QByteArray("\xD5\xC5\xC8\xFD  "));
    // 41 bytes into 40: the split Chinese character goes entirely.
    const QString address = QString(39, u'a') + u"张"_qs;
    QCOMPARE(Cp936::fixedField(address, 40), QByteArray(39, 'a') + ' ');
    QCOMPARE(Cp936::fixedField(QString(41, u'b'), 40), QByteArray(40, 'b'));
}

void TestCp936::unencodableInBoxes_data() {
    QTest::addColumn<QStringList>("texts"); // boxes named A, B, C in turn
    QTest::addColumn<QString>("said");
    const QString lead = u"以下字符无法存入资料文件（资料文件使用 GBK 简体中文编码）："_qs;
    QTest::newRow("all storable") << QStringList{u"张三"_qs, u"a?b"_qs, QString()} << QString();
    QTest::newRow("one box, each character once")
        << QStringList{u"张三"_qs, u"𠀀好😀𠀀"_qs} << lead + u"\n“B”框中：𠀀、😀（U+20000、U+1F600）"_qs;
    QTest::newRow("two boxes, four-digit code")
        << QStringList{u"䶮"_qs, u"ok"_qs, u"x😀"_qs}
        << lead + u"\n“A”框中：䶮（U+4DAE）\n“C”框中：😀（U+1F600）"_qs;
}

// Each box that holds characters the code page lacks is named with them, each with its code (a
// font without the character shows an empty box); boxes that can be stored are not named.
void TestCp936::unencodableInBoxes() {
    QFETCH(QStringList, texts);
    QFETCH(QString, said);
    QList<Cp936::Box> boxes;
    for (qsizetype i = 0; i < texts.size(); ++i)
        boxes.append({QString(QChar(char16_t(u'A' + i))), texts[i]});
    QCOMPARE(Cp936::unencodableInBoxes(boxes), said);
    QCOMPARE(Cp936::unencodableSentence({u"😀"_qs, u"䶮"_qs}),
             u"以下字符无法存入资料文件（资料文件使用 GBK 简体中文编码）：😀、䶮（U+1F600、U+4DAE）"_qs);
}

QTEST_APPLESS_MAIN(TestCp936)
#include "test_cp936.moc"

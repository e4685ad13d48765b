/*
 * Checks the mapping between customer names and file names in both directions, and the folder
 * store that keeps one code page 936 text file per name with one entry on each line. QtTest calls
 * init before every test function and every data row, so each starts with a fresh directory tree
 * that it reaches through the shared folder_ path. Functions ending in _data only fill a table,
 * and the function with the same base name then runs once per row. Several mapping tests also
 * write through the store, so a name that maps well but fails on disk is noticed too.
 */
#include "core/TextUtil.h"
#include "flatstore/HistoryFolder.h"
#include "core/HistoryFileName.h"
#include "support/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using TestData::gbk;
using TestData::readFile;
using TestData::writeFile;

class TestHistoryStore : public QObject {
    Q_OBJECT
private slots:
    void init();

    void plainNamesAreTheirOwnFileName_data();
    void plainNamesAreTheirOwnFileName();
    void hostileNamesStayInsideTheFolder_data();
    void hostileNamesStayInsideTheFolder();
    void mappingNeverJoinsTwoNames();
    void mappingPropertiesOverGeneratedNames();
    void foreignFileNamesBelongToNoName_data();
    void foreignFileNamesBelongToNoName();
    void pathTrimsBlanksOnly();

    void parse_data();
    void parse();
    void serializeWritesCrLfInCodePage936();

    void appendCreatesAndExtends();
    void appendAfterALastLineWithoutEnd();
    void saveReplacesAndEmptyRemoves();
    void loadMissingFileIsEmpty();
    void failuresNameTheFile();

    void dateStampAndEntry_data();
    void dateStampAndEntry();

private:
    // Held by pointer because init replaces the directory for each run. Dropping the old object
    // also deletes its tree, so files left by one row cannot satisfy or disturb the next.
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

void TestHistoryStore::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The history folder lies two levels below the temporary directory. A name that climbs out by
    // one level then lands in Data, where the tests can list it, and not somewhere outside the
    // tree.
    folder_ = dir_->path() + QStringLiteral("/Data/History");
    QVERIFY(QDir().mkpath(folder_));
}

void TestHistoryStore::plainNamesAreTheirOwnFileName_data() {
    QTest::addColumn<QString>("name");
    // These names look risky but need no mapping. Three dots are an ordinary file name, and
    // "%003A" only reads as an escape behind a leading colon, so it stands for itself here. The
    // full-width colon and the ideographic space are different characters from their ASCII
    // relatives and stay as they are.
    for (const QString& name : {u"张三"_qs, u"O'Brien & Co."_qs, u"a b"_qs, u"..."_qs, u".hidden"_qs,
                                u"50%"_qs, u"%003A"_qs, u"-x"_qs, u"全角：冒号"_qs, u"tab\u3000space"_qs})
        QTest::newRow(qPrintable(name)) << name;
}

void TestHistoryStore::plainNamesAreTheirOwnFileName() {
    QFETCH(QString, name);
    QCOMPARE(HistoryFileName::fileNameFor(name), name);
    QCOMPARE(HistoryFileName::nameForFileName(name), std::optional<QString>(name));
    HistoryFolder store(folder_);
    QCOMPARE(store.path(name), folder_ + u'/' + name);
    // An existing history file under the plain name is found.
    QVERIFY(writeFile(folder_ + u'/' + name, gbk(u"05年03月07日-旧记录\r\n"_qs)));
    QCOMPARE(store.load(name).entries, QStringList{u"05年03月07日-旧记录"_qs});
}

void TestHistoryStore::hostileNamesStayInsideTheFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    // A name that cannot be used directly gets a leading colon as marker, and each offending
    // character becomes a percent sign with four upper-case hex digits. The slash is U+002F, so
    // "a/b" turns into ":a%002Fb".
    QTest::newRow("slash") << u"a/b"_qs << u":a%002Fb"_qs;
    QTest::newRow("climb out") << u"../../etc/passwd"_qs << u":..%002F..%002Fetc%002Fpasswd"_qs;
    // The marker alone is enough for the two dot names: ":." is no longer a special directory
    // entry, so the dots themselves stay unescaped.
    QTest::newRow("dot") << u"."_qs << u":."_qs;
    QTest::newRow("dot dot") << u".."_qs << u":.."_qs;
    // The empty name still needs a file of its own, and the bare marker is what remains when there
    // is nothing to append.
    QTest::newRow("empty") << QString() << u":"_qs;
    QTest::newRow("backslash") << u"..\\..\\x"_qs << u":..%005C..%005Cx"_qs;
    QTest::newRow("drive colon") << u"C:"_qs << u":C%003A"_qs;
    QTest::newRow("wildcards") << u"*?"_qs << u":%002A%003F"_qs;
    QTest::newRow("quote and brackets") << u"\"<a>|"_qs << u":%0022%003Ca%003E%007C"_qs;
    // A percent sign is escaped only in a name that is mapped for another reason. "50%" stays
    // plain, but here the slash forces the marker, and the percent sign must become %0025 so that
    // it cannot be taken for the start of an escape.
    QTest::newRow("percent escaped once mapped") << u"5%/x"_qs << u":5%0025%002Fx"_qs;
    QTest::newRow("tab") << u"a\tb"_qs << u":a%0009b"_qs;
    QTest::newRow("newline") << u"a\nb"_qs << u":a%000Ab"_qs;
    // The literal operator carries the length, so the embedded NUL is part of the name. Passed on
    // raw to the operating system, it would cut the file name short after "a".
    QTest::newRow("NUL") << QString(u"a\0b"_qs) << u":a%0000b"_qs;
    QTest::newRow("DEL and C1") << u"\u007f\u0085"_qs << u":%007F%0085"_qs;
    // Half a surrogate pair has no valid UTF-8 form. Escaping its code unit keeps it recoverable,
    // where a replacement character would make different broken names look alike.
    QTest::newRow("unpaired surrogate") << QString(QChar(0xDC81)) << u":%DC81"_qs;
    QTest::newRow("chinese with slash") << u"张/三"_qs << u":张%002F三"_qs;
}

void TestHistoryStore::hostileNamesStayInsideTheFolder() {
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QCOMPARE(HistoryFileName::fileNameFor(name), fileName);
    QCOMPARE(HistoryFileName::nameForFileName(fileName), std::optional<QString>(name));
    HistoryFolder store(folder_);
    const QString path = store.path(name);
    QCOMPARE(QFileInfo(path).absolutePath(), folder_);
    QVERIFY(store.AppendHistory(name, u"x"_qs).ok);
    // Exactly one new file, directly in the folder, and nothing next to it.
    QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{fileName});
    QCOMPARE(
        QDir(dir_->path() + u"/Data"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{u"History"_qs});
    QCOMPARE(store.load(name).entries, QStringList{u"x"_qs});
    QVERIFY(store.RemoveHistory(name).ok);
    // Removal must find the same mapped file that the append created. A mismatch between the two
    // would leave the file behind here.
    QVERIFY(QDir(folder_).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
}

// Names built from the pieces that make paths go wrong, up to the name field's 20 characters: every
// path stays a file directly inside the folder, no two names share a file, and the file name
// gives its name back; a sample is written to disk to see the file system take them as they are.
void TestHistoryStore::mappingPropertiesOverGeneratedNames() {
    // The pieces combine into harder cases than they show singly: U+D800 followed by U+DFFF forms
    // a valid pair, while "%002F" as typed text must stay distinct from an escaped slash.
    const QList<QString> pieces{u"a"_qs,
                                u"Z"_qs,
                                u"7"_qs,
                                u" "_qs,
                                u"."_qs,
                                u".."_qs,
                                u"/"_qs,
                                u"\\"_qs,
                                u":"_qs,
                                u"%"_qs,
                                u"%002F"_qs,
                                u"*"_qs,
                                u"?"_qs,
                                u"\""_qs,
                                u"<"_qs,
                                u">"_qs,
                                u"|"_qs,
                                u"\t"_qs,
                                u"\n"_qs,
                                QString(QChar(0)),
                                QString(QChar(0x7F)),
                                QString(QChar(0x9F)),
                                QString(QChar(0xD800)),
                                QString(QChar(0xDFFF)),
                                u"\U0001F600"_qs,
                                u"张"_qs,
                                u"\u3000"_qs,
                                u"\uFFFD"_qs,
                                u"\uFFFF"_qs,
                                u"한"_qs,
                                u"ก"_qs,
                                u"€"_qs,
                                u"-"_qs};
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    // Extremes the generator is unlikely to hit. Twenty slashes give the longest result, one
    // marker plus 20 times 5 characters, or 101 in all. Twenty percent signs stay plain, since
    // nothing else in that name calls for mapping.
    QStringList names{QString(),
                      u"."_qs,
                      u".."_qs,
                      u"..."_qs,
                      u"/"_qs,
                      u"../.."_qs,
                      QString(20, u'张'),
                      QString(20, u'/'),
                      QString(20, u'%'),
                      QString(10, QChar(0xD800))};
    for (int i = 0; i < 5000; ++i) {
        QString name;
        const int length = static_cast<int>(random.bounded(21));
        // Whole pieces are added, so the last one can overshoot: 19 characters plus "%002F" make
        // 24, and the cut below brings them back to 20. That cut can also split the emoji and
        // leave an unpaired high surrogate at the end.
        while (name.size() < length)
            name += pieces.at(random.bounded(pieces.size()));
        names << name.left(20);
    }
    HistoryFolder store(folder_);
    QHash<QString, QString> owner; // file name -> the trimmed name it belongs to
    int sampled = 0;
    for (const QString& raw : std::as_const(names)) {
        // The store trims names itself, while the mapping functions take them as given. The test
        // trims first so that both sides speak of the same name; raw names differing only in outer
        // blanks may then share a file.
        const QString name = TextUtil::TrimBlanks(raw);
        const QString fileName = HistoryFileName::fileNameFor(name);
        // Failure messages show the name as hex because it may hold line breaks, NUL or other
        // characters that would garble the output.
        const QString shown = QStringLiteral("name %1").arg(QString::fromLatin1(name.toUtf8().toHex()));
        QVERIFY2(!fileName.isEmpty() && fileName != u"."_qs && fileName != u".."_qs, qPrintable(shown));
        QVERIFY2(!fileName.contains(u'/') && !fileName.contains(QChar(0)), qPrintable(shown));
        // The common Linux file systems limit a file name to 255 bytes, not characters, so the
        // encoded form is measured.
        QVERIFY2(QFile::encodeName(fileName).size() <= 255, qPrintable(shown));
        QCOMPARE(store.path(raw), folder_ + u'/' + fileName);
        // A path that cleaning leaves unchanged has no "." or ".." component and no doubled
        // separator.
        QCOMPARE(QDir::cleanPath(store.path(raw)), store.path(raw));
        QCOMPARE(HistoryFileName::nameForFileName(fileName), std::optional<QString>(name));
        const auto known = owner.constFind(fileName);
        QVERIFY2(known == owner.cend() || *known == name, qPrintable(shown));
        if (known == owner.cend()) {
            owner.insert(fileName, name);
            // The counter keeps rising past 400 although writing stops there, which is why the
            // file count below is compared with the smaller of the two numbers. Only names new to
            // owner get here, so each sampled file holds exactly one entry.
            if (sampled++ < 400) {
                QVERIFY2(store.AppendHistory(raw, u"x"_qs).ok, qPrintable(shown));
                QCOMPARE(store.load(name).entries, QStringList{u"x"_qs});
            }
        }
    }
    // Short random names repeat, so this guards against a generator that yields too few different
    // ones for the uniqueness check to mean anything.
    QVERIFY(owner.size() > 4000);
    // Every file written is one of its own, directly in the folder.
    QCOMPARE(
        QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(),
        std::min(sampled, 400));
    QCOMPARE(
        QDir(dir_->path() + u"/Data"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{u"History"_qs});
}

void TestHistoryStore::mappingNeverJoinsTwoNames() {
    // Many of these are the mapped or half-mapped form of another. "a/b" becomes ":a%002Fb", so
    // the name ":a%002Fb" has to go elsewhere: its colon and percent sign are escaped in turn,
    // giving ":%003Aa%0025002Fb".
    const QStringList names{u"a/b"_qs,
                            u":a%002Fb"_qs,
                            u"a%002Fb"_qs,
                            u"."_qs,
                            u":."_qs,
                            u".."_qs,
                            u":"_qs,
                            QString(),
                            u"%"_qs,
                            u":%0025"_qs,
                            u"%0025"_qs,
                            u"a\\b"_qs,
                            u"a:b"_qs,
                            u"a%003Ab"_qs,
                            u":a%003Ab"_qs,
                            QString(QChar(0xDC81)),
                            QString(QChar(0xDC82)),
                            u"\uFFFD"_qs};
    QSet<QString> files;
    for (const QString& name : names) {
        const QString file = HistoryFileName::fileNameFor(name);
        QVERIFY2(!files.contains(file), qPrintable(name));
        files.insert(file);
        QCOMPARE(HistoryFileName::nameForFileName(file), std::optional<QString>(name));
    }
}

// A file name counts as a history only if the mapping itself would produce it. "abc" is stored
// under "abc", so accepting ":abc" as well would give one customer two files. The same holds for
// lower-case or shortened escapes.
void TestHistoryStore::foreignFileNamesBelongToNoName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("marker on a plain name") << u":abc"_qs;
    QTest::newRow("lower-case hex") << u":a%002fb"_qs;
    QTest::newRow("short escape") << u":a%2F"_qs;
    QTest::newRow("raw colon after marker") << u":a:b"_qs;
    QTest::newRow("signed hex") << u":+02F"_qs;
    QTest::newRow("dot") << u"."_qs;
}

void TestHistoryStore::foreignFileNamesBelongToNoName() {
    QFETCH(QString, fileName);
    QCOMPARE(HistoryFileName::nameForFileName(fileName), std::nullopt);
}

// Trimming comes before mapping: " .. " first becomes ".." and only then ":..". U+3000 is not a
// blank in this sense and stays part of the name.
void TestHistoryStore::pathTrimsBlanksOnly() {
    HistoryFolder store(folder_);
    QCOMPARE(store.path(u"  张三  "_qs), folder_ + u"/张三"_qs);
    QCOMPARE(store.path(u" .. "_qs), folder_ + u"/:.."_qs);
    QCOMPARE(store.path(u"\u3000张三"_qs), folder_ + u"/\u3000张三"_qs);
}

void TestHistoryStore::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("lf only") << QByteArray("a\nb\n") << QStringList{u"a"_qs, u"b"_qs};
    // A lone CR ends a line just as LF and CRLF do. In all these rows the line end closes an entry
    // and does not separate two, so a final one adds no empty entry.
    QTest::newRow("lone cr") << QByteArray("a\rb\r") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb\r\n")
                                     << QStringList{u"a"_qs, QString(), u"b"_qs};
    QTest::newRow("code page 936") << gbk(u"05年03月07日-拜访\r\n"_qs)
                                   << QStringList{u"05年03月07日-拜访"_qs};
}

void TestHistoryStore::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QCOMPARE(HistoryFolder::parse(bytes), entries);
}

void TestHistoryStore::serializeWritesCrLfInCodePage936() {
    // The expected bytes are spelled out, independent of the gbk helper. An empty entry still
    // takes a line. Each break character inside an entry becomes one blank, so CRLF leaves two
    // blanks and LF one.
    QCOMPARE(HistoryFolder::serialize({u"张三"_qs, QString(), u"b"_qs}),
             QByteArray("\xD5\xC5\xC8\xFD\r\n\r\nb\r\n"));
    // A line break inside an entry would make two entries of it on reading.
    QCOMPARE(HistoryFolder::serialize({u"a\r\nb\nc"_qs}), QByteArray("a  b c\r\n"));
}

void TestHistoryStore::appendCreatesAndExtends() {
    HistoryFolder store(folder_);
    QVERIFY(store.AppendHistory(u"张三"_qs, u"05年03月07日-拜访"_qs).ok);
    QVERIFY(store.AppendHistory(u"张三"_qs, u"第二条"_qs).ok);
    QCOMPARE(readFile(folder_ + u"/张三"_qs), gbk(u"05年03月07日-拜访\r\n第二条\r\n"_qs));
}

// Files from elsewhere may lack the final line end. The append has to supply it first, or the two
// entries would run together as "oldnew".
void TestHistoryStore::appendAfterALastLineWithoutEnd() {
    HistoryFolder store(folder_);
    QVERIFY(writeFile(folder_ + u"/李四"_qs, QByteArray("old")));
    QVERIFY(store.AppendHistory(u"李四"_qs, u"new"_qs).ok);
    QCOMPARE(readFile(folder_ + u"/李四"_qs), QByteArray("old\r\nnew\r\n"));
}

void TestHistoryStore::saveReplacesAndEmptyRemoves() {
    HistoryFolder store(folder_);
    const QString path = folder_ + u"/张三"_qs;
    QVERIFY(writeFile(path, QByteArray("a\nb\nc\n")));
    QVERIFY(store.SaveHistory(u"张三"_qs, {u"a"_qs, u"张"_qs}).ok);
    QCOMPARE(readFile(path), QByteArray("a\r\n\xD5\xC5\r\n"));
    // Saving an empty list deletes the file and does not leave an empty one behind.
    QVERIFY(store.SaveHistory(u"张三"_qs, {}).ok);
    QVERIFY(!QFileInfo::exists(path));
    // Rewriting an empty history of a customer without a file is no error and leaves none.
    QVERIFY(store.SaveHistory(u"张三"_qs, {}).ok);
    QVERIFY(!QFileInfo::exists(path));
    // A file removed outside the program is written anew.
    QVERIFY(store.SaveHistory(u"张三"_qs, {u"x"_qs}).ok);
    QCOMPARE(readFile(path), QByteArray("x\r\n"));
}

void TestHistoryStore::loadMissingFileIsEmpty() {
    const HistoryFolder::ReadResult result = HistoryFolder(folder_).load(u"无此人"_qs);
    // A customer without a file is a normal case, reported as ok with no entries. That keeps it
    // apart from a file that exists but cannot be read, which the next test covers.
    QVERIFY(result.ok);
    QVERIFY(result.entries.isEmpty());
}

void TestHistoryStore::failuresNameTheFile() {
    // A folder where the customer's file should be: nothing can be written or removed there.
    HistoryFolder store(folder_);
    const QString path = folder_ + u"/王五"_qs;
    // The inner folder makes the blocking folder non-empty, so it cannot be deleted as an empty
    // directory either. The test checks later that it survived.
    QVERIFY(QDir().mkpath(path + u"/inner"_qs));
    const QString shown = QDir::toNativeSeparators(path);
    const HistoryFolder::WriteResult append = store.AppendHistory(u"王五"_qs, u"x"_qs);
    QVERIFY(!append.ok);
    QVERIFY(append.error.contains(shown));
    const HistoryFolder::WriteResult save = store.SaveHistory(u"王五"_qs, {u"x"_qs});
    QVERIFY(!save.ok);
    QVERIFY(save.error.contains(shown));
    // An empty list takes the removing path of SaveHistory, whose error must name the file just as
    // the writing path does.
    const HistoryFolder::WriteResult remove = store.SaveHistory(u"王五"_qs, {});
    QVERIFY(!remove.ok);
    QVERIFY(remove.error.contains(shown));
    QVERIFY(QFileInfo(path + u"/inner"_qs).isDir());
    const HistoryFolder::ReadResult load = store.load(u"王五"_qs);
    QVERIFY(!load.ok);
    QVERIFY(load.error.contains(shown));
}

void TestHistoryStore::dateStampAndEntry_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("entry");
    QTest::newRow("zero padded") << QDate(2005, 3, 7) << u"拜访"_qs << u"05年03月07日-拜访"_qs;
    QTest::newRow("century hidden") << QDate(2000, 12, 31) << u"x"_qs << u"00年12月31日-x"_qs;
    // Only the outer blanks go. The tab inside and the U+3000 that ends up last are kept as typed.
    QTest::newRow("memo trimmed of blanks only")
        << QDate(2024, 2, 29) << u"  a\tb\u3000 "_qs << u"24年02月29日-a\tb\u3000"_qs;
    // A memo of nothing but blanks is still an entry: the date and its hyphen remain.
    QTest::newRow("blank memo") << QDate(2010, 1, 1) << u"   "_qs << u"10年01月01日-"_qs;
}

void TestHistoryStore::dateStampAndEntry() {
    QFETCH(QDate, date);
    QFETCH(QString, memo);
    QFETCH(QString, entry);
    QCOMPARE(HistoryFolder::makeEntry(date, memo), entry);
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_history_store.moc"

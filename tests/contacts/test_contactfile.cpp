#include "core/Cp936.h"
#include "flatstore/ContactBook.h"
#include "support/TestData.h"

#include <QTemporaryDir>
#include <future>
#include <QtTest>

using TestData::contactRecord;

class TestContactFile : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(u"Person.txt"_qs);
    }
    void missingFileIsCreatedEmpty();
    void loadRules();
    void zeroRecordSkippedAndDroppedAtRewrite();
    void writeAfterSkippedRecordHitsOwnRecord();
    void partialLastRecordIsKept();
    void fieldWidthsCutWholeCharacters_data();
    void fieldWidthsCutWholeCharacters();
    void invalidBytesWrittenBackUnchanged();
    void fieldChangedBeforeRowIsReadKeepsTheOthers();
    void capacityLimitNeverRewrites();
    void rewriteOmitsDeletedRowsWithoutGaps();
    void listedRowsLeaveOutOnlyRowsDeletedSinceTheLoad();
    void loadFromAnEarlierRead();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestContactFile::missingFileIsCreatedEmpty() {
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    QVERIFY(QFileInfo::exists(path_));
    QCOMPARE(QFileInfo(path_).size(), 0);
    QCOMPARE(book.table().count(), 0);
}

void TestContactFile::loadRules() {
    QByteArray data = contactRecord({u"张三"_qs, u"公司"_qs, {}, {}, u"  地址"_qs});
    data += contactRecord({u""_qs, u"无名公司"_qs}); // blank name: a row with an empty name
    data += contactRecord({u"  李四"_qs, {}, {}, {}, {}, {}, {}, {}, u"123"_qs}); // leading blanks
    data += contactRecord({u"#"_qs, u"已删除"_qs}); // the deleted mark: a row all the same
    QVERIFY(TestData::writeFile(path_, data));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    const ContactTable& t = book.table();
    QCOMPARE(t.count(), 4);
    // The table keeps fields padded to their width in characters.
    QCOMPARE(t.field(1, kName), u"张三"_qs + QString(18, u' '));
    QCOMPARE(book.listRow(1).at(kAddress), u"  地址"_qs);
    QCOMPARE(book.listRow(2).at(kName), QString());
    QCOMPARE(book.listRow(2).at(kCompany), u"无名公司"_qs);
    // The list shows the name without leading blanks; the table keeps them, so a lookup by
    // the list's name finds nothing.
    QCOMPARE(book.listRow(3).at(kName), u"李四"_qs);
    QCOMPARE(t.name(3), u"  李四"_qs);
    QCOMPARE(t.FindContactRow(u"李四"_qs), 0);
    QCOMPARE(t.FindContactRow(u"  李四"_qs), 3);
    QVERIFY(t.isDeleted(4));
    QCOMPARE(book.listRow(1).size(), 12);
}

void TestContactFile::zeroRecordSkippedAndDroppedAtRewrite() {
    const QByteArray three = contactRecord({u"a"_qs}) + contactRecord({u"b"_qs}) + contactRecord({u"c"_qs});
    QVERIFY(TestData::writeFile(path_, three + QByteArray(250, '\0')));
    ContactBook book(path_);
    const auto result = book.LoadContacts();
    QCOMPARE(result.skippedRecords, 1);
    QCOMPARE(book.table().count(), 3);
    // A skipped record makes the exit rewrite due even without other changes.
    QVERIFY(book.saveDue(3));
    QVERIFY(book.SaveContacts(3).ok);
    QCOMPARE(TestData::readFile(path_), three);
}

void TestContactFile::writeAfterSkippedRecordHitsOwnRecord() {
    const QByteArray a = contactRecord({u"a"_qs});
    const QByteArray b = contactRecord({u"b"_qs});
    QVERIFY(TestData::writeFile(path_, QByteArray(250, '\0') + a + b));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    QCOMPARE(book.table().count(), 2);
    QCOMPARE(book.table().recordNumber(1), 2);
    book.table().setField(1, kPhone, u"555"_qs);
    QVERIFY(book.WriteRow(1).ok);
    // Row 1 went to record 2, its own; record 3 ("b") is untouched.
    const QByteArray file = TestData::readFile(path_);
    QCOMPARE(file.mid(250, 250), contactRecord({u"a"_qs, {}, {}, {}, {}, {}, {}, {}, u"555"_qs}));
    QCOMPARE(file.mid(500, 250), b);
    // A new contact goes after every record in the file.
    QVERIFY(book.AppendContactRow({u"c"_qs}));
    QCOMPARE(book.table().recordNumber(3), 4);
    QVERIFY(book.WriteRow(3).ok);
    QCOMPARE(TestData::readFile(path_).mid(750), contactRecord({u"c"_qs}));
}

void TestContactFile::partialLastRecordIsKept() {
    const QByteArray whole = contactRecord({u"a"_qs});
    const QByteArray partial = contactRecord({u"王五"_qs, u"半条记录"_qs}).left(60);
    QVERIFY(TestData::writeFile(path_, whole + partial));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    QCOMPARE(book.table().count(), 2);
    QCOMPARE(book.listRow(2).at(kName), u"王五"_qs);
    QCOMPARE(book.listRow(2).at(kCompany), u"半条记录"_qs);
    QCOMPARE(book.listRow(2).at(kDepartment), QString());
}

void TestContactFile::fieldWidthsCutWholeCharacters_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("16-char e-mail whole") << int(kEMail) << u"abcdefghijklmnop"_qs << u"abcdefghijklmnop"_qs;
    QTest::newRow("40-byte address whole") << int(kAddress) << QString(40, u'x') << QString(40, u'x');
    QTest::newRow("41 bytes lose the last") << int(kAddress) << QString(41, u'x') << QString(40, u'x');
    QTest::newRow("split Chinese character goes")
        << int(kAddress) << QString(39, u'x') + u"张"_qs << QString(39, u'x');
    QTest::newRow("eleven Chinese names cut to ten")
        << int(kName) << u"一二三四五六七八九十壹"_qs << u"一二三四五六七八九十"_qs;
}

void TestContactFile::fieldWidthsCutWholeCharacters() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    ContactRecord r;
    r[kName] = u"n"_qs;
    r[field] = text;
    QVERIFY(book.AppendContactRow(r));
    QVERIFY(book.WriteRow(1).ok);
    QCOMPARE(QFileInfo(path_).size(), 250);
    ContactBook again(path_);
    QVERIFY(again.LoadContacts().ok);
    QCOMPARE(again.listRow(1).at(field), stored);
}

void TestContactFile::invalidBytesWrittenBackUnchanged() {
    QByteArray record = contactRecord({u"坏"_qs, u"x"_qs});
    record.replace(20, 4, QByteArray("\xFF\x30\x81\x00", 4)); // not valid code page 936
    QVERIFY(TestData::writeFile(path_, record + contactRecord({u"b"_qs})));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    book.table().MarkContactDeleted(2);
    book.setModified();
    QVERIFY(book.SaveContacts(1).ok);
    QCOMPARE(TestData::readFile(path_), record);
}

void TestContactFile::capacityLimitNeverRewrites() {
    QByteArray data;
    for (int i = 0; i < ContactTable::kCapacity + 1; ++i)
        data += contactRecord({QString::number(i)});
    QVERIFY(TestData::writeFile(path_, data));
    ContactBook book(path_);
    const auto result = book.LoadContacts();
    QCOMPARE(book.table().count(), ContactTable::kCapacity);
    QCOMPARE(result.droppedRecords, 1);
    QVERIFY(!book.AppendContactRow({u"more"_qs}));
    book.table().MarkContactDeleted(1);
    book.setModified();
    QVERIFY(!book.saveDue(book.table().count()));
    QVERIFY(book.SaveContacts(book.table().count()).ok);
    QCOMPARE(TestData::readFile(path_), data);
}

void TestContactFile::rewriteOmitsDeletedRowsWithoutGaps() {
    QByteArray data;
    for (const QString& n : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs})
        data += contactRecord({n});
    QVERIFY(TestData::writeFile(path_, data));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    QVERIFY(!book.saveDue(5)); // nothing changed: the file stays as it is
    book.table().MarkContactDeleted(2);
    book.table().MarkContactDeleted(4);
    book.setModified();
    QVERIFY(book.SaveContacts(3).ok);
    QCOMPARE(TestData::readFile(path_),
             contactRecord({u"a"_qs}) + contactRecord({u"c"_qs}) + contactRecord({u"e"_qs}));
}

// The program reads the file on another thread while the password window waits: a load from
// that read is the load that reads the file itself (rows, skipped records, where a new contact
// goes), and a missing file is still created by the load.
void TestContactFile::loadFromAnEarlierRead() {
    const QByteArray data = QByteArray(250, '\0') + contactRecord({u"甲"_qs, u"公司"_qs}) +
                            contactRecord({u"乙"_qs}).left(100);
    for (const bool present : {true, false}) {
        QFile::remove(path_);
        if (present)
            QVERIFY(TestData::writeFile(path_, data));
        std::future<ContactBook::FileRead> early = std::async(std::launch::async, &ContactBook::readFile, path_);
        ContactBook fromEarly(path_);
        const ContactBook::LoadResult loaded = fromEarly.LoadContacts(early.get());
        ContactBook direct(path_);
        const ContactBook::LoadResult expected = direct.LoadContacts();
        QVERIFY(loaded.ok && expected.ok);
        QVERIFY(QFileInfo(path_).isFile());
        QCOMPARE(loaded.skippedRecords, expected.skippedRecords);
        QCOMPARE(fromEarly.listRows(), direct.listRows());
        QVERIFY(fromEarly.AppendContactRow({u"丙"_qs}) && direct.AppendContactRow({u"丙"_qs}));
        const int last = fromEarly.table().count();
        QCOMPARE(fromEarly.table().recordNumber(last), direct.table().recordNumber(last));
        QCOMPARE(fromEarly.table().recordNumber(last), present ? 4 : 1);
    }
}

QTEST_GUILESS_MAIN(TestContactFile)

void TestContactFile::fieldChangedBeforeRowIsReadKeepsTheOthers() {
    // Loaded rows are decoded on first use; a change that comes first must not lose the rest.
    QByteArray second = contactRecord({u"李四"_qs, u"乙公司"_qs, {}, {}, u"北京"_qs});
    second.replace(30, 2, QByteArray("\xFF\x30", 2)); // an invalid byte pair in the company field
    QVERIFY(TestData::writeFile(path_, contactRecord({u"张三"_qs, u"甲公司"_qs}) + second));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    book.table().setField(2, kPhone, u"555"_qs);
    QCOMPARE(book.table().text(2, kAddress), u"北京"_qs);
    QByteArray expected = second;
    expected.replace(186, 3, QByteArray("555"));
    QCOMPARE(book.table().recordBytes(2), expected);
    // A row never read is written back as it was read.
    QCOMPARE(book.table().recordBytes(1), contactRecord({u"张三"_qs, u"甲公司"_qs}));
    QCOMPARE(book.table().FindContactRow(u"李四"_qs), 2);
}

// The list shows every row loaded, a record named "#" in the file too, and every row added,
// but no row deleted since; a rewrite moves no row out of it, a new load lists the new file.
void TestContactFile::listedRowsLeaveOutOnlyRowsDeletedSinceTheLoad() {
    QVERIFY(TestData::writeFile(path_, contactRecord({u"a"_qs}) + contactRecord({u"#"_qs}) +
                                           contactRecord({u"b"_qs}) + contactRecord({u"c"_qs})));
    ContactBook book(path_);
    QVERIFY(book.LoadContacts().ok);
    QCOMPARE(book.listedRows(), (QList<int>{1, 2, 3, 4}));
    book.table().MarkContactDeleted(3);
    QVERIFY(book.AppendContactRow({u"d"_qs}));
    QCOMPARE(book.listedRows(), (QList<int>{1, 2, 4, 5}));
    QVERIFY(book.table().isDeleted(2) && book.table().isDeleted(3)); // the same mark, listed or not
    book.setModified();
    QVERIFY(book.RewriteContacts().ok);
    QCOMPARE(book.listedRows(), (QList<int>{1, 2, 4, 5}));
    QVERIFY(book.LoadContacts().ok);
    QCOMPARE(book.table().count(), 3); // a, c, d: the rewrite left out both deleted rows
    QCOMPARE(book.listedRows(), (QList<int>{1, 2, 3}));
}

#include "test_contactfile.moc"

/*
 * Exercises the replacing of a stored file by way of a temporary file in the same folder, and the
 * later clearing of such temporaries when a write was cut short. The first test fixes which names
 * count as temporary. The second replaces a file and looks at its content, its mode and what else
 * is in the folder. The third plants leftovers among stored files and checks that the cleanup,
 * bound by the same naming form, takes nothing else. The tests that touch the disk work in
 * temporary folders of their own.
 */
#include "core/StoredFile.h"
#include "flatstore/HistoryFolder.h"
#include "core/HistoryFileName.h"
#include "support/TestData.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestStoredFile : public QObject {
    Q_OBJECT
private slots:
    void temporaryFormIsNoStoredName_data();
    void temporaryFormIsNoStoredName();
    void replaceLeavesOnlyTheFile_data();
    void replaceLeavesOnlyTheFile();
    void leftoverTemporariesAreRemovedNothingElse();
};

void TestStoredFile::temporaryFormIsNoStoredName_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("left by a write") << QByteArray(" Person.txt.velmora-AbC123") << true;
    QTest::newRow("history left") << QByteArray(" 张三.AbCdEf.velmora-000000") << true;
    // A customer's history file is named after the customer, who may be called anything.
    QTest::newRow("customer with a dot") << QByteArray("张三.AbCdEf") << false;
    QTest::newRow("like Qt's form") << QByteArray("Person.txt.AbC123") << false;
    // The name goes through fileNameFor because a customer may be called exactly like a leftover.
    // Whatever file name the mapping gives must stay outside the temporary form, or the cleanup
    // would delete that customer's history.
    QTest::newRow("customer named like the mark")
        << HistoryFileName::fileNameFor(u"Person.txt.velmora-AbC123"_qs).toUtf8() << false;
    QTest::newRow("mapped name") << HistoryFileName::fileNameFor(u"a:b.velmora-AbC123"_qs).toUtf8() << false;
    QTest::newRow("GBK name") << TestData::gbk(u"张三.velmora-AbC123"_qs) << false;
    // Five characters after the mark, where the accepted rows have six.
    QTest::newRow("tag too short") << QByteArray(" Person.txt.velmora-AbC12") << false;
    QTest::newRow("tag not letters") << QByteArray(" Person.txt.velmora-AbC12-") << false;
    QTest::newRow("no file name") << QByteArray(" .velmora-AbC123") << false;
}

void TestStoredFile::temporaryFormIsNoStoredName() {
    QFETCH(QByteArray, name);
    QFETCH(bool, temporary);
    QCOMPARE(StoredFile::isTemporaryName(name), temporary);
}

void TestStoredFile::replaceLeavesOnlyTheFile_data() {
    QTest::addColumn<bool>("existed");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("mode");
    // An export follows the process umask: with 022, 0666 & ~022 gives 0644.
    const int umaskMode = 0666 & ~TestData::umask();
    QTest::newRow("private, new") << false << int(StoredFile::Access::Private) << 0600;
    QTest::newRow("private, over a 0644 file") << true << int(StoredFile::Access::Private) << 0600;
    QTest::newRow("export, new") << false << int(StoredFile::Access::Umask) << umaskMode;
    // An export keeps the mode of the file it replaces, while a private write narrows 0644 to
    // 0600.
    QTest::newRow("export, over a 0640 file") << true << int(StoredFile::Access::Umask) << 0640;
}

void TestStoredFile::replaceLeavesOnlyTheFile() {
    QFETCH(bool, existed);
    QFETCH(int, access);
    QFETCH(int, mode);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"张三"_qs);
    if (existed) {
        QVERIFY(TestData::writeFile(path, "old"));
        // The old mode differs from 0600 in the private case, so a write that merely kept it would
        // fail the mode check below.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(),
                         access == int(StoredFile::Access::Private) ? 0644 : 0640),
                 0);
    }
    QVERIFY(StoredFile::replace(path, "new content", StoredFile::Access(access)));
    QCOMPARE(TestData::readFile(path), QByteArray("new content"));
    QCOMPARE(TestData::mode(path), mode);
    // Hidden and system entries are listed too, so a temporary left behind shows up whatever its
    // name.
    QCOMPARE(
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{u"张三"_qs});
}

void TestStoredFile::leftoverTemporariesAreRemovedNothingElse() {
    QTemporaryDir tmp;
    const QStringList leftovers{u" Person.txt.velmora-AbC123"_qs, u" 张三.velmora-zZ9yY8"_qs};
    // The last name has the leading blank and the mark, but a tag of four characters, so it must
    // survive.
    const QStringList stored{u"Person.txt"_qs, u"张三"_qs, u"张三.AbCdEf"_qs, u"Person.txt.AbC123"_qs,
                             u" note.velmora-AbC1"_qs};
    for (const QString& name : leftovers + stored)
        QVERIFY(TestData::writeFile(tmp.filePath(name), "x"));
    QVERIFY(QDir().mkdir(tmp.filePath(u" folder.velmora-AbC123"_qs))); // not a file the program made
    QCOMPARE(StoredFile::removeLeftoverTemporaries(tmp.path()), 2);
    QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList expected = stored + QStringList{u" folder.velmora-AbC123"_qs};
    // Both lists are sorted because the folder's listing order need not match the order they were
    // built in.
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
}

QTEST_GUILESS_MAIN(TestStoredFile)
#include "test_stored_file.moc"

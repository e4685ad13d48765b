/*
 * Checks what ends up on disk, in the backup and in memory when a file of 60-byte Cp936 reminder
 * records is loaded, appended to, flagged and compacted, and how the list of one day's reminders
 * is drawn from the table. Most tests build exact byte images, write them into a temporary folder,
 * drive a ReminderBook over the two paths and compare the bytes left behind. Functions ending in
 * _data supply rows to the test of the same name, which runs once per row. Dates are passed in as
 * fixed values, so no result depends on the day of the run.
 */
#include "core/Cp936.h"
#include "flatstore/ReminderBook.h"
#include "reminders/TodayList.h"
#include "support/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

using TestData::gbk;
using TestData::readFile;
using TestData::writeFile;

namespace {

// The explicit length matters: built from the pointer alone, the array would end at the first NUL
// and be empty, and records made with it would be 58 bytes long.
const QByteArray kLive("\x00\x00", 2);
// This is the value toBytes writes for a deleted record. Reading is wider and takes other non-zero
// flags as deleted too.
const QByteArray kFFFF("\xFF\xFF", 2);

// A 60-byte record as another writer may have left it: each text blank-padded, the flag as given.
QByteArray raw(const QString& name, const QString& date, const QString& memo,
               const QByteArray& flag = kLive) {
    // The offsets follow from the widths: name at 0, date at 10, memo at 18, flag at 58, and 10 +
    // 8 + 40 + 2 = 60. Tests that patch single bytes rely on these positions.
    return Cp936::fixedField(name, 10) + Cp936::fixedField(date, 8) + Cp936::fixedField(memo, 40) + flag;
}

// A whole record of zeros. Its zero date at bytes 10 to 17 is what makes parse stop.
QByteArray endMark() {
    return QByteArray(60, '\0');
}

} // namespace

// QtTest finds the private slots by name through the meta-object and runs them in the order
// declared, so a new test needs only a slot here and, for rows, a matching _data slot.
class TestReminderFile : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test, and again before each data row, so nothing one row
    // leaves on disk reaches the next.
    void init();

    void recordBytes_data();
    void recordBytes();
    void readingTrimsAndFlags_data();
    void readingTrimsAndFlags();

    void parse_data();
    void parse();

    void loadBacksUpThenCompacts();
    void compactionKeepsFieldsEndingInALeadByte();
    void loadMissingOrEmptyFile_data();
    void loadMissingOrEmptyFile();
    void loadStopsAtTheLimit();
    void loadFromAnEarlierRead_data();
    void loadFromAnEarlierRead();
    void loadKeepsTheFileWhenTheBackupCannotBeWritten();

    void addAppendsAfterTheLastWholeRecord_data();
    void addAppendsAfterTheLastWholeRecord();
    void addToAFullTableWritesNothing();
    void deleteFlagsEveryRecordOfThatDate();
    void deleteAfterAStartThatFoundTheFileBackedUp();
    void deleteCustomerReminders();
    void rewriteLeavesAMissingOrEmptyFileAlone();
    void unreadableFileIsNeverRewritten();

    void todayLines();
    void todayDates_data();
    void todayDates();
    void todayFileAndRemoval();
    void promptTable_data();
    void promptTable();

private:
    // Owns the folder: destroying or replacing the object deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only a path. The file does not exist until a test writes it or a load creates it.
    QString file_;
    QString backup_;
};

void TestReminderFile::init() {
    // Assigning the new folder destroys the one from the previous test or row, which removes its
    // files.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->path() + u"/Reminder"_qs;
    backup_ = dir_->path() + u"/Reminder.bk"_qs;
}

// The expected name in memory is given apart from the expected bytes because the two are padded in
// different units: memory counts characters, the file counts bytes.
void TestReminderFile::recordBytes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("nameInMemory");
    const QString date = u"03月07日"_qs;
    // In the file 张三 takes 4 bytes and gets 6 blanks; in memory it is 2 characters and gets 8.
    QTest::newRow("short name, live")
        << u"张三"_qs << u"生日"_qs << false
        << (gbk(u"张三"_qs) + QByteArray(6, ' ') + gbk(date) + gbk(u"生日"_qs) + QByteArray(36, ' ') + kLive)
        << u"张三        "_qs;
    QTest::newRow("deleted is FF FF")
        << u"ab"_qs << QString() << true
        << (QByteArray("ab") + QByteArray(8, ' ') + gbk(date) + QByteArray(40, ' ') + kFFFF)
        << u"ab        "_qs;
    // Only five of six Chinese characters fit ten bytes: memory holds what the file keeps, so
    // the table is the same before and after the next start.
    QTest::newRow("chinese name cut to 10 bytes")
        << u"张三李四王五"_qs << QString() << false
        << (gbk(u"张三李四王"_qs) + gbk(date) + QByteArray(40, ' ') + kLive) << u"张三李四王     "_qs;
    // The letter and four Chinese characters make 1 + 8 = 9 bytes. The fifth would need bytes 10
    // and 11, so it is dropped whole and one blank fills the field.
    QTest::newRow("never half a character")
        << u"a张三李四王"_qs << QString() << false
        << (gbk(u"a张三李四"_qs) + " " + gbk(date) + QByteArray(40, ' ') + kLive) << u"a张三李四     "_qs;
    // One byte per letter makes both limits fall at the same place, so neither form needs padding.
    QTest::newRow("latin name cut to 10 characters")
        << u"abcdefghijkl"_qs << QString() << false
        << (QByteArray("abcdefghij") + gbk(date) + QByteArray(40, ' ') + kLive) << u"abcdefghij"_qs;
    // Forty characters would fit a limit counted in characters but take 80 bytes. The 40-byte
    // field keeps the first 20.
    const QString longMemo(40, u'事');
    QTest::newRow("40 chinese memo keeps 20")
        << u"x"_qs << longMemo << false
        << (QByteArray("x") + QByteArray(9, ' ') + gbk(date) + gbk(QString(20, u'事')) + kLive)
        << u"x         "_qs;
}

void TestReminderFile::recordBytes() {
    QFETCH(QString, name);
    QFETCH(QString, memo);
    QFETCH(bool, deleted);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, nameInMemory);
    ReminderRecord r = ReminderRecord::make(name, u"03月07日"_qs, memo);
    r.deleted = deleted;
    QCOMPARE(r.name, nameInMemory);
    // The text sizes here are in characters, while toBytes below is measured in bytes. Both must
    // hold whatever the mix of Chinese and Latin text.
    QCOMPARE(r.name.size(), 10);
    QCOMPARE(r.date.size(), 8);
    QCOMPARE(r.memo.size(), 40);
    QCOMPARE(r.toBytes().size(), 60);
    QCOMPARE(r.toBytes(), bytes);
    // A whole file's converter: the second time the texts come from what it converted before,
    // and a record that shares only some texts with it mixes both.
    ReminderRecord::Converter converter;
    QCOMPARE(converter.toBytes(r), bytes);
    QCOMPARE(converter.toBytes(r), bytes);
    // The name and date stay those of r, so the converter can reuse them, while the memo is new to
    // it. The expected bytes come from the record's own toBytes, which does not go through this
    // converter.
    ReminderRecord other = r;
    other.memo = ReminderRecord::fixedChars(u"回访"_qs, 40);
    QCOMPARE(converter.toBytes(other), other.toBytes());
    // Going back to the first record shows that converting the other memo did not disturb what was
    // remembered for this one.
    QCOMPARE(converter.toBytes(r), bytes);
}

// Two rules are covered: padding is dropped only at the end of a text, and a record is live only
// when both flag bytes are zero.
void TestReminderFile::readingTrimsAndFlags_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("live") << raw(u"张三"_qs, u"03月07日"_qs, u"m"_qs) << u"张三"_qs << u"03月07日"_qs
                          << false;
    QTest::newRow("FF FF") << raw(u"a"_qs, u"1"_qs, u""_qs, kFFFF) << u"a"_qs << u"1"_qs << true;
    QTest::newRow("01 00") << raw(u"a"_qs, u"1"_qs, u""_qs, QByteArray("\x01\x00", 2)) << u"a"_qs << u"1"_qs
                           << true;
    // Here the first flag byte is zero and only the second is set, so a check of the first byte
    // alone would read this record as live.
    QTest::newRow("00 80") << raw(u"a"_qs, u"1"_qs, u""_qs, QByteArray("\x00\x80", 2)) << u"a"_qs << u"1"_qs
                           << true;
    // The name becomes 'a', NUL, blank, NUL and then blanks, so NULs and blanks must be trimmed in
    // any mixture. The date text takes 1 + 2 + 1 + 2 = 6 bytes from offset 10, which leaves bytes
    // 16 and 17 for the NULs.
    QByteArray nuls = raw(u"a"_qs, u"3月7日"_qs, u""_qs);
    nuls[1] = '\0';
    nuls[2] = ' ';
    nuls[3] = '\0';
    nuls[16] = '\0';
    nuls[17] = '\0';
    QTest::newRow("trailing NULs and blanks") << nuls << u"a"_qs << u"3月7日"_qs << false;
    // A leading blank is part of the text. Code that matches names has to allow for it, as the
    // delete by customer does.
    QByteArray lead = raw(u" b"_qs, u" 1"_qs, u""_qs);
    QTest::newRow("leading blanks stay") << lead << u" b"_qs << u" 1"_qs << false;
}

void TestReminderFile::readingTrimsAndFlags() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, date);
    QFETCH(bool, deleted);
    const ReminderRecord r = ReminderRecord::fromBytes(bytes.constData());
    // The record holds texts padded to a fixed number of characters, so the expected value is
    // padded the same way before comparing.
    QCOMPARE(r.name, ReminderRecord::fixedChars(name, 10));
    QCOMPARE(r.date, ReminderRecord::fixedChars(date, 8));
    QCOMPARE(r.deleted, deleted);
    ReminderRecord::Converter converter;
    // The first pass meets the bytes for the first time, the second can answer from what the
    // converter remembers. Both must equal the plain fromBytes.
    for (int twice = 0; twice < 2; ++twice) {
        const ReminderRecord c = converter.fromBytes(bytes.constData());
        QCOMPARE(c.name, r.name);
        QCOMPARE(c.date, r.date);
        QCOMPARE(c.memo, r.memo);
        QCOMPARE(c.deleted, r.deleted);
    }
}

// Each row gives a file image and the names that should survive, in file order.
void TestReminderFile::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    const QByteArray a = raw(u"a"_qs, u"01月01日"_qs, u"x"_qs);
    const QByteArray b = raw(u"b"_qs, u"02月02日"_qs, u"y"_qs);
    const QByteArray gone = raw(u"gone"_qs, u"01月01日"_qs, u""_qs, kFFFF);
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("deleted skipped") << (a + gone + b) << QStringList{u"a"_qs, u"b"_qs};
    // Record b is live and whole but lies behind the end mark, so it must not be read.
    QTest::newRow("all-zero date ends the data") << (a + endMark() + b) << QStringList{u"a"_qs};
    // Only the eight date bytes decide where the data ends: this record still has its name, memo
    // and live flag, yet it stops the reading.
    QByteArray zeroDateOnly = b;
    zeroDateOnly.replace(10, 8, QByteArray(8, '\0'));
    QTest::newRow("zero date with a name still ends") << (a + zeroDateOnly + b) << QStringList{u"a"_qs};
    // Blanks are not zeros. A record with an empty date made of blanks counts, and reading goes on
    // past it.
    QByteArray blankDate = b;
    blankDate.replace(10, 8, QByteArray(8, ' '));
    QTest::newRow("blank date is a record") << (a + blankDate) << QStringList{u"a"_qs, u"b"_qs};
    // 60 + 59 = 119 bytes hold one whole record; the other 59 are left out although only one flag
    // byte is lacking.
    QTest::newRow("partial last record ignored") << (a + b.left(59)) << QStringList{u"a"_qs};
    QTest::newRow("odd length") << (a + b + QByteArray("xyz")) << QStringList{u"a"_qs, u"b"_qs};
}

// parse works on bytes alone and needs no book or file, so the reading rules are tested here
// without backup or compaction.
void TestReminderFile::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    const ReminderTable table = ReminderBook::parse(bytes);
    QStringList got;
    for (const ReminderRecord& r : table.records()) {
        QVERIFY(!r.deleted);
        got << r.name.trimmed();
    }
    QCOMPARE(got, names);
}

void TestReminderFile::loadBacksUpThenCompacts() {
    const QByteArray a = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    const QByteArray gone = raw(u"张三"_qs, u"04月01日"_qs, u"旧"_qs, kFFFF);
    const QByteArray odd = raw(u"李四"_qs, u"05月05日"_qs, u""_qs, QByteArray("\x01\x00", 2));
    const QByteArray b = raw(u"李四"_qs, u"12月31日"_qs, u"签约"_qs);
    // Six records and four stray bytes make 364 bytes, of which only a and b, 120 bytes, may
    // remain after the load.
    const QByteArray original =
        a + gone + odd + b + endMark() + raw(u"after"_qs, u"01月01日"_qs, u""_qs) + "tail";
    QVERIFY(writeFile(file_, original));
    // An existing backup must be replaced, not kept or added to.
    QVERIFY(writeFile(backup_, QByteArray("an older backup")));
    ReminderBook book(file_, backup_);
    const ReminderBook::LoadResult result = book.LoadReminders();
    QVERIFY(result.ok);
    QCOMPARE(result.beyondLimit, 0);
    QCOMPARE(book.table().count(), 2);
    // The backup is the file byte for byte, including the deleted records and everything behind
    // the end mark. Those parts leave the main file in the compaction, so this copy is where they
    // can still be found.
    QCOMPARE(readFile(backup_), original);
    QCOMPARE(readFile(file_), a + b);
    // The lines for one customer hold date and memo with the padding removed, joined by a tab. The
    // deleted record of 04月01日 does not appear.
    QCOMPARE(book.table().linesFor(u"张三"_qs), QStringList{u"03月07日\t生日"_qs});
    QCOMPARE(book.table().linesFor(u"李四"_qs), QStringList{u"12月31日\t签约"_qs});
}

void TestReminderFile::compactionKeepsFieldsEndingInALeadByte() {
    // Another writer cut "合同" between the date and the memo field: the date ends in the lead
    // byte, the memo starts with the trail byte. Compaction must write both fields back as read.
    QByteArray split = raw(u"王五"_qs, u""_qs, u""_qs);
    // Five digits and three bytes fill the date field exactly, so the lone lead byte CD sits at
    // offset 17 and its trail byte AE at offset 18. Decoding either field alone meets half a
    // character, and the bytes must still survive the round trip.
    split.replace(10, 8, QByteArray("41001\xBA\xCF\xCD"));
    split.replace(18, 3, QByteArray("\xAE\xB5\xBD"));
    const QByteArray a = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    QVERIFY(writeFile(file_, a + split));
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QCOMPARE(readFile(file_), a + split);
    QCOMPARE(book.table().toBytes(), a + split);
}

void TestReminderFile::loadMissingOrEmptyFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << false;
    QTest::newRow("empty") << true;
}

// Both starts end alike: an empty table, an empty file and no backup. A missing file is created by
// the load.
void TestReminderFile::loadMissingOrEmptyFile() {
    QFETCH(bool, exists);
    if (exists)
        QVERIFY(writeFile(file_, QByteArray()));
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QCOMPARE(book.table().count(), 0);
    QVERIFY(QFileInfo(file_).isFile());
    QCOMPARE(QFileInfo(file_).size(), 0);
    QVERIFY(!QFileInfo::exists(backup_));
}

void TestReminderFile::loadFromAnEarlierRead_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file
    const QByteArray a = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    const QByteArray gone = raw(u"张三"_qs, u"04月01日"_qs, u"旧"_qs, kFFFF);
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("compacted") << a + gone + raw(u"李四"_qs, u"12月31日"_qs, u"签约"_qs) + "tail";
    // Two identical live records: duplicates are kept, so there is nothing to compact.
    QTest::newRow("kept") << a + a;
}

// The program reads the file (and compares its backup) on another thread while the password
// window waits: a load from that read ends exactly as a load that reads the file itself, on disk
// and in the table, from a folder without a backup and from one a load has left.
void TestReminderFile::loadFromAnEarlierRead() {
    QFETCH(QByteArray, file);
    // Removes the path first, so an absent value really means no file, then writes the content if
    // there is one. It returns true when there was nothing to write.
    const auto put = [&](const std::optional<QByteArray>& content, const QString& path) {
        QFile::remove(path);
        return !content || writeFile(path, *content);
    };
    // optional keeps "no file" apart from "an empty file". The first round of the "no file" row
    // starts without one, the second starts with the empty file the load created.
    std::optional<QByteArray> fileBefore = file.isEmpty() ? std::nullopt : std::optional(file);
    std::optional<QByteArray> backupBefore;
    for (int round = 0; round < 2; ++round) {
        QVERIFY(put(fileBefore, file_) && put(backupBefore, backup_));
        ReminderBook now(file_, backup_);
        const ReminderBook::LoadResult loaded = now.LoadReminders();
        const QByteArray fileAfter = readFile(file_);
        const std::optional<QByteArray> backupAfter =
            QFileInfo::exists(backup_) ? std::optional(readFile(backup_)) : std::nullopt;

        // The load above may have changed both files, so the same starting state is put back
        // before the second way of loading is tried.
        QVERIFY(put(fileBefore, file_) && put(backupBefore, backup_));
        // launch::async forces a real second thread; the default policy could delay the read until
        // get() and run it on this one. The paths are copied into the task.
        std::future<ReminderBook::FileRead> early =
            std::async(std::launch::async, &ReminderBook::readFile, file_, backup_);
        ReminderBook later(file_, backup_);
        // get() waits for the reading thread to finish, so the load begins with the completed read
        // in hand.
        const ReminderBook::LoadResult fromEarly = later.LoadReminders(early.get());
        QCOMPARE(fromEarly.ok, loaded.ok);
        QCOMPARE(fromEarly.beyondLimit, loaded.beyondLimit);
        QCOMPARE(later.table().toBytes(), now.table().toBytes());
        QCOMPARE(readFile(file_), fileAfter);
        // Comparing optionals also catches a backup that exists after one load and not after the
        // other, even if it is empty.
        QCOMPARE(QFileInfo::exists(backup_) ? std::optional(readFile(backup_)) : std::nullopt, backupAfter);
        QVERIFY(QFileInfo(file_).isFile());
        // The next round starts from what this load left.
        fileBefore = fileAfter;
        backupBefore = backupAfter;
    }
}

// The file has 1 deleted and 20002 live records. The deleted one does not use up the limit, so
// 20000 are loaded and 2 are reported as beyond it.
void TestReminderFile::loadStopsAtTheLimit() {
    QByteArray original;
    original.reserve(20003 * 60);
    const QByteArray r = raw(u"x"_qs, u"01月01日"_qs, u""_qs);
    original += raw(u"gone"_qs, u"01月01日"_qs, u""_qs, kFFFF);
    for (int i = 0; i < 20002; ++i)
        original += r;
    QVERIFY(writeFile(file_, original));
    ReminderBook book(file_, backup_);
    const ReminderBook::LoadResult result = book.LoadReminders();
    QVERIFY(result.ok);
    QCOMPARE(book.table().count(), ReminderTable::kLoadLimit);
    QCOMPARE(result.beyondLimit, 2);
    // Compaction writes only the loaded records, 1,200,000 bytes. The two beyond the limit remain
    // in the backup alone, which is why it must equal the original.
    QCOMPARE(QFileInfo(file_).size(), qint64(20000) * 60);
    QCOMPARE(readFile(backup_), original);
}

void TestReminderFile::loadKeepsTheFileWhenTheBackupCannotBeWritten() {
    const QByteArray original =
        raw(u"a"_qs, u"01月01日"_qs, u""_qs) + raw(u"b"_qs, u"01月01日"_qs, u""_qs, kFFFF);
    QVERIFY(writeFile(file_, original));
    // A folder with something in it stands at the backup path, so no file can be written or moved
    // there.
    QVERIFY(QDir().mkpath(backup_ + u"/x"_qs));
    ReminderBook book(file_, backup_);
    const ReminderBook::LoadResult result = book.LoadReminders();
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QDir::toNativeSeparators(backup_)));
    // Without a backup the file must not be compacted: the deleted record b is still in it. The
    // table is filled all the same and holds the one live record, so a failed load does not mean
    // an empty table.
    QCOMPARE(readFile(file_), original);
    QCOMPARE(book.table().count(), 1);
}

// The first column is the file before the add, the second the part that must still precede the new
// record. Record b is flagged deleted and yet kept, as adding does not compact.
void TestReminderFile::addAppendsAfterTheLastWholeRecord_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray a = raw(u"a"_qs, u"01月01日"_qs, u""_qs);
    const QByteArray b = raw(u"b"_qs, u"02月02日"_qs, u""_qs, kFFFF);
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("whole records") << (a + b) << (a + b);
    // 120 + 25 bytes round down to 120. The new record starts there and, being longer than any
    // partial record, covers the leftover completely.
    QTest::newRow("partial record overwritten") << (a + b + QByteArray(25, 'z')) << (a + b);
    QTest::newRow("only a partial record") << QByteArray(59, 'z') << QByteArray();
}

void TestReminderFile::addAppendsAfterTheLastWholeRecord() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, kept);
    // The file changed behind the table's back after the load: the record still lands on a
    // record boundary.
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QVERIFY(writeFile(file_, before));
    const ReminderRecord record = ReminderRecord::make(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    QVERIFY(book.AddReminder(record).ok);
    QCOMPARE(readFile(file_), kept + record.toBytes());
    // The add takes its position from the file's current length, not from the table: the table
    // knows just the new record, whatever the file already held.
    QCOMPARE(book.table().count(), 1);
    QVERIFY(!QFileInfo::exists(backup_));
}

// A load fills at most kLoadLimit records, and the table has one slot more, so exactly one add
// succeeds after a full load.
void TestReminderFile::addToAFullTableWritesNothing() {
    QByteArray original;
    const QByteArray r = raw(u"x"_qs, u"01月01日"_qs, u""_qs);
    for (int i = 0; i < ReminderTable::kLoadLimit; ++i)
        original += r;
    QVERIFY(writeFile(file_, original));
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    const ReminderRecord last = ReminderRecord::make(u"y"_qs, u"02月02日"_qs, QString());
    QVERIFY(book.AddReminder(last).ok);
    QCOMPARE(book.table().count(), ReminderTable::kSlots);
    const QByteArray full = readFile(file_);
    QCOMPARE(full.size(), qsizetype(ReminderTable::kSlots) * 60);
    const ReminderBook::Result refused =
        book.AddReminder(ReminderRecord::make(u"z"_qs, u"03月03日"_qs, QString()));
    // The refusal must come before anything is written. Otherwise the file would gain a record
    // that the table does not hold.
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error, ReminderBook::fullError());
    QCOMPARE(book.table().count(), ReminderTable::kSlots);
    QCOMPARE(readFile(file_), full);
}

// The two records of 03月07日 differ in memo and both go, as only name and date select them. The
// same customer's other date and the other customer's same date stay.
void TestReminderFile::deleteFlagsEveryRecordOfThatDate() {
    const QByteArray a1 = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    const QByteArray a2 = raw(u"张三"_qs, u"03月07日"_qs, u"纪念日"_qs);
    const QByteArray a3 = raw(u"张三"_qs, u"04月01日"_qs, u"x"_qs);
    const QByteArray b1 = raw(u"李四"_qs, u"03月07日"_qs, u"y"_qs);
    QVERIFY(writeFile(file_, a1 + a2 + a3 + b1));
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QVERIFY(book.DeleteReminder(u"张三"_qs, u"03月07日"_qs).ok);
    // Takes the record by value, so the originals stay usable for the later comparisons; bytes 58
    // and 59 are the flag.
    auto flagged = [](QByteArray r) { return r.replace(58, 2, kFFFF); };
    // The backup shows the file as it was just before the delete. The second delete below moves it
    // on by one step, to the file with the first two flags set.
    QCOMPARE(readFile(backup_), a1 + a2 + a3 + b1);
    QCOMPARE(readFile(file_), flagged(a1) + flagged(a2) + a3 + b1);
    QCOMPARE(book.table().linesFor(u"张三"_qs), QStringList{u"04月01日\tx"_qs});
    // A second rewrite keeps the flagged records in the file; the next load drops them.
    QVERIFY(book.DeleteReminder(u"李四"_qs, u"03月07日"_qs).ok);
    QCOMPARE(readFile(backup_), flagged(a1) + flagged(a2) + a3 + b1);
    QCOMPARE(readFile(file_), flagged(a1) + flagged(a2) + a3 + flagged(b1));
    ReminderBook next(file_, backup_);
    QVERIFY(next.LoadReminders().ok);
    QCOMPARE(readFile(file_), a3);
}

void TestReminderFile::deleteAfterAStartThatFoundTheFileBackedUp() {
    // The start leaves a file equal to its backup alone; a delete afterwards still writes.
    const QByteArray a = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    const QByteArray b = raw(u"李四"_qs, u"12月31日"_qs, u"签约"_qs);
    QVERIFY(writeFile(file_, a + b));
    QVERIFY(writeFile(backup_, a + b));
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QCOMPARE(readFile(file_), a + b);
    // The backup matched the file at the start, but that must not make a later delete skip its
    // write.
    QVERIFY(book.DeleteReminder(u"李四"_qs, u"12月31日"_qs).ok);
    // replace changes the array in place, so it works on a copy of the constant record.
    QCOMPARE(readFile(file_), a + QByteArray(b).replace(58, 2, kFFFF));
    ReminderBook next(file_, backup_);
    QVERIFY(next.LoadReminders().ok);
    QCOMPARE(readFile(file_), a);
}

// The whole name must match, so 张三丰 is kept although it begins with 张三. Blanks around the name do
// not count: the record stored with a leading blank is flagged too.
void TestReminderFile::deleteCustomerReminders() {
    const QByteArray a1 = raw(u"张三"_qs, u"03月07日"_qs, u"生日"_qs);
    const QByteArray b1 = raw(u"张三丰"_qs, u"03月07日"_qs, u"y"_qs);
    const QByteArray a2 = raw(u" 张三"_qs, u"05月01日"_qs, u""_qs);
    QVERIFY(writeFile(file_, a1 + b1 + a2));
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QVERIFY(book.DeleteCustomerReminders(u"张三"_qs).ok);
    auto flagged = [](QByteArray r) { return r.replace(58, 2, kFFFF); };
    QCOMPARE(readFile(file_), flagged(a1) + b1 + flagged(a2));
    QVERIFY(book.table().linesFor(u"张三"_qs).isEmpty());
    QCOMPARE(book.table().linesFor(u"张三丰"_qs).size(), 1);
}

void TestReminderFile::rewriteLeavesAMissingOrEmptyFileAlone() {
    ReminderBook book(file_, backup_);
    QVERIFY(book.LoadReminders().ok);
    QVERIFY(book.AddReminder(ReminderRecord::make(u"a"_qs, u"01月01日"_qs, QString())).ok);
    // The table still holds the record when its file disappears. The delete then succeeds without
    // recreating the file and without making a backup.
    QVERIFY(QFile::remove(file_));
    QVERIFY(book.DeleteCustomerReminders(u"a"_qs).ok);
    QVERIFY(!QFileInfo::exists(file_));
    QVERIFY(!QFileInfo::exists(backup_));
    QVERIFY(writeFile(file_, QByteArray()));
    // The same for a file of zero length: the rewrite reports success but does not fill it from
    // the table.
    QVERIFY(book.RewriteReminderFile().ok);
    QCOMPARE(QFileInfo(file_).size(), 0);
    QVERIFY(!QFileInfo::exists(backup_));
}

void TestReminderFile::unreadableFileIsNeverRewritten() {
    if (::geteuid() == 0)
        QSKIP("permissions do not stop root");
    const QByteArray original = raw(u"a"_qs, u"01月01日"_qs, u""_qs);
    QVERIFY(writeFile(file_, original));
    // Write permission alone is the telling case: the system would let a rewrite overwrite the
    // file, so it is the book that has to refuse after failing to read it.
    QVERIFY(QFile::setPermissions(file_, QFileDevice::WriteOwner));
    ReminderBook book(file_, backup_);
    const ReminderBook::LoadResult load = book.LoadReminders();
    QVERIFY(!load.ok);
    QVERIFY(load.error.contains(QDir::toNativeSeparators(file_)));
    const ReminderBook::Result rewrite = book.DeleteCustomerReminders(u"a"_qs);
    QVERIFY(!rewrite.ok);
    // Read permission is given back so that the test itself can compare the contents.
    QVERIFY(QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readFile(file_), original);
}

// Of four records two are due: one has another date and one is flagged deleted. The others come
// out in table order.
void TestReminderFile::todayLines() {
    ReminderTable table;
    table.append(ReminderRecord::make(u"张三"_qs, u"03月07日"_qs, u"生日"_qs));
    table.append(ReminderRecord::make(u"李四"_qs, u"04月01日"_qs, u"x"_qs));
    ReminderRecord gone = ReminderRecord::make(u"王五"_qs, u"03月07日"_qs, u"已删除"_qs);
    gone.deleted = true;
    table.append(gone);
    table.append(ReminderRecord::make(u"abc"_qs, u"03月07日"_qs, QString()));
    const QStringList lines = table.dueOn(QDate(2005, 3, 7));
    // Every field as the table holds it: 10, 8 and 40 characters, trailing blanks included.
    QCOMPARE(lines, (QStringList{u"张三        \t03月07日  \t生日"_qs + QString(38, u' '),
                                 u"abc       \t03月07日  \t"_qs + QString(40, u' ')}));
    // In memory 03月07日 is 6 characters and gets 2 blanks to make 8. Encoded, that is 8 + 2 = 10
    // bytes, not the 8 of a record's date field, because the list is padded by characters and not
    // cut to bytes.
    const QByteArray date = gbk(u"03月07日"_qs) + "  ";
    // For the same reason the name takes 4 + 8 = 12 bytes here. Each line ends in CR LF, the last
    // one included.
    QCOMPARE(TodayList::fileBytes(lines), gbk(u"张三"_qs) + QByteArray(8, ' ') + '\t' + date + '\t' +
                                              gbk(u"生日"_qs) + QByteArray(38, ' ') + "\r\n" + "abc" +
                                              QByteArray(7, ' ') + '\t' + date + '\t' + QByteArray(40, ' ') +
                                              "\r\n");
}

// The stored date is compared as text with the month and day of the given date. It is not parsed,
// so a missing zero or a leading blank prevents a match, and an impossible day never rolls over
// into the next month.
void TestReminderFile::todayDates_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("due");
    QTest::newRow("same day") << u"03月07日"_qs << QDate(2005, 3, 7) << true;
    QTest::newRow("year plays no part") << u"03月07日"_qs << QDate(1999, 3, 7) << true;
    QTest::newRow("typed without zero") << u"3月07日"_qs << QDate(2005, 3, 7) << false;
    QTest::newRow("leap day in a leap year") << u"02月29日"_qs << QDate(2024, 2, 29) << true;
    QTest::newRow("leap day otherwise") << u"02月29日"_qs << QDate(2023, 3, 1) << false;
    QTest::newRow("no such day") << u"02月31日"_qs << QDate(2023, 3, 3) << false;
    QTest::newRow("leading blank") << u" 03月07日"_qs << QDate(2005, 3, 7) << false;
}

void TestReminderFile::todayDates() {
    QFETCH(QString, stored);
    QFETCH(QDate, date);
    QFETCH(bool, due);
    ReminderTable table;
    table.append(ReminderRecord::make(u"a"_qs, stored, QString()));
    QCOMPARE(table.dueOn(date).size(), due ? 1 : 0);
}

void TestReminderFile::todayFileAndRemoval() {
    const QString path = dir_->path() + u"/今日提醒.txt"_qs;
    // Old content must be replaced as a whole, since the list is valid for one day.
    QVERIFY(writeFile(path, QByteArray("stale list from another day\r\n")));
    const TodayList::WriteResult written = TodayList::write(path, {u"a\tb\tc"_qs});
    QVERIFY(written.ok);
    QVERIFY(written.written);
    QCOMPARE(readFile(path), QByteArray("a\tb\tc\r\n"));
    // The same list again: reported as written, the file left as it is (the same inode).
    const auto inode = [&path] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // Has to be taken before the second write, or there would be nothing to compare with.
    const ino_t before = inode();
    const TodayList::WriteResult again = TodayList::write(path, {u"a\tb\tc"_qs});
    QVERIFY(again.ok && again.written);
    QCOMPARE(inode(), before);
    QVERIFY(TodayList::write(path, {u"a\tb\td"_qs}).written);
    QCOMPARE(readFile(path), QByteArray("a\tb\td\r\n"));
    // An empty list removes the file, so no old list stays behind. The result is ok but not
    // written, which lets a caller tell this from a list that is there to be shown.
    const TodayList::WriteResult none = TodayList::write(path, {});
    QVERIFY(none.ok);
    QVERIFY(!none.written);
    QVERIFY(!QFileInfo::exists(path));
    // Removing a list that is already gone also counts as success.
    QVERIFY(TodayList::write(path, {}).ok);
    // A folder that is not empty now occupies the path, so it can be neither replaced nor written
    // to, and the error has to name it.
    QVERIFY(QDir().mkpath(path + u"/x"_qs));
    const TodayList::WriteResult failed = TodayList::write(path, {u"a"_qs});
    QVERIFY(!failed.ok);
    QVERIFY(failed.error.contains(QDir::toNativeSeparators(path)));
}

// The prompt is due only if the flag is exactly an upper-case N and the stored date is not
// today's. An absent date counts as another day.
void TestReminderFile::promptTable_data() {
    QTest::addColumn<QString>("viewRemind");
    QTest::addColumn<QString>("remindDate");
    QTest::addColumn<bool>("due");
    QTest::newRow("both absent") << u"N"_qs << QString() << true;
    QTest::newRow("N, another day") << u"N"_qs << u"20050306"_qs << true;
    QTest::newRow("N, today") << u"N"_qs << u"20050307"_qs << false;
    QTest::newRow("Y, another day") << u"Y"_qs << u"20050306"_qs << false;
    QTest::newRow("Y, absent date") << u"Y"_qs << QString() << false;
    QTest::newRow("lower-case n") << u"n"_qs << QString() << false;
}

void TestReminderFile::promptTable() {
    QFETCH(QString, viewRemind);
    QFETCH(QString, remindDate);
    QFETCH(bool, due);
    QCOMPARE(TodayList::promptDue(viewRemind, remindDate, QDate(2005, 3, 7)), due);
    // todayKey gives the form in which records store their dates, remindDateText the form of the
    // remindDate column. With 20050307 stored, promptDue answers false for the rest of that day.
    QCOMPARE(TodayList::todayKey(QDate(2005, 3, 7)), u"03月07日"_qs);
    QCOMPARE(TodayList::remindDateText(QDate(2005, 3, 7)), u"20050307"_qs);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReminderFile)
#include "test_reminder_file.moc"

// A book moved from a data folder to a server book and back: the files come back byte for
// byte, a folder copied from Windows arrives whole, and a target that is not empty is refused.

#include "book/CustomerBook.h"
#include "book/ServerBookAdmin.h"
#include "cli/CommandLine.h"
#include "core/Cp936.h"
#include "core/DataDir.h"
#include "reminders/TodayList.h"
#include "support/TestData.h"
#include "support/TestPostgres.h"

#include "../cli/CliRun.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using TestData::gbk;
using TestData::writeFile;

namespace {

// Drives the migrate command in process, through runCli, and judges it by exit status, printed
// text and the files left behind. A test first builds a data folder in its own subfolder of the
// shared temporary directory, then takes a new database from the one running PostgreSQL instance,
// so the tests do not meet each other's data. Two kinds of evidence are used: filesUnder compares
// folders by path and bytes, and printed compares what the commands show of a folder and of a
// server book. Qt Test calls initTestCase first and skips the tests if it fails.
CliRun cli(const QStringList& args) {
    return runCli([&args](QTextStream& out, QTextStream& err) { return RunCommandLine(args, out, err); });
}

// Every file under the folder, by its path inside it, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& root) {
    // The map sorts by path, so two folders compare equal whatever order the directory walk
    // returns. Only files are entered; an empty subfolder leaves no trace here.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), TestData::readFile(path));
    }
    return files;
}

// What the command line prints of a book: the list, some histories and reminders, the day's list.
QStringList printed(const QStringList& where, const QStringList& names, const QString& day) {
    // The order is fixed: the list at index 0, then history and reminders for each name in turn,
    // the day's list last. Two names give six entries, with the first name's history at index 1.
    QStringList out;
    out << cli(where + QStringList{u"list"_qs}).out;
    for (const QString& name : names) {
        out << cli(where + QStringList{u"history"_qs, name}).out;
        out << cli(where + QStringList{u"reminders"_qs, name}).out;
    }
    out << cli(where + QStringList{u"today"_qs, u"--date"_qs, day}).out;
    return out;
}

// One reminder as raw bytes: fields of 10, 8 and 40 bytes and a two-byte mark, FF FF for a deleted
// one and zero for a live one. A date such as 03月07日 fills its 8 bytes exactly, four digits at one
// byte and two characters at two.
QByteArray reminderBytes(const QString& name, const QString& date, const QString& memo, bool deleted = false) {
    return Cp936::fixedField(name, 10) + Cp936::fixedField(date, 8) + Cp936::fixedField(memo, 40) +
           (deleted ? QByteArray("\xFF\xFF", 2) : QByteArray(2, '\0'));
}

} // namespace

class TestServerMigration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programsFolderThereAndBackByteForByte();
    void windowsFolderArrivesWhole();
    void nonEmptyTargetsAreRefused();

private:
    ServerAddress freshBook();
    QTemporaryDir dir_;
};

void TestServerMigration::initTestCase() {
    QVERIFY(dir_.isValid());
    if (!TestPostgres::instance().running())
        QFAIL(qPrintable(TestPostgres::instance().error()));
}

// Stops the whole run with qFatal, because QVERIFY returns without a value and so cannot be used
// in a function that returns one. createDatabase alone gives no book; init is what makes migrate
// accept the database.
ServerAddress TestServerMigration::freshBook() {
    const ServerAddress address = TestPostgres::instance().createDatabase();
    const ServerBookAdmin::Outcome init = ServerBookAdmin::init(address);
    if (!init.ok)
        qFatal("book init failed: %s", qPrintable(init.error));
    return address;
}

void TestServerMigration::programsFolderThereAndBackByteForByte() {
    const QDate today = QDate::currentDate();
    const DataDir source(dir_.filePath(u"source/Data"_qs));
    QVERIFY(!source.ensureFolders());
    {
        // The folder as the program writes it: 5000 contacts, reminders, histories, two days' calls.
        std::unique_ptr<CustomerBook> book = CustomerBook::openDataFolder(source, today.addDays(-1));
        QVERIFY(book->contacts().load().ok);
        QVERIFY(book->reminders().load().ok);
        QList<ContactRecord> records;
        for (int i = 0; i < 5000; ++i) {
            ContactRecord r;
            // Every seventh record takes the other name form: 0 becomes 客户0, 7 becomes 客户1, 8
            // stays 张8. No name occurs twice.
            r[kName] = i % 7 == 0 ? u"客户%1"_qs.arg(i / 7) : u"张%1"_qs.arg(i);
            r[kCompany] = u"星河贸易有限公司第%1分部"_qs.arg(i % 50);
            r[kAddress] = u"上海市浦东新区世纪大道%1号"_qs.arg(i);
            r[kEMail] = u"c%1@example.com"_qs.arg(i);
            r[kCellPhone] = u"139%1"_qs.arg(i, 8, 10, QChar(u'0'));
            records.append(r);
        }
        QCOMPARE(book->contacts().importBatch(records).ids.size(), 5000);
        // Reminders and histories go by name, not by contact: 张0, 张7 and the other multiples of
        // seven up to 张119 have no contact of that name, and must still survive the move. The
        // reminders fall on three days, 40 on each.
        for (int i = 0; i < 120; ++i) {
            const QString name = u"张%1"_qs.arg(i);
            QVERIFY(book->reminders().add(name, TodayList::todayKey(today.addDays(i % 3)), u"生日 %1"_qs.arg(i)).ok);
            QVERIFY(book->histories().addEntry(name, u"24年03月%1日-来访"_qs.arg(i % 28 + 1, 2, 10, QChar(u'0'))).ok);
            QVERIFY(book->histories().addEntry(name, u"回访 %1"_qs.arg(i)).ok);
        }
        // A slash cannot stand in a file name, while histories are files named after the customer,
        // so this name has to survive a translation both ways.
        QVERIFY(book->histories().addEntry(u"a/b"_qs, u"斜杠名字"_qs).ok);
        QVERIFY(book->calls().open().isEmpty());
        QVERIFY(book->calls().append(u"L-13800138000 9:00:01"_qs).isEmpty());
        QVERIFY(book->calls().append(u"B-0105551234 9:10:00 张三"_qs).isEmpty());
        book->calls().close();
        QVERIFY(book->contacts().saveAtExit().ok);
    }
    {
        // The next start: the reminder file compacted with its backup, today's list written.
        std::unique_ptr<CustomerBook> book = CustomerBook::openDataFolder(source, today);
        QVERIFY(book->reminders().load().ok);
        QVERIFY(book->calls().open().isEmpty());
        QVERIFY(book->calls().append(u"L-021-12345678 8:01:02"_qs).isEmpty());
        book->calls().close();
        QVERIFY(TodayList::write(source.todayList(), book->reminders().dueOn(today)).ok);
    }
    const ServerAddress server = freshBook();
    CliRun run = cli({u"migrate"_qs, u"--from"_qs, source.root(), u"--to"_qs, server.url()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The histories are 120 names with two entries each plus the one for a/b: 241 entries of 121
    // customers. The calls are two from yesterday's session and one from today's.
    QVERIFY2(run.out.contains(u"5000 位联系人、120 条提醒、121 位客户的 241 条历史记录、2 天的 3 条通话记录"_qs),
             qPrintable(run.out));
    const QString back = dir_.filePath(u"back/Data"_qs);
    run = cli({u"migrate"_qs, u"--from"_qs, server.url(), u"--to"_qs, back});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QMap<QString, QByteArray> before = filesUnder(source.root());
    const QMap<QString, QByteArray> after = filesUnder(back);
    // The paths are compared first because value() returns empty bytes for a missing key, which
    // would pass for an empty file. This also catches files that exist only in the copy.
    QCOMPARE(after.keys(), before.keys());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key()));
}

void TestServerMigration::windowsFolderArrivesWhole() {
    const QString root = dir_.filePath(u"windows/Data"_qs);
    QVERIFY(QDir().mkpath(root + u"/History"_qs));
    QVERIFY(QDir().mkpath(root + u"/LogFiles"_qs));
    // A record whose name is all zero bytes is no contact; the load skips it.
    QByteArray person = TestData::contactRecord({u"张三"_qs, u"星河公司"_qs}) + QByteArray(250, '\0') +
                        TestData::contactRecord({u"李四"_qs, {}, {}, {}, {}, {}, {}, {}, u"01065881234"_qs});
    const DataDir windows(root);
    QVERIFY(writeFile(windows.personFile(), person));
    // The deleted reminder sits between two live ones, so the reader must step over it and still
    // find the last. Two of the three count as reminders.
    QVERIFY(writeFile(windows.reminderFile(), reminderBytes(u"张三"_qs, u"03月07日"_qs, u"生日"_qs) +
                                                  reminderBytes(u"张三"_qs, u"03月07日"_qs, u"旧"_qs, true) +
                                                  reminderBytes(u"李四"_qs, u"12月01日"_qs, u"签约"_qs)));
    // A history named in code page 936, as a zip tool copies it from Windows.
    const QByteArray gbkName = QFile::encodeName(root + u"/History/"_qs) + gbk(u"张三"_qs);
    {
        // QFile would encode the name in the local encoding, so the code page bytes go straight to
        // fopen. The four bytes of this name are not valid UTF-8.
        FILE* f = std::fopen(gbkName.constData(), "wb");
        QVERIFY(f);
        const QByteArray bytes = gbk(u"05年01月02日-第一\r\n05年01月03日-第二\r\n"_qs);
        QCOMPARE(std::fwrite(bytes.constData(), 1, bytes.size(), f), size_t(bytes.size()));
        std::fclose(f);
    }
    // This history has a normally encoded name, so the folder mixes both kinds; the contents are
    // code page 936 in both.
    QVERIFY(writeFile(root + u"/History/李四"_qs, gbk(u"06年02月03日-报价\r\n"_qs)));
    QVERIFY(writeFile(root + u"/LogFiles/24-03-07.txt"_qs, gbk(u"L-01065881234 9:00:01 李四\r\n"_qs)));

    const QStringList names{u"张三"_qs, u"李四"_qs};
    const QStringList folderPrint = printed({u"--data"_qs, root}, names, u"2024-03-07"_qs);
    // These two checks look at the folder's own output before it serves as the yardstick. 李四
    // stands behind the zeroed record and 第二 is in the history with the code page name; if both
    // sides lost them, the final comparison would still match.
    QVERIFY2(folderPrint.first().contains(u"李四"_qs), qPrintable(folderPrint.join(u'|')));
    QVERIFY(folderPrint.at(1).contains(u"第二"_qs));

    const ServerAddress server = freshBook();
    const CliRun run = cli({u"migrate"_qs, u"--from"_qs, root, u"--to"_qs, server.url()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(u"2 位联系人、2 条提醒、2 位客户的 3 条历史记录、1 天的 1 条通话记录"_qs), qPrintable(run.out));
    QCOMPARE(printed({u"--book"_qs, server.url()}, names, u"2024-03-07"_qs), folderPrint);
}

void TestServerMigration::nonEmptyTargetsAreRefused() {
    TestPostgres& postgres = TestPostgres::instance();
    const DataDir folder(dir_.filePath(u"small/Data"_qs));
    QVERIFY(!folder.ensureFolders());
    QVERIFY(writeFile(folder.personFile(), TestData::contactRecord({u"张三"_qs})));
    const ServerAddress server = freshBook();
    QCOMPARE(cli({u"migrate"_qs, u"--from"_qs, folder.root(), u"--to"_qs, server.url()}).status, 0);
    // Into a book that holds something: nothing is copied.
    CliRun run = cli({u"migrate"_qs, u"--from"_qs, folder.root(), u"--to"_qs, server.url()});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(u"只能复制到空的资料库"_qs));
    // One line means one contact: the refused second copy did not add 张三 again.
    QCOMPARE(cli({u"--book"_qs, server.url(), u"list"_qs}).out.count(u'\n'), 1);
    // Into a folder that holds a book.
    run = cli({u"migrate"_qs, u"--from"_qs, server.url(), u"--to"_qs, folder.root()});
    // The server book still holds a single contact here, so its size plays no part in this
    // refusal.
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(u"只能复制到空的资料文件夹"_qs));
    // A server book larger than the files can hold.
    QCOMPARE(postgres.sql(server.database,
                          u"INSERT INTO velmora.contacts (name) SELECT 'c' || n FROM generate_series(1, 5000) n"_qs),
             QString());
    const QString empty = dir_.filePath(u"big/Data"_qs);
    run = cli({u"migrate"_qs, u"--from"_qs, server.url(), u"--to"_qs, empty});
    QCOMPARE(run.status, 1);
    // The one migrated contact and the 5000 inserted ones make 5001, one more than the count the
    // first test brings back into files.
    QVERIFY2(run.err.contains(u"5001 位联系人"_qs), qPrintable(run.err));
    // The size is checked before anything is created, so the refusal leaves no half-made folder.
    QVERIFY(!QFileInfo::exists(empty));
    // Not a book at all.
    run = cli({u"migrate"_qs, u"--from"_qs, folder.root(), u"--to"_qs, postgres.createDatabase().url()});
    // This database comes from createDatabase without init, so it is empty and yet refused.
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(u"不是 Velmora 客户资料库"_qs));
}

// Supplies a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestServerMigration)
#include "test_server_migration.moc"

// The shared book on a PostgreSQL server: its address, what a desk is told when the server
// cannot be used, values stored as typed, and a server lost in the middle of a session.

#include "BookUnderTest.h"
#include "book/CustomerBook.h"
#include "book/ServerBookAdmin.h"
#include "book/ServerBookSetting.h"
#include "core/Cp936.h"
#include "core/Settings.h"
#include "support/ChineseSearchCases.h"
#include "support/TestData.h"
#include "cli/CommandLine.h"
#include "store/StoredText.h"
#include "support/TestPostgres.h"

#include "../cli/CliRun.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The day the desks' books are opened with. Calls are listed under it, as 2024-03-05 in
// commandLineOnAServerBook.
const QDate kDay(2024, 3, 5);

// Calls RunCommandLine inside the test process, so a case can check the exit status and both
// output streams directly.
CliRun cli(const QStringList& args) {
    return runCli([&args](QTextStream& out, QTextStream& err) { return RunCommandLine(args, out, err); });
}

} // namespace

// The cases that need a server share the one TestPostgres instance but take new databases from it,
// so the rows one case writes are not seen by another. Qt Test runs the slots in the order they
// are declared here.
class TestServerBook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void addresses_data();
    void addresses();
    void optionValuesCannotAddParameters();

    void refusalsNameTheServer_data();
    void refusalsNameTheServer();
    void staffRoleWritesRowsOnly();
    void valuesStoredAsTyped();
    void fieldsKeepTheFilesLimits();
    void commandLineOnAServerBook();
    void settingsKeepThePasswordSealed();
    void searchFindsAsOnAFolder();
    void aLostServerCostsNothingTyped();
    void anOlderBookIsUpgraded();

private:
    ServerAddress freshBook();
    // A book as the first published version left it: no change is announced to the desks.
    ServerAddress bookOfVersionOne();
};

// Qt Test calls this before the other slots and runs none of them when it fails, so a server that
// did not start is reported once instead of by each case.
void TestServerBook::initTestCase() {
    if (!TestPostgres::instance().running())
        QFAIL(qPrintable(TestPostgres::instance().error()));
}

// Ends the run with qFatal on failure, because QVERIFY and QFAIL return without a value and cannot
// be used in a function that returns an address.
ServerAddress TestServerBook::freshBook() {
    const ServerAddress address = TestPostgres::instance().createDatabase();
    const ServerBookAdmin::Outcome init = ServerBookAdmin::init(address);
    if (!init.ok)
        qFatal("book init failed: %s", qPrintable(init.error));
    return address;
}

// Makes a current book, then takes away what the upgrade is to put back. The triggers are dropped
// before velmora.announce_change(), since PostgreSQL refuses to drop a function that triggers
// still depend on.
ServerAddress TestServerBook::bookOfVersionOne() {
    const ServerAddress address = freshBook();
    const QString error = TestPostgres::instance().sql(
        address.database, u"DROP TRIGGER contacts_announce ON velmora.contacts; DROP TRIGGER reminders_announce ON "
                          "velmora.reminders; DROP TRIGGER history_announce ON velmora.history_entries; DROP FUNCTION "
                          "velmora.announce_change(); UPDATE velmora.book SET schema_version = 1"_qs);
    // sql() answers with the error text, so an empty string means that the statements went
    // through.
    if (!error.isEmpty())
        qFatal("cannot make a version 1 book: %s", qPrintable(error));
    return address;
}

// The same book is tried on both sides of the upgrade: first it must refuse to load, and after
// `book upgrade` two desks must load it and one must see the other's change.
void TestServerBook::anOlderBookIsUpgraded() {
    const ServerAddress address = bookOfVersionOne();
    std::unique_ptr<CustomerBook> old = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    QVERIFY(old->contacts().load().ok == false);
    const CliRun upgraded = cli({u"book"_qs, u"upgrade"_qs, address.url()});
    QCOMPARE(upgraded.status, 0);
    QVERIFY2(upgraded.out.contains(u"已从第 1 版升级到第 2 版"_qs), qPrintable(upgraded.out));
    // Now the desks hear each other.
    std::unique_ptr<CustomerBook> a = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    QVERIFY(a->contacts().load().ok);
    // Desk a has to be following before desk b adds its contact, as a never loads again and can
    // learn of the change only by being told.
    QVERIFY(a->follow() && a->link()->state() == SharedBookLink::State::Connected);
    std::unique_ptr<CustomerBook> b = CustomerBook::openServer(address, kDay, u"desk-2"_qs);
    QVERIFY(b->contacts().load().ok);
    QVERIFY(b->contacts().add(contact(u"张三"_qs)).result.ok);
    // The news arrives while the event loop runs, so the check is repeated for up to five seconds;
    // a single comparison could read a's list too early.
    QTRY_COMPARE_WITH_TIMEOUT(a->contacts().contacts().size(), 1, 5000);
}

// Rows with valid set to false leave the other columns empty, because addresses() returns before
// it fetches them.
void TestServerBook::addresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("display");
    QTest::newRow("host and port") << u"postgresql://staff@db.shop.lan:5433/book"_qs << true << u"db.shop.lan"_qs << 5433
                                   << u"book"_qs << u"staff"_qs << u"db.shop.lan:5433/book"_qs;
    // Nothing stands between the slashes, so the socket's folder and the user come from the query
    // part. A port that is not given reads as 0 and is left out of the displayed text.
    QTest::newRow("unix socket") << u"postgresql:///book?host=/run/postgresql&user=desk"_qs << true
                                 << u"/run/postgresql"_qs << 0 << u"book"_qs << u"desk"_qs << u"/run/postgresql/book"_qs;
    QTest::newRow("short scheme, ssl") << u"postgres://a@h/b?sslmode=verify-full"_qs << true << u"h"_qs << 0 << u"b"_qs
                                       << u"a"_qs << u"h/b"_qs;
    QTest::newRow("password never shown") << u"postgresql://u:s3cret@h/b"_qs << true << u"h"_qs << 0 << u"b"_qs << u"u"_qs
                                          << u"h/b"_qs;
    QTest::newRow("not postgresql") << u"mysql://h/b"_qs << false << QString() << 0 << QString() << QString() << QString();
    QTest::newRow("no database") << u"postgresql://h"_qs << false << QString() << 0 << QString() << QString() << QString();
    QTest::newRow("unknown parameter") << u"postgresql://h/b?service=x"_qs << false << QString() << 0 << QString()
                                       << QString() << QString();
    QTest::newRow("bad sslmode") << u"postgresql://h/b?sslmode=maybe"_qs << false << QString() << 0 << QString()
                                 << QString() << QString();
    // 99999 is above 65535, the highest TCP port.
    QTest::newRow("bad port") << u"postgresql:///b?port=99999"_qs << false << QString() << 0 << QString() << QString()
                              << QString();
    QTest::newRow("a folder") << u"/home/shop/Data"_qs << false << QString() << 0 << QString() << QString() << QString();
}

void TestServerBook::addresses() {
    QFETCH(QString, url);
    QFETCH(bool, valid);
    const ServerAddressParsed parsed = ServerAddress::parse(url);
    QCOMPARE(parsed.address.has_value(), valid);
    if (!valid) {
        QVERIFY(parsed.error.contains(u"共享资料库地址"_qs));
        return;
    }
    QTEST(parsed.address->host, "host");
    QTEST(parsed.address->port, "port");
    QTEST(parsed.address->database, "database");
    QTEST(parsed.address->user, "user");
    QTEST(parsed.address->display(), "display");
    QVERIFY(!parsed.address->url().contains(u"s3cret"_qs));
    QVERIFY(!parsed.address->display().contains(u"s3cret"_qs));
    // What the settings keep reads back as the same address (the password aside).
    ServerAddress again = *ServerAddress::parse(parsed.address->url()).address;
    // url() leaves the password out, so the address parsed from it has none. Copying it over lets
    // the comparison turn on the remaining parts.
    again.password = parsed.address->password;
    QCOMPARE(again, *parsed.address);
}

void TestServerBook::optionValuesCannotAddParameters() {
    // Decoded, the value is /tmp/a' host=evil x=' with its own quotes and spaces. In a libpq
    // connection string an unescaped quote would end the value there, and host=evil would count as
    // a parameter of its own.
    const ServerAddressParsed parsed =
        ServerAddress::parse(u"postgresql://h/b?sslrootcert=/tmp/a%27%20host%3Devil%20x%3D%27"_qs);
    QVERIFY(parsed.address);
    // The whole value stays one quoted value: libpq sees no second parameter.
    QCOMPARE(parsed.address->connectOptions(), u"sslrootcert='/tmp/a\\' host=evil x=\\''"_qs);
    // %3B decodes to a semicolon. A value holding one is refused outright, whereas the quote above
    // is kept and escaped.
    QVERIFY(!ServerAddress::parse(u"postgresql://h/b?sslrootcert=a%3Bhost%3Devil"_qs).address);
}

// The first column picks the branch that prepares the address in refusalsNameTheServer(), and the
// second is a piece of the message the desk must then see.
void TestServerBook::refusalsNameTheServer_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wrong password") << u"password"_qs << u"用户名或密码不正确"_qs;
    QTest::newRow("no such database") << u"database"_qs << u"服务器上没有数据库"_qs;
    QTest::newRow("not a book") << u"empty"_qs << u"不是 Velmora 客户资料库"_qs;
    QTest::newRow("newer book") << u"newer"_qs << u"比本程序认识的"_qs;
    QTest::newRow("older book") << u"older"_qs << u"velmora-cli book upgrade"_qs;
    QTest::newRow("no server there") << u"unreachable"_qs << u"无法连接服务器"_qs;
    QTest::newRow("no rights") << u"outsider"_qs << u"没有相应的权限"_qs;
}

// Each branch prepares an address that fails for one reason, and the checks after the branches are
// the same for all: the reason and the displayed address are named, and no contacts appear.
void TestServerBook::refusalsNameTheServer() {
    QFETCH(QString, which);
    QFETCH(QString, expected);
    TestPostgres& server = TestPostgres::instance();
    ServerAddress address;
    if (which == u"password") {
        // The book itself is in order and only the login is wrong, so the message has to be about
        // the login.
        address = server.as(freshBook(), TestPostgres::kPasswordUser, u"wrong"_qs);
    } else if (which == u"database") {
        address = freshBook();
        address.database = u"nobook"_qs;
    } else if (which == u"empty") {
        // The database exists but ServerBookAdmin::init was never run on it, so the server answers
        // and there is no book to find.
        address = server.createDatabase();
    } else if (which == u"newer") {
        address = freshBook();
        // The expected empty string is sql()'s sign of success; without this check a failed UPDATE
        // would leave an ordinary book behind.
        QCOMPARE(server.sql(address.database, u"UPDATE velmora.book SET schema_version = 99"_qs), QString());
    } else if (which == u"older") {
        address = bookOfVersionOne();
    } else if (which == u"unreachable") {
        address = freshBook();
        address.host = u"/tmp/no-server-here"_qs;
    } else {
        address = freshBook();
        // The role may log in but is granted nothing on the book. Roles belong to the whole
        // PostgreSQL server and not to one database, so this statement can succeed only once per
        // server.
        QCOMPARE(server.sql(address.database, u"CREATE ROLE outsider LOGIN"_qs), QString());
        address = server.as(address, u"outsider"_qs);
    }
    // Opening hands back a book even when the address cannot be used. The refusal comes from
    // reach() and again from load(), and both must give the same reason.
    std::unique_ptr<CustomerBook> book = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    const QString reached = book->reach();
    QVERIFY2(reached.contains(expected), qPrintable(reached));
    QVERIFY2(reached.contains(address.display()), qPrintable(reached));
    const ContactStore::LoadResult loaded = book->contacts().load();
    QVERIFY(!loaded.ok);
    QVERIFY(loaded.error.contains(expected));
    QVERIFY(book->contacts().contacts().isEmpty());
}

// Two roles use one database: the owner, who ran init, and velmora_staff, which init was told
// about. As staff, a row can be added to each of the four stores, while changes to the tables
// themselves must fail.
void TestServerBook::staffRoleWritesRowsOnly() {
    TestPostgres& server = TestPostgres::instance();
    const ServerAddress owner = server.createDatabase();
    const ServerBookAdmin::Outcome init = ServerBookAdmin::init(owner, u"velmora_staff"_qs);
    QVERIFY2(init.ok, qPrintable(init.error));
    QVERIFY(init.message.contains(u"velmora_staff"_qs));
    // A second init changes nothing.
    QVERIFY(!ServerBookAdmin::init(owner).ok);
    // A role's name is a name, never SQL.
    const ServerBookAdmin::Outcome odd = ServerBookAdmin::init(server.createDatabase(), u"x\"; DROP TABLE t; --"_qs);
    // The name contains a double quote, which would end a quoted SQL identifier if it were put
    // into the statement as it is.
    QVERIFY(!odd.ok);

    const ServerAddress staff = server.as(owner, u"velmora_staff"_qs);
    std::unique_ptr<CustomerBook> book = CustomerBook::openServer(staff, kDay, u"desk-1"_qs);
    QVERIFY(book->contacts().load().ok);
    QVERIFY(book->contacts().add(contact(u"张三"_qs)).result.ok);
    QVERIFY(book->histories().addEntry(u"张三"_qs, u"24年03月05日-来访"_qs).ok);
    QVERIFY(book->reminders().add(u"张三"_qs, u"03月05日"_qs, u"生日"_qs).ok);
    // append() returns an error text and no result object, so here empty means success.
    QVERIFY(book->calls().append(u"L-13800138000 9:00:01"_qs).isEmpty());
    // The tables are the owner's: the desks' role cannot change them.
    const ServerBookAdmin::Outcome upgrade = ServerBookAdmin::upgrade(staff);
    QVERIFY(upgrade.ok); // nothing to apply
    // SET ROLE makes the statement after it run with the staff role's rights. In this line and the
    // next an error text is the wanted outcome.
    QVERIFY(!server.sql(owner.database, u"SET ROLE velmora_staff; DROP TABLE velmora.contacts"_qs).isEmpty());
    QVERIFY(!server.sql(owner.database, u"SET ROLE velmora_staff; ALTER TABLE velmora.contacts ADD COLUMN x int"_qs).isEmpty());
}

// Sends texts full of quotes, backslashes, placeholders and SQL through the contacts and the
// histories, then reads them with a second book, so that the comparison is with what the server
// holds and not with the first book's memory.
void TestServerBook::valuesStoredAsTyped() {
    const ServerAddress address = freshBook();
    const QStringList hostile{u"O'Brien"_qs, u"a\\b\\'c"_qs, u"'; DROP TABLE velmora.contacts; --"_qs,
                              u"\"双引号\" $1 ?"_qs};
    {
        std::unique_ptr<CustomerBook> book = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
        QVERIFY(book->contacts().load().ok);
        for (const QString& text : hostile) {
            // Eight characters take at most 16 bytes in the files' encoding, within the 20 the
            // name keeps, so the name is not cut a second time. The full text goes into the
            // company and the address.
            ContactRecord r = contact(text.left(8), text);
            r[kAddress] = text;
            QVERIFY(book->contacts().add(r).result.ok);
            QVERIFY(book->histories().addEntry(text, text).ok);
        }
    }
    std::unique_ptr<CustomerBook> again = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    QVERIFY(again->contacts().load().ok);
    const QList<ContactId> ids = again->contacts().contacts();
    QCOMPARE(ids.size(), hostile.size());
    for (int i = 0; i < hostile.size(); ++i) {
        // The company may be shortened to its field's width, so it is compared with what
        // fitToField leaves; the address must come back whole. ids[i] belongs to hostile[i] only
        // because contacts are listed in the order they were added.
        QCOMPARE(again->contacts().listCell(ids[i], kCompany), fitToField(kCompany, hostile[i]));
        QCOMPARE(again->contacts().listCell(ids[i], kAddress), hostile[i]);
        QCOMPARE(again->histories().historyOf(hostile[i]).entries, QStringList{hostile[i]});
    }
}

// The limit is checked at two places with the same eleven characters: an add through the book cuts
// the name to ten, while a direct INSERT is refused and not cut.
void TestServerBook::fieldsKeepTheFilesLimits() {
    const ServerAddress address = freshBook();
    std::unique_ptr<CustomerBook> book = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    QVERIFY(book->contacts().load().ok);
    // Eleven Chinese characters are 22 bytes: the name keeps ten. A character the files cannot
    // hold is kept as the files keep it, so a move back to files changes nothing.
    ContactRecord r = contact(u"一二三四五六七八九十百"_qs, u"Café Ñandú 商行"_qs);
    const ContactId id = book->contacts().add(r).id;
    QVERIFY(id);
    QCOMPARE(book->contacts().listCell(id, kName), u"一二三四五六七八九十"_qs);
    QCOMPARE(book->contacts().listCell(id, kCompany), BookText(u"Café Ñandú 商行"_qs));
    // The server itself refuses a field beyond the files' width, whoever writes it.
    QVERIFY(!TestPostgres::instance()
                 .sql(address.database, u"INSERT INTO velmora.contacts (name) VALUES ('一二三四五六七八九十百')"_qs)
                 .isEmpty());
}

// One desk fills the book and closes it at the end of the block; each command then opens the book
// anew from its URL, so it shows only what reached the server.
void TestServerBook::commandLineOnAServerBook() {
    const ServerAddress address = freshBook();
    const QString url = address.url();
    {
        std::unique_ptr<CustomerBook> book = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
        QVERIFY(book->contacts().load().ok);
        QVERIFY(book->contacts().add(contact(u"张三"_qs, u"星河公司"_qs, u"01065881234"_qs)).result.ok);
        QVERIFY(book->histories().addEntry(u"张三"_qs, u"24年03月05日-来访"_qs).ok);
        QVERIFY(book->reminders().add(u"张三"_qs, u"03月05日"_qs, u"生日"_qs).ok);
        QVERIFY(book->calls().append(u"L-01065881234 9:00:01"_qs).isEmpty());
        // No contact has this number, so the call must be missing when the calls of 张三 are listed
        // below.
        QVERIFY(book->calls().append(u"L-13800138000 9:01:00"_qs).isEmpty());
    }
    // Another desk's call, the next day: a customer's calls are every desk's.
    QVERIFY(CustomerBook::openServer(address, kDay.addDays(1), u"desk-2"_qs)
                ->calls()
                .append(u"B-01065881234 10:30:00"_qs)
                .isEmpty());
    // Calls are tied to the customer by his phone number, 01065881234. The newest comes first, the
    // date is the day the desk's book was opened with, and the leading L and B are printed as 来电
    // and 去电.
    CliRun run = cli({u"--book"_qs, url, u"calls"_qs, u"张三"_qs});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, u"2024-03-06  10:30:00  去电  01065881234  desk-2\n"
                      u"2024-03-05  9:00:01  来电  01065881234  desk-1\n"_qs);
    run = cli({u"--book"_qs, url, u"list"_qs});
    QCOMPARE(run.status, 0);
    // Twelve fields parted by eleven tabs: the empty ones are printed too, which keeps the phone
    // in ninth place.
    QCOMPARE(run.out, u"张三\t星河公司\t\t\t\t\t\t\t01065881234\t\t\t\n"_qs);
    run = cli({u"--book"_qs, url, u"history"_qs, u"张三"_qs});
    QCOMPARE(run.out, u"24年03月05日-来访\n"_qs);
    run = cli({u"--book"_qs, url, u"reminders"_qs, u"张三"_qs});
    QCOMPARE(run.out, u"03月05日\t生日\n"_qs);
    run = cli({u"--book"_qs, url, u"match"_qs, u"01065881234"_qs});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(u"张三"_qs));
    // An import goes into the server book, beside the desks that use it.
    QTemporaryDir files;
    const QString csv = files.filePath(u"in.csv"_qs);
    // The line "h" is the heading and gives no contact, so the import adds only 赵六 and the list
    // below grows from one line to two.
    QVERIFY(TestData::writeFile(csv, Cp936::encode(u"h\r\n赵六,海天贸易\r\n"_qs)));
    run = cli({u"--book"_qs, url, u"import"_qs, csv});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(cli({u"--book"_qs, url, u"list"_qs}).out.count(u'\n'), 2);
    // An address without a database and a server that cannot be reached both end with status 2;
    // the text in err tells them apart.
    run = cli({u"--book"_qs, u"postgresql://h"_qs, u"list"_qs});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(u"没有写数据库名"_qs));
    ServerAddress gone = address;
    gone.host = u"/tmp/no-server-here"_qs;
    run = cli({u"--book"_qs, gone.url(), u"list"_qs});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(u"无法连接服务器"_qs), qPrintable(run.err));
}

void TestServerBook::settingsKeepThePasswordSealed() {
    // The homes are reset before Settings is created, because the first read below must find no
    // address.
    TestData::resetUserHomes();
    const Settings settings;
    QVERIFY(!ServerBookSetting::read(settings).address);
    ServerAddress address = *ServerAddress::parse(u"postgresql://staff@db.shop.lan:5433/book?sslmode=verify-full"_qs).address;
    address.password = u"Pa55-柜台"_qs;
    QCOMPARE(ServerBookSetting::save(settings, address), QString());
    // The address is read back with its password in place, although url() would have dropped it.
    QCOMPARE(ServerBookSetting::read(settings).address, std::optional<ServerAddress>(address));
    const QByteArray stored = TestData::readFile(settings.fileName());
    // Finding the host shows that the right file was read and the address is in it. The password
    // is then looked for in two parts, the ASCII part as raw bytes and the Chinese part in the
    // decoded text.
    QVERIFY(stored.contains("db.shop.lan"));
    QVERIFY(!stored.contains("Pa55"));
    QVERIFY(!QString::fromUtf8(stored).contains(u"柜台"_qs));
    // Back to the data folder.
    QCOMPARE(ServerBookSetting::save(settings, std::nullopt), QString());
    QVERIFY(!ServerBookSetting::read(settings).address);
}

// Puts all the search cases into one book, a contact for each, then runs each case's search on the
// command line and checks whether its own contact is listed as the case says.
void TestServerBook::searchFindsAsOnAFolder() {
    const ServerAddress address = freshBook();
    const QList<ChineseSearchCase> cases = chineseSearchCases();
    {
        std::unique_ptr<CustomerBook> book = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
        QVERIFY(book->contacts().load().ok);
        QList<ContactRecord> records;
        for (int i = 0; i < cases.size(); ++i) {
            ContactRecord r;
            r[kName] = u"c%1"_qs.arg(i);
            // Set after the default name, so a case about names replaces c0, c1 and so on; in the
            // other order the default would wipe out the text to be searched.
            r[cases[i].field] = cases[i].cell;
            // Marks the contact with its case number in a field that no case searches, which is
            // how the output is matched to the case below.
            r[kHomePage] = u"case%1"_qs.arg(i);
            records.append(r);
        }
        // As many ids as cases means that no record was dropped; a dropped one would look like a
        // search that found nothing.
        QCOMPARE(book->contacts().importBatch(records).ids.size(), cases.size());
    }
    // Links each field to its name in a search criterion, as in name=…. A case on a field missing
    // here fails at once and is not searched under an empty name.
    const QHash<int, QString> keys{{kName, u"name"_qs},     {kCompany, u"company"_qs}, {kAddress, u"address"_qs},
                                   {kCellPhone, u"mobile"_qs}, {kPhone, u"phone"_qs},   {kEMail, u"email"_qs}};
    for (int i = 0; i < cases.size(); ++i) {
        const ChineseSearchCase& c = cases[i];
        QVERIFY2(keys.contains(c.field), c.name);
        const CliRun run = cli({u"--book"_qs, address.url(), u"search"_qs, keys[c.field] + u'=' + c.criterion});
        // Contacts of other cases may match the same criterion, so only this case's marker counts.
        // It is compared whole, which keeps case1 apart from case10.
        bool found = false;
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts))
            found = found || line.split(u'\t').value(kHomePage) == u"case%1"_qs.arg(i);
        QVERIFY2(found == c.found, c.name);
    }
}

// Stops the server under an open book, tries an add, a modify and a history entry, then starts the
// server and repeats the save on the same book object. During the outage the loaded list must stay
// as it was.
void TestServerBook::aLostServerCostsNothingTyped() {
    TestPostgres& server = TestPostgres::instance();
    const ServerAddress address = freshBook();
    std::unique_ptr<CustomerBook> book = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    ContactStore& contacts = book->contacts();
    QVERIFY(contacts.load().ok);
    const ContactId zhang = contacts.add(contact(u"张三"_qs, u"甲"_qs)).id;
    QVERIFY(server.stop());
    // The list stays as loaded; a change that cannot reach the server says so and changes nothing.
    const ContactStore::Added lost = contacts.add(contact(u"李四"_qs));
    // An id of 0 means that nothing was added, not even to the desk's own list. A data folder
    // differs here: it keeps a contact it could not write.
    QCOMPARE(lost.id, 0);
    QVERIFY2(lost.result.error.contains(address.display()), qPrintable(lost.result.error));
    const StoreResult modified = contacts.modify(zhang, contacts.version(zhang), contact(u"张三"_qs, u"乙"_qs));
    // The failure must not pass for a conflict: no other desk has touched this contact.
    QVERIFY(!modified.ok && !modified.conflict);
    // Still 甲, so the desk does not show a value that the server never took.
    QCOMPARE(contacts.listCell(zhang, kCompany), u"甲"_qs);
    QVERIFY(!book->histories().addEntry(u"张三"_qs, u"x"_qs).ok);
    QCOMPARE(contacts.contacts(), QList<ContactId>{zhang});
    // Started again for the rest of this case and for anOlderBookIsUpgraded, which runs after it
    // on the same server.
    QVERIFY(server.start());
    // Back again: the same save goes through on a new connection.
    const StoreResult again = contacts.modify(zhang, contacts.version(zhang), contact(u"张三"_qs, u"乙"_qs));
    QVERIFY2(again.ok, qPrintable(again.error));
    QVERIFY(contacts.add(contact(u"李四"_qs)).result.ok);
    std::unique_ptr<CustomerBook> reread = CustomerBook::openServer(address, kDay, u"desk-1"_qs);
    QVERIFY(reread->contacts().load().ok);
    // A new book reads the server's own rows. Two contacts mean that 李四 is there once, from the
    // second add, and that the try during the outage left nothing behind.
    QCOMPARE(reread->contacts().contacts().size(), 2);
    QCOMPARE(reread->contacts().listCell(reread->contacts().firstNamed(u"张三"_qs), kCompany), u"乙"_qs);
}

QTEST_GUILESS_MAIN(TestServerBook)
#include "test_server_book.moc"

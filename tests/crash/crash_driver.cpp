// Runs one stored-file operation of the program on a prepared folder, through the program's own
// classes, so that the crash test can kill it at any of its system calls. Usage:
//   crash_driver prepare <operation> <folder>   lays out the state the operation starts from
//   crash_driver run <operation> [n] <folder>   performs the operation (its first n steps) and
//                                               nothing else
//   crash_driver steps <operation> <folder>     how many steps the operation has
//   crash_driver probe <folder>                 loads every stored file as the next start would
//                                               and prints what it found, one line per fact
//   crash_driver password <folder>              which password the settings hold: old, new...
// <folder> holds Data (the data folder), config (the settings home), in.csv and out.csv. "run"
// prints nothing, so that the only writes it makes are those of the operation itself.
#include "backup/DataArchive.h"
#include "core/DataDir.h"
#include "core/DataLock.h"
#include "core/Settings.h"
#include "flatstore/ContactBook.h"
#include "desktop/PasswordStore.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"
#include "flatstore/HistoryFolder.h"
#include "core/HistoryFileName.h"
#include "flatstore/ReminderBook.h"
#include "reminders/TodayList.h"
#include "support/TestData.h"
#include "flatstore/CallLog.h"
#include "telephony/IpPrefixSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <functional>
#include <map>

namespace {

const QDate kToday(2024, 3, 5);
const QString kOldPassword = QStringLiteral("旧密码");
const QString kNewPassword = QStringLiteral("新密码");

struct Folder {
    QString base;
    DataDir data;
    explicit Folder(const QString& b) : base(b), data(b + QStringLiteral("/Data")) {}
    QString config() const { return base + QStringLiteral("/config"); }
    QString inCsv() const { return base + QStringLiteral("/in.csv"); }
    QString outCsv() const { return base + QStringLiteral("/out.csv"); }
    QString archive() const { return base + QStringLiteral("/backup.zip"); }
};

ContactRecord contact(const QString& name, const QString& phone) {
    ContactRecord r;
    r[0] = name;
    r[1] = QStringLiteral("先生");
    r[3] = phone;
    r[7] = QStringLiteral("北京市海淀区");
    return r;
}

QByteArray contactBytes(const QString& name, const QString& phone) {
    const ContactRecord r = contact(name, phone);
    return TestData::contactRecord(QStringList(r.begin(), r.end()));
}

QByteArray contactFile(int count) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += contactBytes(QStringLiteral("客户%1").arg(i), QStringLiteral("010-6000%1").arg(i));
    return bytes;
}

QByteArray reminderFile(int count, int flaggedEvery = 0) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        ReminderRecord r = ReminderRecord::make(QStringLiteral("客户%1").arg((i % 3) + 1),
                                                QStringLiteral("03月0%1日").arg((i % 5) + 1),
                                                QStringLiteral("提醒事项%1").arg(i));
        r.deleted = flaggedEvery > 0 && i % flaggedEvery == 0;
        bytes += r.toBytes();
    }
    return bytes;
}

std::unique_ptr<ReminderBook> reminderBook(const Folder& f) {
    auto book = std::make_unique<ReminderBook>(f.data.reminderFile(), f.data.reminderBackup());
    // As loaded earlier in the session: the operation itself is what the test kills.
    book->table() = ReminderBook::read(f.data.reminderFile()).table;
    return book;
}

std::unique_ptr<HistoryFolder> history(const Folder& f) {
    return std::make_unique<HistoryFolder>(f.data.history());
}

QStringList entries(int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << HistoryFolder::makeEntry(kToday.addDays(-i), QStringLiteral("回访第%1次，客户满意").arg(i));
    return list;
}

void setting(const QString& key, const QString& value) {
    Settings().SaveSetting(key, value);
}

bool write(const QString& path, const QByteArray& bytes) {
    return TestData::writeFile(path, bytes);
}

// The state every operation starts from: a book of four, reminders with a backup, two
// histories, today's list of an earlier day, a call log, settings with an old password.
bool prepareCommon(const Folder& f) {
    if (f.data.ensureFolders())
        return false;
    QDir().mkpath(f.config());
    const std::unique_ptr<HistoryFolder> h = history(f);
    setting(Settings::kStartUp, QStringLiteral("1"));
    setting(Settings::kViewRemind, QStringLiteral("N"));
    return write(f.data.personFile(), contactFile(4)) && write(f.data.reminderFile(), reminderFile(6)) &&
           write(f.data.reminderBackup(), reminderFile(5)) &&
           h->SaveHistory(QStringLiteral("客户1"), entries(3)).ok &&
           h->SaveHistory(QStringLiteral("客户2"), entries(1)).ok &&
           write(f.data.todayList(), TodayList::fileBytes({QStringLiteral("昨天的提醒")})) &&
           write(f.data.logFiles() + u'/' + CallLog::fileName(kToday),
                 TestData::gbk(QStringLiteral("来电 010-60001 客户1\r\n"))) &&
           PasswordStore().change(kOldPassword) == PasswordStore::ChangeResult::Changed &&
           write(f.outCsv(), QByteArrayLiteral("old export\r\n")) &&
           write(f.inCsv(),
                 TestData::gbk(QStringLiteral("姓名,称呼,单位,电话\r\n新客户1,女士,甲公司,13900000001\r\n"
                                              "新客户2,先生,乙公司,13900000002\r\n"
                                              "新客户3,女士,丙公司,13900000003\r\n")));
}

struct Operation {
    std::function<bool(const Folder&)> prepare; // after prepareCommon
    std::function<bool(const Folder&)> run;
};

bool loadBook(ContactBook& book) {
    return book.LoadContacts().ok;
}

// A deleted customer's history and reminders go first, as the main window removes them.
bool forgetCustomer(const Folder& f, const QString& name) {
    const std::unique_ptr<ReminderBook> reminders = reminderBook(f);
    return history(f)->RemoveHistory(name).ok && reminders->DeleteCustomerReminders(name).ok;
}

// Deleting the first customer: the book rewritten without it, its history and reminders gone.
bool deleteFirstContact(const Folder& f) {
    ContactBook book(f.data.personFile());
    if (!loadBook(book))
        return false;
    const QString name = book.table().name(1).trimmed();
    book.table().MarkContactDeleted(1);
    book.setModified();
    return forgetCustomer(f, name) && book.SaveContacts(book.table().count() - 1).ok;
}

const std::map<QString, Operation>& operations() {
    static const std::map<QString, Operation> ops = {
        {QStringLiteral("contact-add"),
         {nullptr,
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              return loadBook(book) &&
                     book.AppendContactRow(contact(QStringLiteral("新客户"), QStringLiteral("139"))) &&
                     book.WriteRow(book.table().count()).ok;
          }}},
        {QStringLiteral("contact-add-first"),
         {[](const Folder& f) { return write(f.data.personFile(), QByteArray()); },
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              return loadBook(book) &&
                     book.AppendContactRow(contact(QStringLiteral("新客户"), QStringLiteral("139"))) &&
                     book.WriteRow(1).ok;
          }}},
        {QStringLiteral("contact-modify"),
         {nullptr,
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              if (!loadBook(book))
                  return false;
              book.table().setField(2, 3, QStringLiteral("021-99999999"));
              return book.WriteRow(2).ok;
          }}},
        {QStringLiteral("contact-delete"), {nullptr, [](const Folder& f) { return deleteFirstContact(f); }}},
        // Steps of deleting two selected customers at once.
        {QStringLiteral("forget-customer-1"),
         {nullptr, [](const Folder& f) { return forgetCustomer(f, QStringLiteral("客户1")); }}},
        {QStringLiteral("forget-customer-2"),
         {nullptr, [](const Folder& f) { return forgetCustomer(f, QStringLiteral("客户2")); }}},
        {QStringLiteral("contact-drop-two"),
         {nullptr,
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              if (!loadBook(book))
                  return false;
              book.table().MarkContactDeleted(2);
              book.table().MarkContactDeleted(1);
              book.setModified();
              return book.SaveContacts(book.table().count() - 2).ok;
          }}},
        // The only customer deleted: the book is rewritten empty.
        {QStringLiteral("contact-delete-last"),
         {[](const Folder& f) { return write(f.data.personFile(), contactFile(1)); },
          [](const Folder& f) { return deleteFirstContact(f); }}},
        {QStringLiteral("contact-import"),
         {nullptr,
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              if (!loadBook(book))
                  return false;
              const CsvImport::Result read =
                  CsvImport::ImportFile(f.inCsv(), ContactTable::kCapacity - book.table().count());
              if (!read.ok)
                  return false;
              for (const ContactRecord& r : read.records)
                  book.AppendContactRow(r);
              book.setModified();
              return book.SaveContacts(book.table().count()).ok;
          }}},
        // The rewrite at exit that compacts a book holding an empty record.
        {QStringLiteral("contact-exit"),
         {[](const Folder& f) {
              return write(f.data.personFile(),
                           contactFile(2) + QByteArray(kContactRecordSize, '\0') +
                               contactBytes(QStringLiteral("客户9"), QStringLiteral("9")));
          },
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              return loadBook(book) && book.SaveContacts(book.table().count()).ok;
          }}},
        {QStringLiteral("reminder-add"),
         {nullptr,
          [](const Folder& f) {
              const std::unique_ptr<ReminderBook> book = reminderBook(f);
              return book
                  ->AddReminder(ReminderRecord::make(QStringLiteral("客户4"), QStringLiteral("03月05日"),
                                                    QStringLiteral("回访")))
                  .ok;
          }}},
        {QStringLiteral("reminder-delete"),
         {nullptr,
          [](const Folder& f) {
              const std::unique_ptr<ReminderBook> book = reminderBook(f);
              return book->DeleteReminder(QStringLiteral("客户2"), QStringLiteral("03月02日")).ok;
          }}},
        {QStringLiteral("reminder-rewrite"),
         {[](const Folder& f) { return QFile::remove(f.data.reminderBackup()); },
          [](const Folder& f) { return reminderBook(f)->RewriteReminderFile().ok; }}},
        // Compaction at load: flagged records and a damaged last record leave the file.
        {QStringLiteral("reminder-load"),
         {[](const Folder& f) {
              return write(f.data.reminderFile(), reminderFile(9, 3) + QByteArray(17, 'x'));
          },
          [](const Folder& f) {
              ReminderBook book(f.data.reminderFile(), f.data.reminderBackup());
              return book.LoadReminders().ok;
          }}},
        {QStringLiteral("history-append"),
         {nullptr,
          [](const Folder& f) {
              return history(f)
                  ->AppendHistory(QStringLiteral("客户1"),
                                 HistoryFolder::makeEntry(kToday, QStringLiteral("新记录")))
                  .ok;
          }}},
        {QStringLiteral("history-append-new"),
         {nullptr,
          [](const Folder& f) {
              return history(f)
                  ->AppendHistory(QStringLiteral("客户3"),
                                 HistoryFolder::makeEntry(kToday, QStringLiteral("第一条")))
                  .ok;
          }}},
        {QStringLiteral("history-modify"),
         {nullptr,
          [](const Folder& f) {
              QStringList list = entries(3);
              list[1] = HistoryFolder::makeEntry(kToday, QStringLiteral("改过的记录"));
              return history(f)->SaveHistory(QStringLiteral("客户1"), list).ok;
          }}},
        {QStringLiteral("history-delete"),
         {nullptr,
          [](const Folder& f) {
              QStringList list = entries(3);
              list.removeAt(0);
              return history(f)->SaveHistory(QStringLiteral("客户1"), list).ok;
          }}},
        {QStringLiteral("history-delete-last"),
         {nullptr, [](const Folder& f) { return history(f)->SaveHistory(QStringLiteral("客户2"), {}).ok; }}},
        {QStringLiteral("today-list"),
         {[](const Folder& f) {
              ReminderTable table;
              table.append(ReminderRecord::make(QStringLiteral("客户1"), TodayList::todayKey(kToday),
                                                QStringLiteral("生日")));
              table.append(ReminderRecord::make(QStringLiteral("客户2"), TodayList::todayKey(kToday),
                                                QStringLiteral("续约")));
              return write(f.data.reminderFile(), table.toBytes());
          },
          [](const Folder& f) {
              const ReminderTable table = ReminderBook::read(f.data.reminderFile()).table;
              return TodayList::write(f.data.todayList(), table.dueOn(kToday)).ok;
          }}},
        // No reminder today: the list of an earlier day is removed.
        {QStringLiteral("today-list-none"),
         {[](const Folder& f) { return write(f.data.reminderFile(), QByteArray()); },
          [](const Folder& f) {
              const ReminderTable table = ReminderBook::read(f.data.reminderFile()).table;
              return TodayList::write(f.data.todayList(), table.dueOn(kToday)).ok;
          }}},
        {QStringLiteral("calllog-append"),
         {nullptr,
          [](const Folder& f) {
              CallLog log(f.data.logFiles(), kToday);
              if (!log.openForAppend().isEmpty())
                  return false;
              const bool ok = log.write(QStringLiteral("来电 13900000001 新客户1"));
              log.close();
              return ok;
          }}},
        {QStringLiteral("csv-export"),
         {nullptr,
          [](const Folder& f) {
              ContactBook book(f.data.personFile());
              if (!loadBook(book))
                  return false;
              QList<QStringList> rows;
              for (int n = 1; n <= book.table().count(); ++n)
                  rows << book.listRow(n);
              return CsvExport::ExportFile(f.outCsv(), rows).ok;
          }}},
        {QStringLiteral("settings-pass"),
         {nullptr,
          [](const Folder&) {
              return PasswordStore().change(kNewPassword) == PasswordStore::ChangeResult::Changed;
          }}},
        // The first sealed prefix also creates the key.
        {QStringLiteral("settings-ip-first"),
         {nullptr,
          [](const Folder&) {
              return IpPrefixSetting::save(Settings(), QStringLiteral("17951")).isEmpty();
          }}},
        // A small backup of two contacts, a reminder, a history and a call log put in place of
        // the data folder, which is kept beside it.
        {QStringLiteral("restore"),
         {[](const Folder& f) {
              const Folder source(f.base + QStringLiteral("/source"));
              const std::unique_ptr<HistoryFolder> h = history(source);
              const bool ok = !source.data.ensureFolders() &&
                              write(source.data.personFile(), contactFile(2)) &&
                              write(source.data.reminderFile(), reminderFile(1)) &&
                              h->SaveHistory(QStringLiteral("客户1"), entries(1)).ok &&
                              write(source.data.logFiles() + u'/' + CallLog::fileName(kToday.addDays(-1)),
                                    TestData::gbk(QStringLiteral("来电 010-60002 客户2\r\n"))) &&
                              DataArchive::write(source.data, f.archive()).ok;
              return QDir(source.base).removeRecursively() && ok;
          },
          [](const Folder& f) {
              return DataArchive::restore(f.data, f.archive(), QDateTime(kToday, QTime(10, 0))).ok;
          }}},
        {QStringLiteral("settings-ip"),
         {[](const Folder&) { return IpPrefixSetting::save(Settings(), QStringLiteral("17951")).isEmpty(); },
          [](const Folder&) {
              return IpPrefixSetting::save(Settings(), QStringLiteral("12593")).isEmpty();
          }}},
    };
    return ops;
}

// A working session: single operations one after the other, each from the state the one before
// left. A kill between two of them leaves every file as one of them left it.
const std::map<QString, QStringList>& sequences() {
    static const std::map<QString, QStringList> sequences = {
        {QStringLiteral("contact-delete-two"),
         {QStringLiteral("forget-customer-1"), QStringLiteral("forget-customer-2"),
          QStringLiteral("contact-drop-two")}},
        {QStringLiteral("session"),
         {QStringLiteral("contact-add"), QStringLiteral("contact-modify"), QStringLiteral("reminder-add"),
          QStringLiteral("history-append"), QStringLiteral("history-append-new"),
          QStringLiteral("history-modify"), QStringLiteral("reminder-delete"),
          QStringLiteral("calllog-append"), QStringLiteral("contact-delete"),
          QStringLiteral("contact-import"), QStringLiteral("today-list"), QStringLiteral("csv-export"),
          QStringLiteral("settings-ip-first"), QStringLiteral("settings-pass")}},
    };
    return sequences;
}

// The steps of an operation: itself, or the operations of a session.
QStringList steps(const QString& name) {
    const auto sequence = sequences().find(name);
    if (sequence != sequences().end())
        return sequence->second;
    return operations().count(name) ? QStringList{name} : QStringList();
}

// What the next start finds. Lines start with the file they describe, so the test can hold
// each file's facts against that file's state before and after.
int probe(const Folder& f) {
    QTextStream out(stdout);
    int failures = 0;
    auto fail = [&](const QString& what) {
        out << "error " << what << Qt::endl;
        ++failures;
    };
    // As the program starts: it owns the folder, then clears what an interrupted write left.
    DataLock lock(f.data);
    if (!lock.acquire())
        fail(lock.refusal());
    DataArchive::removeLeftovers(f.data);
    ContactBook book(f.data.personFile());
    const ContactBook::LoadResult contacts = book.LoadContacts();
    if (!contacts.ok)
        fail(contacts.error);

    const ReminderBook::ReadResult reminders = ReminderBook::read(f.data.reminderFile());
    if (!reminders.ok)
        fail(reminders.error);
    const ReminderBook::ReadResult backup = ReminderBook::read(f.data.reminderBackup());
    if (!backup.ok)
        fail(backup.error);

    const std::unique_ptr<HistoryFolder> h = history(f);
    const QStringList files = QDir(h->folder()).entryList(QDir::Files);
    for (const QString& file : files) {
        const auto name = HistoryFileName::nameForFileName(file);
        if (!name)
            continue; // not a history: a left-over of an interrupted write
        const HistoryFolder::ReadResult read = h->load(*name);
        if (!read.ok)
            fail(read.error);
    }
    const CallLog::ReadResult log = CallLog(f.data.logFiles(), kToday).readExisting();
    if (!log.error.isEmpty())
        fail(log.error);

    // The settings store is rewritten with a fresh salt or nonce each time, so it is described
    // by what it holds rather than by its bytes. The password hash is printed as stored: telling
    // which password it holds costs a slow hash, asked for only when the test meets a new one.
    const Settings settings;
    {
        QSettings store(settings.fileName(), QSettings::IniFormat);
        if (store.status() != QSettings::NoError)
            fail(QStringLiteral("settings unreadable"));
        QStringList keys = store.allKeys();
        keys.sort();
        for (const QString& key : keys)
            if (key != u"Config/IP") // sealed with a fresh nonce: told by what it opens to
                out << "settings " << key << '=' << store.value(key).toString() << Qt::endl;
    }
    const IpPrefixSetting::ReadResult ip = IpPrefixSetting::read(settings);
    out << "settings ip=" << (ip.unreadable ? QStringLiteral("unreadable") : ip.value) << Qt::endl;
    const QFileInfo key(IpPrefixSetting::keyFile(settings));
    out << "key size=" << (key.exists() ? QString::number(key.size()) : QStringLiteral("none")) << Qt::endl;
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const Folder f(args.last());
    // Every settings read and write goes to this folder's own store.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(f.config()));
    if (args[1] == u"probe")
        return probe(f);
    if (args[1] == u"password") {
        const PasswordStore pass{Settings()};
        QTextStream(stdout) << (pass.verify(kNewPassword)   ? "new"
                                : pass.verify(kOldPassword) ? "old"
                                : pass.isInitial()          ? "initial"
                                                            : "other");
        return 0;
    }
    if (args.size() < 4)
        return 2;
    const QStringList all = steps(args[2]);
    if (all.isEmpty())
        return 2;
    if (args[1] == u"steps") {
        QTextStream(stdout) << all.size();
        return 0;
    }
    if (args[1] == u"prepare") {
        const Operation& op = operations().at(all.first());
        return prepareCommon(f) && (all.size() > 1 || !op.prepare || op.prepare(f)) ? 0 : 1;
    }
    if (args[1] == u"run") {
        // "run <operation> <count> <folder>" stops after the first count steps.
        const qsizetype count = args.size() == 5 ? args[3].toInt() : all.size();
        for (qsizetype i = 0; i < count && i < all.size(); ++i)
            if (!operations().at(all[i]).run(f))
                return 1;
        return 0;
    }
    return 2;
}

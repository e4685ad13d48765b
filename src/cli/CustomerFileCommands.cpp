/*
 * Prints one customer's history, reminders or calls, or the reminders due on a day, from the
 * stored book. Each command checks its words, makes sure there is a book to read, opens it
 * read-only and prints one item per line. A wrong call, a missing folder or a store that fails to
 * load gives 2; 1 is kept for asking the calls of a name no contact has. runCalls draws on two
 * sources: the contact list for the numbers, then the call log.
 */
#include "cli/CustomerFileCommands.h"

#include "core/DataDir.h"
#include "core/TextUtil.h"
#include "book/CustomerBook.h"
#include "cli/ListRows.h"
#include "core/Settings.h"
#include "store/ContactRecord.h"
#include "telephony/CustomerCalls.h"
#include "telephony/TelephonySettings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

bool haveDataFolder(const DataDir& data, QTextStream& err) {
    // A server book needs no folder on this machine, so the test for one applies to folder books
    // only.
    if (!data.serverBook().isEmpty() || QFileInfo(data.root()).isDir())
        return true;
    err << "velmora-cli: data folder not found: " << QDir::toNativeSeparators(data.root()) << '\n';
    return false;
}

// Commands only read: nothing of the book is created or compacted.
std::unique_ptr<CustomerBook> openForReading(const DataDir& data) {
    return CustomerBook::open(data, QDate::currentDate(), CustomerBook::Access::ReadOnly);
}

bool readReminders(ReminderStore& reminders, QTextStream& err) {
    const ReminderStore::LoadResult result = reminders.load();
    if (!result.ok) {
        err << "velmora-cli: " << result.error << '\n';
        return false;
    }
    return true;
}

void printLines(const QStringList& lines, QTextStream& out) {
    for (const QString& line : lines)
        out << line << '\n';
}

} // namespace

namespace CustomerFileCommands {

int runHistory(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1 || !haveDataFolder(data, err))
        return 2;
    // The book is a temporary that ends with this statement; result is an object of its own that
    // the lines below can still use.
    const HistoryStore::Entries result = openForReading(data)->histories().historyOf(args.first());
    if (!result.ok) {
        err << "velmora-cli: " << result.error << '\n';
        return 2;
    }
    printLines(result.entries, out);
    return 0;
}

int runReminders(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1 || !haveDataFolder(data, err))
        return 2;
    const std::unique_ptr<CustomerBook> book = openForReading(data);
    // The store is loaded first and then asked for the customer's reminders; both steps reach it
    // through book, which therefore stays in a variable until the lines are printed.
    if (!readReminders(book->reminders(), err))
        return 2;
    printLines(book->reminders().remindersOf(TextUtil::TrimBlanks(args.first())), out);
    return 0;
}

int runToday(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    QDate date = QDate::currentDate();
    if (args.size() == 2 && args.first() == u"--date") {
        date = QDate::fromString(args.at(1), Qt::ISODate);
        // Qt's ISO parsing also takes a date followed by a time, so the length is checked as well:
        // "2024-05-01T10:00" is a valid date to Qt but has 16 characters, not 10, and is refused.
        if (!date.isValid() || args.at(1).size() != 10) {
            err << "velmora-cli: not a date (YYYY-MM-DD): " << args.at(1) << '\n';
            return 2;
        }
    } else if (!args.isEmpty()) {
        return 2;
    }
    if (!haveDataFolder(data, err))
        return 2;
    const std::unique_ptr<CustomerBook> book = openForReading(data);
    if (!readReminders(book->reminders(), err))
        return 2;
    printLines(book->reminders().dueOn(date), out);
    return 0;
}

int runCalls(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1 || !haveDataFolder(data, err))
        return 2;
    const auto rows = LoadListRows(data, err);
    if (!rows)
        return 2;
    // Every contact of that name: the window shows one, but a name may stand for several.
    const QString name = TextUtil::TrimBlanks(args.first());
    QStringList numbers;
    // Each matching contact adds four values, blank ones included: two contacts of the name give
    // eight. An empty list therefore means that no contact matched, not that a contact has no
    // numbers.
    for (const QStringList& row : *rows)
        if (TextUtil::TrimBlanks(row.value(kName)) == name)
            for (const int field : {kPhone, kCellPhone, kFax, kHomePhone})
                numbers.append(row.value(field));
    if (numbers.isEmpty()) {
        err << "velmora-cli: no contact named " << name << '\n';
        return 1;
    }
    const CallLogStore::History history = openForReading(data)->calls().everyCall();
    // A failed read does not end the command: the calls that history does hold are still searched
    // and printed, and the final status 2 tells that the list may be incomplete.
    if (!history.ok)
        err << "velmora-cli: " << history.error << '\n';
    const QString ownAreaCode = TelephonySettings::areaCode(Settings(QStringLiteral("velmora")));
    for (const CustomerCalls::Call& call : CustomerCalls::find(history.calls, numbers, ownAreaCode))
        out << CustomerCalls::lineText(call) << '\n';
    return history.ok ? 0 : 2;
}

} // namespace CustomerFileCommands

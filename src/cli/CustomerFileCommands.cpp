#include "cli/CustomerFileCommands.h"

#include "core/DataDir.h"
#include "core/TextUtil.h"
#include "history/HistoryStore.h"
#include "reminders/ReminderBook.h"
#include "reminders/TodayList.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

bool haveDataFolder(const DataDir& data, QTextStream& err) {
    if (QFileInfo(data.root()).isDir())
        return true;
    err << "velmora-cli: data folder not found: " << QDir::toNativeSeparators(data.root()) << '\n';
    return false;
}

bool readReminders(const DataDir& data, ReminderBook::ReadResult& result, QTextStream& err) {
    result = ReminderBook::read(data.reminderFile());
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
    const HistoryStore::ReadResult result = HistoryStore(data.history()).load(args.first());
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
    ReminderBook::ReadResult result;
    if (!readReminders(data, result, err))
        return 2;
    printLines(result.table.linesFor(TextUtil::TrimBlanks(args.first())), out);
    return 0;
}

int runToday(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    QDate date = QDate::currentDate();
    if (args.size() == 2 && args.first() == u"--date") {
        date = QDate::fromString(args.at(1), Qt::ISODate);
        if (!date.isValid() || args.at(1).size() != 10) {
            err << "velmora-cli: not a date (YYYY-MM-DD): " << args.at(1) << '\n';
            return 2;
        }
    } else if (!args.isEmpty()) {
        return 2;
    }
    if (!haveDataFolder(data, err))
        return 2;
    ReminderBook::ReadResult result;
    if (!readReminders(data, result, err))
        return 2;
    printLines(TodayList::lines(result.table, date), out);
    return 0;
}

} // namespace CustomerFileCommands

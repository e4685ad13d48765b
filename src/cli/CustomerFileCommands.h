#pragma once

#include <QStringList>

class DataDir;
class QTextStream;

// Read-only commands over the history and reminder files: they never create or rewrite a file.
namespace CustomerFileCommands {

// history NAME: the customer's history entries in file order.
int runHistory(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
// reminders NAME: date TAB memo per live reminder of the customer, as the main window lists them.
int runReminders(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
// calls NAME: every logged call to and from the numbers of the contacts named NAME, newest
// first (CustomerCalls::lineText); on a server book every desk's. Exit 1 when no contact has
// that name.
int runCalls(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
// today [--date YYYY-MM-DD]: the lines today's list would hold for that date (default today).
int runToday(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace CustomerFileCommands

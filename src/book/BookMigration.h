#pragma once

#include "store/ServerAddress.h"

#include <QDate>
#include <QString>

class DataDir;

// Moves a customer book between a data folder and a server book, into an empty target: the
// contacts in their order, every reminder, every history (files named in UTF-8 or, as copied
// from Windows, in code page 936) and every day's call log.
namespace BookMigration {

struct Counts {
    int contacts = 0;
    int reminders = 0;
    int histories = 0; // customers with a history
    int historyEntries = 0;
    int callDays = 0;
    int calls = 0;
};

struct Outcome {
    bool ok = true;
    QString error;
    Counts counts;
    QStringList notes; // what the user should know (files left out, ...)
};

// The folder's book into an empty server book; the calls become this desk's.
Outcome toServer(const DataDir& from, const ServerAddress& to, const QString& desk);
// The server's book into an empty data folder, with today's reminder list of `today`.
Outcome toFolder(const ServerAddress& from, const DataDir& to, QDate today = QDate::currentDate());

// "N 位联系人、N 条提醒、……" for the report.
QString describe(const Counts& counts);

} // namespace BookMigration

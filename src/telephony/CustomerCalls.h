#pragma once

#include "store/CallLogStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Every call to and from a customer's numbers found in the call logs, for "通话记录" and
// velmora-cli calls. A logged number belongs to the customer when it is one of the customer's
// numbers by the one rule for numbers, with an IP-call prefix taken off (CallerComparable).
namespace CustomerCalls {

struct Call {
    QDate day;     // the log's day: the day the program started, so a call after midnight has the day before
    QString time;  // as the log wrote it (the logging program's regional format)
    bool incoming = false;
    QString number; // as logged
    QString desk;   // on a shared book, the desk that logged it
};

// The calls of history whose number is one of numbers (empty ones are skipped), newest first:
// later days first, and within a day the later entries of the log first.
QList<Call> find(const QList<CallLogStore::LoggedCall>& history, const QStringList& numbers,
                 const QString& ownAreaCode);

// A call as one line of text: "2024-03-05  9:15:02  来电  13912345678", with the desk after a
// blank when there is one.
QString lineText(const Call& call);
// "来电" for an incoming call, "去电" for a dialled one.
QString directionText(bool incoming);

} // namespace CustomerCalls

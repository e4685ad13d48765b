#pragma once

#include "store/StoreResult.h"

#include <QDate>
#include <QObject>
#include <QStringList>

// The dated history of every customer, keyed by the name trimmed of blanks (contacts that share
// a name share it). Entries are changed one at a time, each named by its place and its text, so
// that a change made meanwhile elsewhere is never overwritten unseen.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    struct Entries {
        bool ok = true;
        QString error;
        QStringList entries; // oldest first
    };

    using QObject::QObject;

    virtual Entries historyOf(const QString& name) const = 0;
    virtual StoreResult addEntry(const QString& name, const QString& entry) = 0;
    // Entry `index` must still read `was`; otherwise nothing changes (conflict).
    virtual StoreResult modifyEntry(const QString& name, int index, const QString& was, const QString& now) = 0;
    virtual StoreResult deleteEntry(const QString& name, int index, const QString& was) = 0;
    // The customer's whole history goes (its last contact was deleted).
    virtual StoreResult removeCustomer(const QString& name) = 0;

    // "yy年mm月dd日".
    static QString dateStamp(QDate date);
    // An entry made with the add button: the date stamp, "-", the memo trimmed of blanks.
    static QString makeEntry(QDate date, const QString& memo);

signals:
    void historyChanged(const QString& trimmedName, bool ours);
};

#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTime>

// The day's calls: one entry per incoming or dialled call, appended as it happens and never
// changed; a crash loses none.
class CallLogStore : public QObject {
    Q_OBJECT
public:
    struct Calls {
        bool ok = true;
        QString error;
        QStringList entries; // oldest first
    };

    // One logged call with the day of its log (the day the logging program started, so a call
    // after midnight carries the day before) and, on a shared book, the desk that logged it.
    struct LoggedCall {
        QDate day;
        QString desk; // empty for a data folder's log
        QString entry;
    };
    struct History {
        bool ok = true;
        QString error;           // what could not be read, naming it; the calls read are kept
        QList<LoggedCall> calls; // by day, each day's calls as they were logged
    };

    using QObject::QObject;

    virtual QString location() const = 0;
    // The calls logged so far today (the day the program started).
    virtual Calls todaysCalls() const = 0;
    // Opens the log for appending; the error text, or empty.
    virtual QString open() = 0;
    virtual bool isOpen() const = 0;
    // Appends one call; the error text naming where it could not be stored, or empty.
    virtual QString append(const QString& entry) = 0;
    virtual void close() = 0;
    // Every call of every day's log; on a shared book every desk's.
    virtual History everyCall() const = 0;

    // The time of day as the locale writes it, always with seconds ("H:mm:ss" in the C locale).
    static QString timeText(const QTime& time, const QLocale& locale = QLocale::system());
};

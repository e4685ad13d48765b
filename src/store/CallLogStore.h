#pragma once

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

    // The time of day as the locale writes it, always with seconds ("H:mm:ss" in the C locale).
    static QString timeText(const QTime& time, const QLocale& locale = QLocale::system());
};

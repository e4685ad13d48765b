#pragma once

#include "store/CallLogStore.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

// The day's call log: Data/LogFiles/yy-mm-dd.txt named after the day the program started, one
// call entry per line in code page 936 with CR LF. The file is only ever appended to; each entry
// is flushed at once so that a crash loses no call.
class CallLog : public CallLogStore {
    Q_OBJECT
public:
    struct ReadResult {
        bool exists = false;
        QStringList lines; // in file order
        QString error;     // user-facing text naming the file when it exists but cannot be read
    };

    CallLog(QString logFolder, const QDate& startDate, QObject* parent = nullptr);

    // The call log of a data folder.
    QString location() const override { return path_; }
    Calls todaysCalls() const override;
    QString open() override { return openForAppend(); }
    QString append(const QString& entry) override { return write(entry) ? QString() : writeError(path_); }

    // "24-03-05.txt" for 5 March 2024.
    static QString fileName(const QDate& date);
    QString path() const { return path_; }

    // The lines of the log as it is now.
    ReadResult readExisting() const;
    // Opens the log for appending, creating it when missing; the error text, or empty.
    QString openForAppend();
    bool isOpen() const override { return file_.isOpen(); }
    // Writes the entry and CR LF and flushes; false when that failed.
    bool write(const QString& entry);
    void close() override;
    // The calls of every "yy-mm-dd.txt" in the log's folder.
    History everyCall() const override;
    // The day of a log file's name; an invalid date for any other name.
    static QDate dayOfFile(const QString& fileName);


    static QString readError(const QString& path);
    static QString writeError(const QString& path);

private:
    QString path_;
    QFile file_;
};

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// Today's reminders: the live records whose date field is today's month and day, gathered once
// per start into a text file the user opens from the menu, and the prompt shown until then.
namespace TodayList {

// "mm月dd日", the form the date field holds for a two-digit month and day.
QString todayKey(QDate date);
// "yyyymmdd", as RemindDate stores the day the list was last viewed.
QString remindDateText(QDate date);

// The file form of those lines: code page 936, each ended by CR LF.
QByteArray fileBytes(const QStringList& lines);

struct WriteResult {
    bool ok = true;
    bool written = false; // at least one line: ViewRemind becomes "N"
    QString error;        // names the file when !ok
};
// Replaces the file with the lines, or removes it when there are none.
WriteResult write(const QString& path, const QStringList& lines);

// The list is stored in code page 936 (the file a Windows installation reads), which a UTF-8
// desktop's text editor shows garbled; the user is shown a UTF-8 copy instead, written into the
// user's runtime folder, readable by the user alone.
struct CopyResult {
    bool ok = true;
    QString path;  // the copy, when ok
    QString error; // names the file when !ok
};
// The folder of viewing copies: "velmora" in the user's runtime folder.
QString viewingFolder();
// Writes the UTF-8 copy of the list at listPath into folder (created 0700 when missing), file
// mode 0600, lines ended by LF.
CopyResult writeViewingCopy(const QString& listPath, const QString& folder);

// Whether the main window asks the user to look at today's list: ViewRemind (absent reads "N")
// is "N" and RemindDate (absent reads empty) is not today.
bool promptDue(const QString& viewRemind, const QString& remindDate, QDate today);

} // namespace TodayList

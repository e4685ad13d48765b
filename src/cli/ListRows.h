#pragma once

#include "core/DataDir.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

// The one reader of the contact book for every command: the contact list as the main window shows
// it after loading the same book (ContactStore::listRows), read without changing anything. A
// missing data folder or contact file is told apart, never created.
struct BookRows {
    enum class Outcome { Read, NoDataFolder, NoContactFile, Unreadable };
    Outcome outcome = Outcome::Read;
    QString path;            // the folder or file that is missing or unreadable
    QString error;           // for Unreadable: the message naming the file
    QList<QStringList> rows; // for Read: the list's rows, cells in column order
};
BookRows ReadListRows(const DataDir& data);

// For the commands that show or search the book: a missing data folder or contact file, or one
// that cannot be read, is reported on err (nullopt).
std::optional<QList<QStringList>> LoadListRows(const DataDir& data, QTextStream& err);

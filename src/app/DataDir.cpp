/*
 * Decides where the program keeps its data and derives the path of each stored file from that one
 * root. Resolving only picks the root; ensureFolders creates it and its subfolders later.
 */
#include "app/DataDir.h"

#include "app/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

// Made absolute here, so a later change of working directory does not move the data.
DataDir::DataDir(QString root, bool chosen)
    : root_(QDir::cleanPath(QDir(root).absolutePath())), chosen_(chosen) {}

DataDir DataDir::resolve(const QString& overridePath) {
    if (!overridePath.isEmpty())
        return DataDir(overridePath, true);
    const QString exeFolder = QCoreApplication::applicationDirPath();
    const QString beside = exeFolder + QStringLiteral("/Data");
    // An existing Data folder wins even if the program's folder is read-only; without one, a
    // writable program folder is enough.
    if (QFileInfo(beside).isDir() || ::access(QFile::encodeName(exeFolder).constData(), W_OK) == 0)
        return DataDir(beside);
    return DataDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
                   Settings::executableBaseName() + QStringLiteral("/Data"));
}

// Relies on the cleaned root: "/a/Data/" is held as "/a/Data", which gives "/a".
QString DataDir::parentFolder() const {
    return QFileInfo(root_).absolutePath();
}
QString DataDir::history() const {
    return root_ + QStringLiteral("/History");
}
QString DataDir::logFiles() const {
    return root_ + QStringLiteral("/LogFiles");
}
QString DataDir::personFile() const {
    return root_ + QStringLiteral("/Person.txt");
}
QString DataDir::reminderFile() const {
    return root_ + QStringLiteral("/Reminder");
}
QString DataDir::reminderBackup() const {
    return root_ + QStringLiteral("/Reminder.bk");
}
QString DataDir::todayList() const {
    return root_ + QStringLiteral("/今日提醒.txt");
}
QString DataDir::lockFile() const {
    return root_ + QStringLiteral("/velmora.lock");
}

// Stops at the first folder that cannot be made and returns its path; folders already created
// stay.
std::optional<QString> DataDir::ensureFolders() const {
    for (const QString& folder : {root_, history(), logFiles()}) {
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            return folder;
    }
    return std::nullopt;
}

/*
 * Settles which folder holds the program's data and builds the paths inside it by appending to one
 * root. The shorter resolve() passes the running executable's folder and base name to the longer
 * one, which picks the root; the constructor then makes it absolute and clean, as the path methods
 * expect. Resolving creates nothing, so ensureFolders() has to run before anything is written into
 * the subfolders.
 */
#include "core/DataDir.h"

#include "core/Settings.h"
#include "core/StoredFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

// A relative root is fixed against the current directory here, so a later change of directory
// cannot move it. Cleaning drops a trailing slash, which would make parentFolder() return the root
// itself.
DataDir::DataDir(QString root, bool chosen)
    : root_(QDir::cleanPath(QDir(root).absolutePath())), chosen_(chosen) {}

namespace {

// Folders that the package manager owns: the program never puts data there, not even when
// root, who may write anywhere, runs it.
bool isSystemFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    // The added slash limits the match to whole folder names: /usr/bin falls under /usr, /usrdata
    // does not.
    for (const QString& system : {QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin")})
        if (clean == system || clean.startsWith(system + u'/'))
            return true;
    return false;
}

} // namespace

QString DataDir::executableFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

DataDir DataDir::resolve(const QString& overridePath) {
    return resolve(overridePath, executableFolder(), Settings::executableBaseName());
}

DataDir DataDir::resolve(const QString& overridePath, const QString& exeFolder, const QString& programName) {
    if (!overridePath.isEmpty())
        return DataDir(overridePath, true);
    const QString beside = exeFolder + QStringLiteral("/Data");
    // An existing Data folder wins even where the executable's folder is read-only; the write test
    // matters only when Data is still missing.
    if (QFileInfo(beside).isDir() ||
        (!isSystemFolder(exeFolder) && ::access(QFile::encodeName(exeFolder).constData(), W_OK) == 0))
        return DataDir(beside);
    return DataDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
                   programName + QStringLiteral("/Data"));
}

QString DataDir::parentFolder() const {
    return QFileInfo(root_).absolutePath();
}
QString DataDir::backupFolder() const {
    const QString parent = parentFolder();
    return parent == executableFolder() ? parent : root_;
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

std::optional<QString> DataDir::ensureFolders() const {
    // The root comes first because the other two lie inside it.
    for (const QString& folder : {root_, history(), logFiles()}) {
        if (QFileInfo(folder).isDir())
            continue;
        if (!StoredFile::makeFolder(folder))
            return folder;
    }
    return std::nullopt;
}

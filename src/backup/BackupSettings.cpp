#include "backup/BackupSettings.h"

#include "core/Settings.h"
#include "core/TextUtil.h"

#include <QDir>

QString BackupSettings::defaultFolder(const DataDir& data) {
    return data.parentFolder() + QStringLiteral("/Backups");
}

BackupSettings BackupSettings::read(const Settings& settings, const DataDir& data) {
    BackupSettings result;
    const QString folder = TextUtil::TrimBlanks(settings.GetSetting(kFolder, QString(), kGroup));
    // A relative folder is taken from the folder that holds the data folder, not from wherever
    // the program happened to be started.
    result.folder = folder.isEmpty() ? defaultFolder(data)
                                     : QDir::cleanPath(QDir(data.parentFolder()).absoluteFilePath(folder));
    const QString keep = settings.GetSetting(kKeep, QString(), kGroup);
    if (!TextUtil::TrimBlanks(keep).isEmpty())
        result.keep = std::max(1, TextUtil::NumericValue(keep));
    const QString enabled = TextUtil::TrimBlanks(settings.GetSetting(kEnabled, QString(), kGroup)).toLower();
    result.enabled = !(enabled == u"0" || enabled == u"false" || enabled == u"no");
    return result;
}

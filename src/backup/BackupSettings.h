#pragma once

#include "core/DataDir.h"

#include <QString>

class Settings;

// Settings group Backup: Folder (where snapshots go; empty: "Backups" beside the data folder),
// Keep (how many snapshots stay, 30 unless set, at least 1) and Enabled (automatic snapshots,
// on unless "0", "false" or "no").
struct BackupSettings {
    static inline const QString kGroup = QStringLiteral("Backup");
    static inline const QString kFolder = QStringLiteral("Folder");
    static inline const QString kKeep = QStringLiteral("Keep");
    static inline const QString kEnabled = QStringLiteral("Enabled");
    static constexpr int kDefaultKeep = 30;

    QString folder;
    int keep = kDefaultKeep;
    bool enabled = true;

    static BackupSettings read(const Settings& settings, const DataDir& data);
    // "Backups" in the folder that holds the data folder.
    static QString defaultFolder(const DataDir& data);
};

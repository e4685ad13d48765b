#pragma once

#include "core/Settings.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Starting the program when the user logs in: Settings key StartUp plus an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/velmora.desktop. "Not registered" keeps the entry with Hidden=true,
// so the entry, once written, always says what the user chose last.
class StartWithSystem {
public:
    // executableFolder: the folder whose "velmora" the entry starts (the running program's
    // folder when empty); autostartFile: the entry (the XDG location when empty).
    explicit StartWithSystem(Settings settings = Settings(), QString executableFolder = QString(),
                             QString autostartFile = QString());

    // |1 - numeric value|: 0 becomes 1, 1 becomes 0, 2 becomes 1. Wide enough for any int.
    static qint64 toggledValue(qint64 startUp);

    struct Result {
        qint64 value = 0;                  // the new StartUp
        bool ticked = false;               // the menu item's check mark
        std::optional<QString> failedFile; // the file that could not be written, if any
    };
    // Reads StartUp (default "0"), stores the toggled value and writes the autostart entry.
    Result toggle() const;

    // The data folder the program was started with (--data), carried into the entry so that the
    // program started at login opens the same book; empty for the default folder.
    void setDataFolder(const QString& folder) { dataFolder_ = folder; }
    const QString& dataFolder() const { return dataFolder_; }

    // Writes the entry for the given state; the file that could not be written, if any.
    std::optional<QString> writeEntry(bool registered) const;

    // The entry's text.
    static QByteArray entryContent(const QString& executable, bool registered,
                                   const QString& dataFolder = QString());
    // One Exec argument, quoted and escaped as desktop entries require.
    static QString quoteExecArgument(const QString& argument);

    static QString defaultAutostartFile();
    QString executable() const;
    const QString& autostartFile() const { return autostartFile_; }

private:
    Settings settings_;
    QString executableFolder_;
    QString autostartFile_;
    QString dataFolder_;
};

#pragma once

#include <QString>

// The per-user settings store: $XDG_CONFIG_HOME/<base>/<base>.ini, where <base> is the base
// name of the running executable, so a renamed executable starts with fresh settings.
// Every read goes to the store; nothing is cached here.
class Settings {
public:
    // Keys of group Config.
    static inline const QString kStartUp = QStringLiteral("StartUp");
    static inline const QString kPass = QStringLiteral("Pass");
    static inline const QString kIP = QStringLiteral("IP");
    static inline const QString kModem = QStringLiteral("Modem");
    static inline const QString kSetModem = QStringLiteral("SetModem");
    static inline const QString kViewRemind = QStringLiteral("ViewRemind");
    static inline const QString kRemindDate = QStringLiteral("RemindDate");

    static inline const QString kConfig = QStringLiteral("Config");

    // Uses the running executable's base name.
    Settings();
    explicit Settings(QString appName);

    const QString& appName() const { return appName_; }

    // The stored text, or defaultText when the key is absent.
    QString GetSetting(const QString& key, const QString& defaultText = QString(),
                       const QString& group = kConfig) const;
    bool Contains(const QString& key, const QString& group = kConfig) const;
    // Returns false when the store could not be written.
    bool SaveSetting(const QString& key, const QString& text, const QString& group = kConfig) const;

    // Folder that holds the store (and other per-user files such as the secret key).
    QString configFolder() const;
    QString fileName() const;

    // Base name of the running executable ("velmora" when none is known).
    static QString executableBaseName();

private:
    QString appName_;
};

#pragma once

#include <QString>

class Settings;

// The setting IP (group Config): the IP-telephony prefix, which may hold a calling card's
// number and password. It is stored sealed (SecretStore); a plain value kept by an earlier
// version is still read, and replaced by the sealed form at the next save.
namespace IpPrefixSetting {

inline const QString kDefault = QStringLiteral("62124");

struct ReadResult {
    QString value;           // the stored text, or the default
    bool unreadable = false; // a sealed value that cannot be opened (its key is gone): the default
};

QString keyFile(const Settings& settings);
ReadResult read(const Settings& settings);
// Stores the text sealed; the error text (in Chinese, naming the file) when it cannot be.
QString save(const Settings& settings, const QString& text);

} // namespace IpPrefixSetting

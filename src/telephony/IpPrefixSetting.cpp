/*
 * Seals the IP prefix before it is stored and opens it again on reading, telling failures by a
 * flag or an error text.
 */
#include "telephony/IpPrefixSetting.h"

#include "core/StoredFile.h"
#include "core/SecretStore.h"
#include "core/Settings.h"

#include <QDir>

namespace IpPrefixSetting {

QString keyFile(const Settings& settings) {
    return settings.configFolder() + QStringLiteral("/secret.key");
}

ReadResult read(const Settings& settings) {
    // A setting that was never stored gives the default without the flag.
    if (!settings.Contains(Settings::kIP))
        return {kDefault, false};
    const QString stored = settings.GetSetting(Settings::kIP, kDefault);
    const auto plain = SecretStore(keyFile(settings)).open(stored);
    if (!plain)
        return {kDefault, true};
    return {*plain, false};
}

QString save(const Settings& settings, const QString& text) {
    const auto sealed = SecretStore(keyFile(settings)).seal(text);
    // Nothing is written when sealing fails, so the earlier stored value stays.
    if (!sealed)
        return QStringLiteral("无法保存IP电话前缀：密钥文件无法读取或创建：%1")
            .arg(QDir::toNativeSeparators(keyFile(settings)));
    if (!settings.SaveSetting(Settings::kIP, *sealed))
        return StoredFile::writeError(settings.fileName());
    return QString();
}

} // namespace IpPrefixSetting

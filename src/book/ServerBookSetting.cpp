/*
 * Turns the two stored settings into a ServerAddress and back. read() parses the URL and then puts
 * the opened password into the address; save() seals the password and then writes both settings.
 * Both take the key file from keyFile(), since a password sealed with one key cannot be opened
 * with another.
 */
#include "book/ServerBookSetting.h"

#include "core/SecretStore.h"
#include "core/Settings.h"
#include "core/StoredFile.h"

#include <QDir>

namespace {

const QString kGroup = QStringLiteral("SharedBook");
const QString kUrl = QStringLiteral("Url");
const QString kPassword = QStringLiteral("Password");

QString keyFile(const Settings& settings) {
    return settings.configFolder() + QStringLiteral("/secret.key");
}

} // namespace

namespace ServerBookSetting {

ReadResult read(const Settings& settings) {
    ReadResult result;
    const QString url = settings.GetSetting(kUrl, QString(), kGroup);
    // No URL means no server: the result then has neither address nor error.
    if (url.isEmpty())
        return result;
    ServerAddressParsed parsed = ServerAddress::parse(url);
    if (!parsed.address) {
        result.error = parsed.error;
        return result;
    }
    const QString stored = settings.GetSetting(kPassword, QString(), kGroup);
    if (!stored.isEmpty()) {
        const std::optional<QString> plain = SecretStore(keyFile(settings)).open(stored);
        // result.address is still empty here, so a password that cannot be opened gives an error
        // and no address without its password.
        if (!plain) {
            result.error = QStringLiteral("无法读取保存的共享资料库密码：密钥文件无法读取：%1")
                               .arg(QDir::toNativeSeparators(keyFile(settings)));
            return result;
        }
        parsed.address->password = *plain;
    }
    result.address = parsed.address;
    return result;
}

QString save(const Settings& settings, const std::optional<ServerAddress>& address) {
    QString sealed;
    // Sealing comes before either write, so a key failure leaves the stored settings as they were.
    // With nullopt or an empty password, sealed stays empty and overwrites the password stored
    // before.
    if (address && !address->password.isEmpty()) {
        const std::optional<QString> seal = SecretStore(keyFile(settings)).seal(address->password);
        if (!seal)
            return QStringLiteral("无法保存共享资料库密码：密钥文件无法读取或创建：%1")
                .arg(QDir::toNativeSeparators(keyFile(settings)));
        sealed = *seal;
    }
    if (!settings.SaveSetting(kUrl, address ? address->url() : QString(), kGroup) ||
        !settings.SaveSetting(kPassword, sealed, kGroup))
        return StoredFile::writeError(settings.fileName());
    return {};
}

} // namespace ServerBookSetting

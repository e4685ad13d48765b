#include "telephony/TelephonySettings.h"

#include "core/Settings.h"

namespace TelephonySettings {

QString areaCode(const Settings& settings) {
    return settings.GetSetting(kAreaCode, QString(), kGroup).trimmed();
}

QString country(const Settings& settings) {
    const QString stored = settings.GetSetting(kCountry, kDefaultCountry, kGroup).trimmed().toUpper();
    bool ok = false;
    // It goes into a modem command: only a T.35 code is let through.
    if (stored.size() != 2 || (stored.toUInt(&ok, 16), !ok))
        return kDefaultCountry;
    return stored;
}

QString modemDevice(const Settings& settings) {
    return settings.GetSetting(kModemDevice, QString(), kGroup).trimmed();
}

} // namespace TelephonySettings

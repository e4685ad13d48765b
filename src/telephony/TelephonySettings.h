#pragma once

#include <QString>

class Settings;

// Telephony settings of group Telephony beyond the description's Config keys: the user's own
// area code (caller ID of local calls comes without it), the modem's country, and the stable
// path of the chosen modem port.
namespace TelephonySettings {

inline const QString kGroup = QStringLiteral("Telephony");
inline const QString kAreaCode = QStringLiteral("AreaCode");
inline const QString kCountry = QStringLiteral("Country");
inline const QString kModemDevice = QStringLiteral("ModemDevice");

// T.35 country code of China, the program's home.
inline const QString kDefaultCountry = QStringLiteral("26");

QString areaCode(const Settings& settings);
// The stored country as two upper-case hexadecimal digits; China when unset or not valid.
QString country(const Settings& settings);
// Empty when no device path has been saved.
QString modemDevice(const Settings& settings);

} // namespace TelephonySettings

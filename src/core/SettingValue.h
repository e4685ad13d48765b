#pragma once

#include "core/Settings.h"
#include "core/TextUtil.h"

#include <QString>
#include <type_traits>

// One setting: its key, group and default in one place, read and written as the type it means.
// A number is read by TextUtil::NumericValue, as the program reads every number it stores ("1x" is 1, "x" 0).
template <typename T>
class SettingValue {
public:
    SettingValue(QString key, T defaultValue, QString group = Settings::kConfig)
        : key_(std::move(key)), default_(std::move(defaultValue)), group_(std::move(group)) {}

    const QString& key() const { return key_; }
    const QString& group() const { return group_; }

    // The stored value, or the default when the key is absent.
    T get(const Settings& settings = Settings()) const {
        return settings.Contains(key_, group_) ? parse(settings.GetSetting(key_, QString(), group_)) : default_;
    }
    // False when the store could not be written.
    bool set(const T& value, const Settings& settings = Settings()) const {
        return settings.SaveSetting(key_, format(value), group_);
    }

    static T parse(const QString& stored) {
        if constexpr (std::is_integral_v<T>)
            return TextUtil::NumericValue(stored);
        else
            return stored;
    }
    static QString format(const T& value) {
        if constexpr (std::is_integral_v<T>)
            return QString::number(value);
        else
            return value;
    }

private:
    QString key_;
    T default_;
    QString group_;
};

// The settings of group Config that more than one place reads.
namespace ConfigSettings {
// "StartUp": 1 starts the program into the notification area; any value but 0 ticks "开机启动".
inline const SettingValue<qint64> startUp{Settings::kStartUp, 0};
// "ViewRemind": "N" while today's reminders were not looked at; "RemindDate": the day they were.
inline const SettingValue<QString> viewRemind{Settings::kViewRemind, QStringLiteral("N")};
inline const SettingValue<QString> remindDate{Settings::kRemindDate, QString()};
} // namespace ConfigSettings

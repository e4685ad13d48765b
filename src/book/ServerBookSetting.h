#pragma once

#include "store/ServerAddress.h"

#include <QString>
#include <optional>

class Settings;

// The shared book the settings hold for every run (group "SharedBook"): the address without its
// password, and the password sealed like the IP prefix.
namespace ServerBookSetting {

struct ReadResult {
    std::optional<ServerAddress> address; // none: the data folder's own book
    QString error;                        // the stored setting could not be used
};
ReadResult read(const Settings& settings);
// Saves the address (nullopt: back to the data folder); the error naming the file, or empty.
QString save(const Settings& settings, const std::optional<ServerAddress>& address);

} // namespace ServerBookSetting

#include "app/EarlyReads.h"

#include "core/Settings.h"
#include "gui/DataPrivacy.h"

EarlyReads EarlyReads::start(const DataDir& data) {
    // Plain threads at the program's own priority: the main window waits for their results,
    // so a lower one would let any busy program on the machine hold up its load.
    EarlyReads reads;
    reads.contacts = std::async(std::launch::async, &ContactBook::readFile, data.personFile());
    reads.reminders =
        std::async(std::launch::async, &ReminderBook::readFile, data.reminderFile(), data.reminderBackup());
    // The walk over the folder is only wanted while the question about it was never answered.
    if (!Settings().Contains(DataPrivacy::kSettingKey))
        reads.dataOpenToOthers =
            std::async(std::launch::async, [root = data.root()] { return DataPrivacy(root).anyOpen(); });
    return reads;
}

ContactBook::FileRead EarlyReads::takeContacts(const QString& path) {
    return contacts.valid() ? contacts.get() : ContactBook::readFile(path);
}

ReminderBook::FileRead EarlyReads::takeReminders(const QString& path) {
    return reminders.valid() ? reminders.get() : ReminderBook::readFile(path);
}

std::optional<bool> EarlyReads::takeDataOpenToOthers() {
    return dataOpenToOthers.valid() ? std::optional(dataOpenToOthers.get()) : std::nullopt;
}

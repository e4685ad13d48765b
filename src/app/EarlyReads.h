#pragma once

#include "app/AppLayer.h"

#include "contacts/ContactBook.h"
#include "core/DataDir.h"
#include "reminders/ReminderBook.h"

#include <future>
#include <optional>

// What the main window's load reads from a large data folder, read on other threads while the
// password window waits: the contact file (up to 5000 contacts), the reminder file (up to 20000
// reminders) and whether any entry of the folder (thousands of history files) is open to other
// accounts. Started once the folder is locked: until the main window loads, nothing else changes
// what they read.
struct EarlyReads {
    std::future<ContactBook::FileRead> contacts;
    std::future<ReminderBook::FileRead> reminders;
    std::future<bool> dataOpenToOthers;

    static EarlyReads start(const DataDir& data);

    // The read taken ahead, or, when none was, the file read now.
    ContactBook::FileRead takeContacts(const QString& path);
    ReminderBook::FileRead takeReminders(const QString& path);
    // The walk's answer; nullopt when no walk was started (the load then walks itself).
    std::optional<bool> takeDataOpenToOthers();
};

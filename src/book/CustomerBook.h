#pragma once

#include "store/CallLogStore.h"
#include "store/ContactStore.h"
#include "store/HistoryStore.h"
#include "store/ReminderStore.h"

#include <QDate>
#include <memory>

class DataDir;

// The customer book one run works on: its contacts, reminders, histories and call log. This is
// the one place that decides where the book is kept; everything else sees only the stores.
class CustomerBook {
public:
    enum class Access {
        ReadWrite,
        // Loads change nothing (a missing book is reported, never created, and nothing is
        // compacted); nothing else is asked of such a book.
        ReadOnly,
    };
    // The book kept in a data folder's files; the call log is the one of startDate.
    static std::unique_ptr<CustomerBook> openDataFolder(const DataDir& data, QDate startDate = QDate::currentDate(),
                                                        Access access = Access::ReadWrite);

    ContactStore& contacts() { return *contacts_; }
    ReminderStore& reminders() { return *reminders_; }
    HistoryStore& histories() { return *histories_; }
    CallLogStore& calls() { return *calls_; }

    // Starts reading the contacts and the reminders on other threads; their loads take the reads.
    void readAhead();

private:
    CustomerBook() = default;

    std::unique_ptr<ContactStore> contacts_;
    std::unique_ptr<ReminderStore> reminders_;
    std::unique_ptr<HistoryStore> histories_;
    std::unique_ptr<CallLogStore> calls_;
};

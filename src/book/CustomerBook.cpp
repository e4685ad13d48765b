#include "book/CustomerBook.h"

#include "core/DataDir.h"
#include "flatstore/CallLog.h"
#include "flatstore/ContactBook.h"
#include "flatstore/HistoryFolder.h"
#include "flatstore/ReminderBook.h"

std::unique_ptr<CustomerBook> CustomerBook::openDataFolder(const DataDir& data, QDate startDate, Access access) {
    std::unique_ptr<CustomerBook> book(new CustomerBook);
    const bool readOnly = access == Access::ReadOnly;
    book->contacts_ = std::make_unique<ContactBook>(data.personFile(), nullptr, readOnly);
    book->reminders_ = std::make_unique<ReminderBook>(data.reminderFile(), data.reminderBackup(), nullptr, readOnly);
    book->histories_ = std::make_unique<HistoryFolder>(data.history());
    book->calls_ = std::make_unique<CallLog>(data.logFiles(), startDate);
    return book;
}

void CustomerBook::readAhead() {
    // Plain threads at the program's own priority: the main window waits for their results,
    // so a lower one would let any busy program on the machine hold up its load.
    contacts_->readAhead();
    reminders_->readAhead();
}

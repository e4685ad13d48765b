/*
 * Puts together the four stores of one book, either over the data folder's files or over a shared
 * server connection, and hands them out behind the common store interfaces. open() picks the kind
 * from the configured server address. A server book also keeps a recipe for its ServerWatch, which
 * follow() runs once the stores are loaded; probeServer() and reach() test a server over a
 * connection of their own.
 */
#include "book/CustomerBook.h"

#include "core/DataDir.h"
#include "flatstore/CallLog.h"
#include "flatstore/ContactBook.h"
#include "flatstore/HistoryFolder.h"
#include "flatstore/ReminderBook.h"
#include "serverstore/ServerCallLog.h"
#include "serverstore/ServerConnection.h"
#include "serverstore/ServerContacts.h"
#include "serverstore/ServerHistories.h"
#include "serverstore/ServerReminders.h"
#include "serverstore/ServerSchema.h"
#include "serverstore/ServerWatch.h"

#include <QSysInfo>

std::unique_ptr<CustomerBook> CustomerBook::openDataFolder(const DataDir& data, QDate startDate, Access access) {
    std::unique_ptr<CustomerBook> book(new CustomerBook);
    const bool readOnly = access == Access::ReadOnly;
    book->contacts_ = std::make_unique<ContactBook>(data.personFile(), nullptr, readOnly);
    book->reminders_ = std::make_unique<ReminderBook>(data.reminderFile(), data.reminderBackup(), nullptr, readOnly);
    // Read-only access is passed to the contact and reminder stores alone; the history folder and
    // the call log are built the same way for both kinds of access.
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

std::unique_ptr<CustomerBook> CustomerBook::open(const DataDir& data, QDate startDate, Access access) {
    // An empty address is the one case that selects the data folder. Text that is present but does
    // not parse goes on to openServer with an empty address.
    if (data.serverBook().isEmpty())
        return openDataFolder(data, startDate, access);
    const ServerAddressParsed parsed = ServerAddress::parse(data.serverBook());
    // The address was checked where it was given; one that no longer parses names no server
    // and must not fall back to another book.
    return openServer(parsed.address.value_or(ServerAddress{}), startDate);
}

std::unique_ptr<CustomerBook> CustomerBook::openServer(const ServerAddress& address, QDate startDate,
                                                       const QString& desk) {
    std::unique_ptr<CustomerBook> book(new CustomerBook);
    const auto connection = std::make_shared<ServerConnection>(address);
    auto contacts = std::make_unique<ServerContacts>(connection);
    auto reminders = std::make_unique<ServerReminders>(connection);
    auto histories = std::make_unique<ServerHistories>(connection);
    // Plain pointers, taken while the local unique_ptrs still own the stores. Moving those into
    // the book below changes the owner but not the objects' addresses, so the pointers stay good
    // as long as the book lives.
    const ServerWatch::Followers followers{contacts.get(), reminders.get(), histories.get()};
    // Kept for later instead of run here, so that no changes arrive before the stores are loaded.
    // Address, connection and followers are captured by value because this function has returned
    // by then.
    book->makeLink_ = [address, connection, followers] {
        auto watch = std::make_unique<ServerWatch>(address, connection, followers);
        watch->start();
        return watch;
    };
    book->contacts_ = std::move(contacts);
    book->reminders_ = std::move(reminders);
    book->histories_ = std::move(histories);
    book->calls_ = std::make_unique<ServerCallLog>(connection, desk, startDate);
    book->onServer_ = true;
    book->server_ = address;
    return book;
}

QString CustomerBook::probeServer(const ServerAddress& address) {
    ServerConnection connection(address);
    const QString error = connection.open();
    // The schema is looked at only after the connection opened; a connection error is returned as
    // it is.
    return error.isEmpty() ? ServerSchema::check(connection) : error;
}

QString CustomerBook::thisDesk() {
    return QSysInfo::machineHostName();
}

QString CustomerBook::reach() {
    return server_ ? probeServer(*server_) : QString();
}

CustomerBook::~CustomerBook() = default;

SharedBookLink* CustomerBook::follow() {
    // Repeated calls return the link already running. A folder's book has no makeLink_, so the
    // result stays null.
    if (!link_ && makeLink_)
        link_ = makeLink_();
    return link_.get();
}

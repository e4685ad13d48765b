#pragma once

#include "store/CallLogStore.h"
#include "store/ContactStore.h"
#include "store/HistoryStore.h"
#include "store/ReminderStore.h"
#include "store/ServerAddress.h"
#include "store/SharedBookLink.h"

#include <QDate>
#include <functional>
#include <memory>
#include <optional>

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
    // The book this desk works on: the server that data.serverBook() names, otherwise the data
    // folder's files.
    static std::unique_ptr<CustomerBook> open(const DataDir& data, QDate startDate = QDate::currentDate(),
                                              Access access = Access::ReadWrite);
    // The book kept on a server; the call log is this desk's of startDate.
    static std::unique_ptr<CustomerBook> openServer(const ServerAddress& address, QDate startDate = QDate::currentDate(),
                                                    const QString& desk = thisDesk());
    // Connects to the server and checks that it holds a book this program can use: empty, or
    // the message saying why not (naming the server).
    static QString probeServer(const ServerAddress& address);
    // How this desk's calls are told from the other desks' on a server book: the machine's name.
    static QString thisDesk();

    // The book kept in a data folder's files; the call log is the one of startDate.
    static std::unique_ptr<CustomerBook> openDataFolder(const DataDir& data, QDate startDate = QDate::currentDate(),
                                                        Access access = Access::ReadWrite);

    ContactStore& contacts() { return *contacts_; }
    ReminderStore& reminders() { return *reminders_; }
    HistoryStore& histories() { return *histories_; }
    CallLogStore& calls() { return *calls_; }

    bool onServer() const { return onServer_; }
    // For a server book: connects and checks that the server holds a book this program can
    // use; empty, or the message naming the server. A folder's book has nothing to reach.
    QString reach();

    // Starts reading the contacts and the reminders on other threads; their loads take the reads.
    void readAhead();

    // For a server book, once the stores are loaded: from now on the other desks' changes arrive
    // in the stores as they are made, and a lost server is tried again by itself. The link tells
    // how the desk stands with the server; nullptr for a folder's book, which nobody else changes.
    SharedBookLink* follow();
    SharedBookLink* link() { return link_.get(); }

    ~CustomerBook();

private:
    CustomerBook() = default;

    std::unique_ptr<ContactStore> contacts_;
    std::unique_ptr<ReminderStore> reminders_;
    std::unique_ptr<HistoryStore> histories_;
    std::unique_ptr<CallLogStore> calls_;
    bool onServer_ = false;
    std::optional<ServerAddress> server_;
    std::function<std::unique_ptr<SharedBookLink>()> makeLink_;
    // Declared last: it is gone before the stores it hands the changes to.
    std::unique_ptr<SharedBookLink> link_;
};

/*
 * Supplies the two kinds of book the contract suite runs against, one in a data folder and one on
 * a PostgreSQL server. For the server, create makes and initialises a database and files its
 * address under the place, and open looks the address up by that place. So create must succeed
 * before open, and opening a place again reaches the same database.
 */
#include "BookUnderTest.h"

#include "book/ServerBookAdmin.h"
#include "core/DataDir.h"
#include "support/TestPostgres.h"

#include <QHash>

namespace {

// Each case's folder gets a database of its own on the test's server.
QHash<QString, ServerAddress>& serverBooks() {
    static QHash<QString, ServerAddress> books;
    return books;
}

} // namespace

QList<BookUnderTest> booksUnderTest() {
    QList<BookUnderTest> books{
        {QStringLiteral("data folder"),
         [](const QString& place) { return !DataDir(place).ensureFolders().has_value(); },
         [](const QString& place, QDate day) { return CustomerBook::openDataFolder(DataDir(place), day); }},
    };
    books.append(
            {QStringLiteral("server"),
             [](const QString& place) {
                 TestPostgres& server = TestPostgres::instance();
                 // A server that did not start ends the whole run here, while a failed init below
                 // only makes create return false.
                 if (!server.running())
                     qFatal("the test's PostgreSQL server did not start: %s", qPrintable(server.error()));
                 const ServerAddress address = server.createDatabase();
                 const ServerBookAdmin::Outcome init = ServerBookAdmin::init(address);
                 if (!init.ok) {
                     qWarning("book init failed: %s", qPrintable(init.error));
                     return false;
                 }
                 // Filed only after init succeeded; for a place without an entry, open would get a
                 // default-constructed address.
                 serverBooks().insert(place, address);
                 return true;
             },
             [](const QString& place, QDate day) {
                 return CustomerBook::openServer(serverBooks().value(place), day, QStringLiteral("desk-1"));
             }});
    return books;
}

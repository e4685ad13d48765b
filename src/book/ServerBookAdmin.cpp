/*
 * Runs init and upgrade of a server book, each over a connection that is local to the call. An
 * empty text from open() means connected; otherwise that text becomes the outcome's error and
 * ServerSchema is not reached.
 */
#include "book/ServerBookAdmin.h"

#include "serverstore/ServerConnection.h"
#include "serverstore/ServerSchema.h"

namespace {

ServerBookAdmin::Outcome from(const ServerSchema::Outcome& outcome) {
    return {outcome.ok, outcome.message, outcome.error};
}

} // namespace

namespace ServerBookAdmin {

Outcome init(const ServerAddress& address, const QString& staffRole) {
    ServerConnection connection(address);
    const QString error = connection.open();
    if (!error.isEmpty())
        return {false, {}, error};
    return from(ServerSchema::init(connection, staffRole));
}

Outcome upgrade(const ServerAddress& address) {
    ServerConnection connection(address);
    const QString error = connection.open();
    if (!error.isEmpty())
        return {false, {}, error};
    return from(ServerSchema::upgrade(connection));
}

} // namespace ServerBookAdmin

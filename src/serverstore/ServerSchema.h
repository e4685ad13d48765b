#pragma once

#include <QString>

class ServerConnection;

// The tables of a shared book on the server, in the schema "velmora", and their numbered
// migrations. The schema's owner creates and upgrades them; the desks work as a role that may
// read and write rows but not change tables.
namespace ServerSchema {

// The newest schema this program knows.
int latestVersion();

struct Outcome {
    bool ok = true;
    QString message; // what was done, for the person at the console
    QString error;
};

// Whether the database holds a book this program can use: empty, or the message saying why not.
QString check(ServerConnection& connection);
// Creates the tables in an empty database, optionally with a role for the desks (created when
// missing, then given row rights only).
Outcome init(ServerConnection& connection, const QString& staffRole = QString());
// Applies the migrations the book has not had yet.
Outcome upgrade(ServerConnection& connection);
// Gives a role row rights on every table of the book, creating it (able to log in) when missing.
Outcome grantStaff(ServerConnection& connection, const QString& role);

} // namespace ServerSchema

#pragma once

#include "store/ServerAddress.h"

#include <QString>

// What the administrator of a shared book does from the console: create its tables, upgrade
// them, give the desks' role its rights.
namespace ServerBookAdmin {

struct Outcome {
    bool ok = true;
    QString message; // what was done
    QString error;
};

// Creates the book in an empty database (as its owner); with staffRole, also that role (able to
// read and write rows, not to change tables).
Outcome init(const ServerAddress& address, const QString& staffRole = QString());
// Applies the numbered migrations the book has not had yet.
Outcome upgrade(const ServerAddress& address);

} // namespace ServerBookAdmin

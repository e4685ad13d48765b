#pragma once

#include "contacts/ContactCommands.h"
#include "flatstore/ContactBook.h"

// The main window's contact book as a data folder keeps it: tests of the contact file look inside.
inline ContactBook& flatBook(ContactCommands& contacts) {
    return dynamic_cast<ContactBook&>(contacts.store());
}

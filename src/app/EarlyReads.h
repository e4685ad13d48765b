#pragma once

#include "app/AppLayer.h"

#include "book/CustomerBook.h"
#include "core/DataDir.h"

#include <future>
#include <memory>
#include <optional>

// What the main window's load reads from a large data folder, read on other threads while the
// password window waits: the contacts (up to 5000), the reminders (up to 20000) and whether any
// entry of the folder (thousands of history files) is open to other accounts. Started once the
// folder is locked: until the main window loads, nothing else changes what they read.
struct EarlyReads {
    std::unique_ptr<CustomerBook> book;
    std::future<bool> dataOpenToOthers;

    static EarlyReads start(const DataDir& data);

    // The book read ahead, or, when none was, the book opened now (its loads read then).
    std::unique_ptr<CustomerBook> takeBook(const DataDir& data);
    // The walk's answer; nullopt when no walk was started (the load then walks itself).
    std::optional<bool> takeDataOpenToOthers();
};

#pragma once

#include <QString>

// What a change to the customer book reports: ok, or the message for the user, which names the
// file or server that failed.
struct StoreResult {
    bool ok = true;
    QString error;
    // The record changed or went away since it was shown (another desk changed it): nothing was
    // written.
    bool conflict = false;

    static StoreResult failed(QString error) { return {false, std::move(error), false}; }
};

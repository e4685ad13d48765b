#pragma once

#include "core/Settings.h"

#include <QString>

// The program's one password, kept in Settings key Pass.
//
// The stored form is an Argon2id hash (libsodium crypto_pwhash_str, interactive limits), which
// starts with "$argon2id$". Any other stored value is a plain password kept by an earlier
// version: it is compared exactly and replaced by a hash at the next change. While Pass is
// absent the build's initial password is in force.
class PasswordStore {
public:
    static inline const QString kHashPrefix = QStringLiteral("$argon2id$");

    // Reads Pass now; the window that uses it reads it once when it loads.
    explicit PasswordStore(Settings settings = Settings());

    static QString initialPassword();
    static bool isHash(const QString& stored) { return stored.startsWith(kHashPrefix); }

    // The typed text, trimmed of blanks at both ends, against the stored password.
    bool verify(const QString& typed) const;
    // True while Pass is absent or still holds the initial password.
    bool isInitial() const;

    enum class ChangeResult { Changed, HashFailed, StoreFailed };
    // Stores the hash of newPassword trimmed of blanks at both ends.
    ChangeResult change(const QString& newPassword);

    // The hash of a password; empty when libsodium cannot give one (out of memory).
    static QString hash(const QString& password);

    const Settings& settings() const { return settings_; }

private:
    bool matches(const QString& password) const;

    Settings settings_;
    bool absent_ = true;
    QString stored_; // trimmed value of Pass, never shown or logged
};

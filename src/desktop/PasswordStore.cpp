/*
 * Checks and replaces the password held in stored_, which is either plain text or a hash. The
 * constructor loads it once, verify and isInitial both go through matches, and change writes a new
 * hash to the settings before adopting it in memory.
 */
#include "desktop/PasswordStore.h"

#include "BuildConfig.h"
#include "core/TextUtil.h"

#include <sodium.h>

namespace {

// Zeroes the bytes of a password once they are no longer needed.
struct WipedBytes {
    QByteArray bytes;
    explicit WipedBytes(const QString& text) : bytes(text.toUtf8()) {}
    ~WipedBytes() {
        // data() would detach from a shared buffer and wipe only the new copy, so bytes must stay
        // the sole owner; copying is deleted for that reason.
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
};

} // namespace

PasswordStore::PasswordStore(Settings settings) : settings_(std::move(settings)) {
    absent_ = !settings_.Contains(Settings::kPass);
    stored_ = absent_ ? initialPassword() : TextUtil::TrimBlanks(settings_.GetSetting(Settings::kPass));
}

QString PasswordStore::initialPassword() {
    return QString::fromUtf8(BuildConfig::kInitialPassword);
}

bool PasswordStore::matches(const QString& password) const {
    // The build's initial password takes this branch while the key is absent, since it is kept as
    // plain text.
    if (!isHash(stored_))
        return password == stored_;
    // sodium_init gives 1 when it has already run, so only negative results are failures; the
    // password is then refused.
    if (sodium_init() < 0)
        return false;
    const WipedBytes secret(password);
    const QByteArray encoded = stored_.toLatin1();
    return crypto_pwhash_str_verify(encoded.constData(), secret.bytes.constData(),
                                    static_cast<unsigned long long>(secret.bytes.size())) == 0;
}

bool PasswordStore::verify(const QString& typed) const {
    return matches(TextUtil::TrimBlanks(typed));
}

bool PasswordStore::isInitial() const {
    // A stored hash of the initial password also counts, at the cost of one full hash computation.
    return absent_ || matches(initialPassword());
}

QString PasswordStore::hash(const QString& password) {
    if (sodium_init() < 0)
        return QString();
    const WipedBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.bytes.constData(),
                              static_cast<unsigned long long>(secret.bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QString();
    return QString::fromLatin1(out);
}

PasswordStore::ChangeResult PasswordStore::change(const QString& newPassword) {
    const QString hashed = hash(TextUtil::TrimBlanks(newPassword));
    // hash() reports failure with an empty string, which lacks the prefix.
    if (!isHash(hashed))
        return ChangeResult::HashFailed;
    if (!settings_.SaveSetting(Settings::kPass, hashed))
        return ChangeResult::StoreFailed;
    // Memory follows only after a successful save, so a failed one leaves the old password in
    // force.
    absent_ = false;
    stored_ = hashed;
    return ChangeResult::Changed;
}

#pragma once

#include <QString>
#include <optional>

// At-rest protection for secrets kept in the settings store (the IP prefix may hold a calling
// card's number and password; the mail password). Values are sealed with libsodium's secretbox
// under a random per-user key kept in the configuration folder with mode 0600.
// A sealed value starts with kPrefix; any other stored value is a plain one kept by an earlier
// version and is read as it is.
class SecretStore {
public:
    static inline const QString kPrefix = QStringLiteral("sealed1:");

    explicit SecretStore(QString keyFile);

    static bool isSealed(const QString& stored) { return stored.startsWith(kPrefix); }

    // The sealed form; nullopt when no key could be read or created.
    std::optional<QString> seal(const QString& plain) const;
    // The plain text of a stored value; nullopt when a sealed value cannot be opened.
    std::optional<QString> open(const QString& stored) const;

private:
    std::optional<QByteArray> key(bool create) const;
    QString keyFile_;
};

#pragma once

#include <QString>
#include <QStringList>

class Settings;

// How Velmora reaches a mail system, kept in group Mail of the settings store. With a server
// named, mail goes by SMTP; otherwise through the local sendmail program when one is installed.
struct MailSettings {
    enum class Security { None, StartTls, Tls };
    enum class Transport { None, Smtp, Sendmail };

    static inline const QString kGroup = QStringLiteral("Mail");
    static inline const QString kServer = QStringLiteral("Server");
    static inline const QString kPort = QStringLiteral("Port");
    static inline const QString kSecurity = QStringLiteral("Security");
    static inline const QString kUser = QStringLiteral("User");
    static inline const QString kPassword = QStringLiteral("Password");
    static inline const QString kSender = QStringLiteral("Sender");
    // Optional: another program that speaks the sendmail interface (for example msmtp).
    static inline const QString kSendmail = QStringLiteral("Sendmail");
    // The product home page named in every mail's footer and opened after a send; empty (the
    // default): no address in the footer and no page opened.
    static inline const QString kHomePage = QStringLiteral("HomePage");

    QString server;
    int port = 25;
    Security security = Security::None;
    QString user;
    QString password;
    QString sender;
    QString sendmailProgram;
    QString homePage;
    // False when a stored password could not be unsealed (its key file is missing or damaged).
    bool passwordReadable = true;

    static MailSettings load(const Settings& settings);
    // Seals the password; false when the store or the key file could not be written.
    bool save(const Settings& settings) const;

    static int defaultPort(Security security);
    static QString securityName(Security security);
    static Security securityFromName(const QString& name);
    static QString secretKeyFile(const Settings& settings);

    // The standard places of the sendmail program, in the order they are tried.
    static QStringList standardSendmailPaths();

    Transport transport() const;
    // The sendmail program that would be used; empty when none is installed.
    QString sendmailPath() const;
    // The sender address, or the local user's address when none is set.
    QString effectiveSender() const;
};

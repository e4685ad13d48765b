#pragma once

#include "mail/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One conversation with the mail system: open() checks the transport once (for SMTP it
// connects and logs on), then send() hands over one message per call over the same
// connection, and close() ends it. Every message is built with VMime (by the mail engine
// module, MailEngine.h): a UTF-8 subject and body, one recipient whose display name is its
// address, the attachments by path and a request for a read receipt to the sender. Results
// are Simple MAPI codes (MapiSend.h).
class MailSession {
public:
    explicit MailSession(MailSettings settings);
    ~MailSession();
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

    MailSettings::Transport transport() const;

    // 0 when the mail system is ready; otherwise a MAPI code, and lastError() tells why.
    int open();
    bool isOpen() const;
    // Sends one message; reconnects first when the server has dropped the connection.
    int send(const QString& subject, const QString& body, const QString& address,
             const QStringList& attachments);
    void close();

    // What went wrong in the last call, for the user (the server's answer when there is one).
    QString lastError() const;

    // Called every few milliseconds while the session waits for the network, so that a window
    // can keep repainting. The callback must not use this session.
    void setIdleCallback(std::function<void()> callback);
    // Longest silence of the server before a send or connect gives up.
    void setTimeoutSeconds(int seconds);

    // The message exactly as it would be handed over, without sending it.
    int compose(const QString& subject, const QString& body, const QString& address,
                const QStringList& attachments, QByteArray* message);

    // Text for a header: control characters (CR, LF, TAB, ...) and line separators removed.
    static QString headerText(const QString& text);
    // The address as it is sent: control characters removed, blanks trimmed at both ends.
    static QString cleanAddress(const QString& address);
    // A plain Internet address local@domain (ASCII dot-atom local part, host name or [IPv4]).
    static bool isValidAddress(const QString& address);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

#pragma once

#include "mail/MailSettings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// One message as the session hands it to the engine: addresses checked and cleaned, the subject
// fit for a header, the body with CR LF line ends, the attachments read.
struct MailMessage {
    struct Attachment {
        QString name;
        QByteArray data;
        QString type;      // a MIME type
        QByteArray charset; // for text attachments; empty for others
    };
    QString from;
    QString to;
    QString subject;
    QString body;
    std::vector<Attachment> attachments;
};

// The part of a mail session that talks to the mail system, built on VMime. It lives in a
// module of its own, loaded at the first mail (MailEngineModule): VMime and the TLS and SASL
// libraries under it took a noticeable part of every start when they were linked in.
// Results are Simple MAPI codes (MapiSend.h); lastError() tells why one is not 0.
class MailEngine {
public:
    virtual ~MailEngine() = default;

    // Connects (SMTP: and logs on) to the mail system named when the engine was made.
    virtual int connect() = 0;
    virtual void disconnect() = 0;
    // Sends over the connection, connecting again first when the server has dropped it.
    virtual int send(const MailMessage& message) = 0;
    // The message exactly as send() would hand it over.
    virtual int compose(const MailMessage& message, QByteArray* bytes) = 0;
    virtual QString lastError() const = 0;

    // Called every few milliseconds while the engine waits for the network.
    virtual void setIdleCallback(std::function<void()> callback) = 0;
    virtual void setTimeoutMs(int milliseconds) = 0;
};

// The module's one entry point: a new engine for these settings (transport Smtp or Sendmail;
// sendmailPath is the program for Sendmail). The caller owns the engine.
using CreateMailEngine = MailEngine* (*)(const MailSettings& settings, MailSettings::Transport transport,
                                         const QString& sendmailPath);
inline constexpr char kCreateMailEngineSymbol[] = "velmora_create_mail_engine";
// The module also answers this with kMailEngineInterface; a module of another build that does
// not is refused rather than called through a different layout. Change the number with any
// change to the declarations above.
using MailEngineInterface = int (*)();
inline constexpr char kMailEngineInterfaceSymbol[] = "velmora_mail_engine_interface";
inline constexpr int kMailEngineInterface = 1;

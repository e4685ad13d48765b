#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real SMTP server on loopback for the mail tests: Debian's aiosmtpd, run by the system
// Python with a Maildir mailbox (or another handler from tests/mail), started on a free port
// and stopped when the object goes.
class SmtpServer {
public:
    static inline const QString kMailbox = QStringLiteral("aiosmtpd.handlers.Mailbox");
    static inline const QString kRefusing = QStringLiteral("refusing_mailbox.RefusingMailbox");
    static inline const QString kSink = QStringLiteral("aiosmtpd.handlers.Sink");

    explicit SmtpServer(QString handler = kMailbox);
    // Instead of a handler: tests/mail/auth_smtpd.py, which asks for this log-on and, with a
    // certificate and key, for STARTTLS before it.
    void requireLogon(const QString& user, const QString& password, const QString& certFile = QString(),
                      const QString& keyFile = QString());
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Starts the server (on a free port when port is 0) and waits until it answers.
    bool start(int port = 0);
    void stop();

    int port() const { return port_; }
    QString maildir() const { return dir_.filePath(QStringLiteral("maildir")); }
    QString error() const { return error_; }
    QString serverOutput();

    // The received messages as Python's mail parser reads them (tests/mail/dump_maildir.py).
    QJsonArray messages();

    // A sendmail program for VMime: a script that runs msmtp with its own configuration
    // (mode 600) against this server, sending as the given address.
    QString writeSendmailWrapper(const QString& sender);

    // A self-signed certificate for "localhost" (openssl); false when it cannot be made.
    bool makeCertificate(QString* certFile, QString* keyFile);

    static QString scriptFolder();
    static int freePort();

private:
    QString handler_;
    QStringList logonArgs_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
    QByteArray output_;
};

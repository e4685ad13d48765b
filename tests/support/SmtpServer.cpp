/*
 * Runs a mail server as a child process and gives tests its port, its output and the mail it
 * received. start runs the chosen handler or, once requireLogon has been called, the log-on
 * script, and then polls until the SMTP greeting arrives. requireLogon must come before start,
 * which is where its arguments are read, and makeCertificate before requireLogon when STARTTLS is
 * wanted. Mailbox, certificate and wrapper script share one temporary folder, which goes with the
 * object.
 */
#include "SmtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

} // namespace

SmtpServer::SmtpServer(QString handler) : handler_(std::move(handler)) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

SmtpServer::~SmtpServer() {
    stop();
}

QString SmtpServer::scriptFolder() {
    QString source = qEnvironmentVariable("VELMORA_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(VELMORA_TEST_SOURCE_DIR);
    return source + QStringLiteral("/tests/mail");
}

// Binds to port 0 so that the system picks a free port, notes its number and releases it for the
// server to take. Gives 0 when nothing could be bound.
int SmtpServer::freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

void SmtpServer::requireLogon(const QString& user, const QString& password, const QString& certFile,
                              const QString& keyFile) {
    // Replaces an earlier log-on instead of adding to it. A list that is not empty is what makes
    // start run auth_smtpd.py and leave handler_ unused.
    logonArgs_ = {QStringLiteral("--user"), user, QStringLiteral("--password"), password};
    if (!certFile.isEmpty())
        logonArgs_ << QStringLiteral("--cert") << certFile << QStringLiteral("--key") << keyFile;
}

bool SmtpServer::makeCertificate(QString* certFile, QString* keyFile) {
    *certFile = dir_.filePath(QStringLiteral("cert.pem"));
    *keyFile = dir_.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key without a passphrase, so nothing has to be typed when it is loaded.
    // The subjectAltName entry is needed because current TLS clients look for the host name there
    // and not in the CN.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), *keyFile,
                   QStringLiteral("-out"), *certFile, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        error_ = QString::fromUtf8(openssl.readAll());
        return false;
    }
    return true;
}

bool SmtpServer::start(int port) {
    // QProcess does not start a second program while one is running, so an earlier server is ended
    // first.
    stop();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    port_ = port ? port : freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets Python import the handler modules kept in tests/mail, such as refusing_mailbox.
    env.insert(QStringLiteral("PYTHONPATH"), scriptFolder());
    // Python otherwise holds back output written to a pipe, and a server that is killed would take
    // the held text with it.
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    process_.setProcessEnvironment(env);
    QStringList args;
    if (logonArgs_.isEmpty()) {
        args << QStringLiteral("-m") << QStringLiteral("aiosmtpd") << QStringLiteral("-n")
             << QStringLiteral("-l") << QStringLiteral("127.0.0.1:%1").arg(port_) << QStringLiteral("-c")
             << handler_;
        if (handler_ != kSink)
            args << maildir(); // aiosmtpd creates the Maildir itself (it must not exist yet)
    } else {
        args << scriptFolder() + QStringLiteral("/auth_smtpd.py") << QStringLiteral("--port")
             << QString::number(port_) << QStringLiteral("--maildir") << maildir() << logonArgs_;
    }
    process_.start(kPython, args);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (process_.state() != QProcess::Running) {
            error_ = QStringLiteral("aiosmtpd ended: ") + serverOutput();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port_));
        // A started process may still be loading, and an open port alone does not show who
        // answers. 220 is the SMTP reply that opens a session, so it is what counts as ready.
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000) &&
            probe.readAll().startsWith("220")) {
            probe.disconnectFromHost();
            return true;
        }
        QThread::msleep(100);
    }
    error_ = QStringLiteral("aiosmtpd did not answer: ") + serverOutput();
    return false;
}

void SmtpServer::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // On Linux this is SIGTERM, which the server may act on in its own way; kill follows only when
    // it is still there after 10 seconds.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    output_ += process_.readAll();
}

QString SmtpServer::serverOutput() {
    // Reading empties the process's buffer, so the text is gathered in output_ and the caller gets
    // the log of all runs so far, not just what is new.
    output_ += process_.readAll();
    return QString::fromUtf8(output_);
}

// A failed dump also gives an empty array, just like an empty mailbox; its error text is then in
// error().
QJsonArray SmtpServer::messages() {
    QProcess dump;
    dump.start(kPython, {scriptFolder() + QStringLiteral("/dump_maildir.py"), maildir()});
    if (!dump.waitForFinished(60000) || dump.exitCode() != 0) {
        error_ = QString::fromUtf8(dump.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
}

QString SmtpServer::writeSendmailWrapper(const QString& sender) {
    const QString config = dir_.filePath(QStringLiteral("msmtprc"));
    QFile rc(config);
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The mode is set while the file is still empty, so the settings are not open to other users
    // even for a moment.
    rc.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The current port is written into the file, so call this after start, and again when the
    // server comes back on another port.
    rc.write(QStringLiteral("defaults\nauth off\ntls off\n"
                            "account default\nhost 127.0.0.1\nport %1\nfrom %2\ndomain localhost\n")
                 .arg(port_)
                 .arg(sender)
                 .toUtf8());
    rc.close();
    const QString script = dir_.filePath(QStringLiteral("sendmail"));
    QFile wrapper(script);
    if (!wrapper.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // exec makes msmtp's exit status the script's own, and the quoted "$@" hands on each argument
    // unsplit.
    wrapper.write(QStringLiteral("#!/bin/sh\nexec /usr/bin/msmtp -C '%1' \"$@\"\n").arg(config).toUtf8());
    wrapper.close();
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

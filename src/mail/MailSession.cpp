#include "mail/MailSession.h"

#include "core/TextUtil.h"
#include "mail/MapiSend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>

#include <mutex>
#include <optional>
#include <signal.h>
#include <sstream>
#include <time.h>

#include <vmime/vmime.hpp>

#include <vmime/contentTypeField.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/cert/certificateException.hpp>

namespace {

void initVmime() {
    static std::once_flag once;
    std::call_once(once, [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString fromVmime(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The text of a VMime exception and of the exceptions it wraps, for the user.
// The message as the bytes that go to the mail system.
std::string generate(const vmime::shared_ptr<vmime::message>& msg) {
    std::ostringstream out;
    vmime::utility::outputStreamAdapter adapter(out);
    msg->generate(adapter);
    return out.str();
}

QString describe(const vmime::exception& e) {
    QString text = fromVmime(e.what());
    if (const auto* cmd = dynamic_cast<const vmime::exceptions::command_error*>(&e)) {
        if (!cmd->response().empty())
            text += QStringLiteral(": ") + fromVmime(cmd->response()).trimmed();
    }
    for (const vmime::exception* inner = e.other(); inner; inner = inner->other()) {
        const QString more = fromVmime(inner->what());
        if (!more.isEmpty() && !text.contains(more))
            text += QStringLiteral(" (") + more + u')';
    }
    return text;
}

// Trusted authorities for TLS: the system's bundle, or the one SSL_CERT_FILE names.
std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> systemAuthorities() {
    QStringList bundles;
    const QString env = qEnvironmentVariable("SSL_CERT_FILE");
    if (!env.isEmpty())
        bundles << env;
    bundles << QStringLiteral("/etc/ssl/certs/ca-certificates.crt")
            << QStringLiteral("/etc/pki/tls/certs/ca-bundle.crt");
    std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> certs;
    for (const QString& path : bundles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray pem = file.readAll();
        static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
        static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
        qsizetype from = 0;
        while ((from = pem.indexOf(begin, from)) >= 0) {
            const qsizetype to = pem.indexOf(end, from);
            if (to < 0)
                break;
            const QByteArray one = pem.mid(from, to + end.size() - from);
            from = to + end.size();
            try {
                auto cert = vmime::security::cert::X509Certificate::import(
                    reinterpret_cast<const vmime::byte_t*>(one.constData()), size_t(one.size()));
                if (cert)
                    certs.push_back(cert);
            } catch (const vmime::exception&) {
                // A damaged entry in the bundle does not make the others unusable.
            }
        }
        break;
    }
    return certs;
}

// While a sendmail program reads the message, a program that quits early must give a write
// error, not a SIGPIPE that ends Velmora. The signal is blocked for this thread only and a
// pending one is taken away before the mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        sigpending(&pending_);
        wasPending_ = sigismember(&pending_, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t now;
            sigpending(&now);
            if (sigismember(&now, SIGPIPE) == 1) {
                sigset_t pipeSet;
                sigemptyset(&pipeSet);
                sigaddset(&pipeSet, SIGPIPE);
                const timespec zero{0, 0};
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_;
    sigset_t pending_;
    bool wasPending_ = false;
};

QString normalisedBody(const QString& body) {
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// Content type of an attachment from its name, or from its content when the name says nothing.
QString attachmentType(const QString& path, const QByteArray& data) {
    static const QMimeDatabase db;
    QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isDefault())
        type = db.mimeTypeForFileNameAndData(QFileInfo(path).fileName(), data);
    const QString name = type.name();
    if (!type.isValid() || name.isEmpty() || name == u"application/x-zerosize" || !name.contains(u'/'))
        return QStringLiteral("application/octet-stream");
    return name;
}

// Text files of this program's users are UTF-8 or the Chinese national code page; GB18030
// decodes GBK (code page 936) unchanged.
std::string textCharset(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(data); // the decoding runs when the result is taken
    return decoder.hasError() ? std::string("gb18030") : std::string(vmime::charsets::UTF_8);
}

class ProgressToIdle : public vmime::utility::progressListener {
public:
    explicit ProgressToIdle(std::function<void()> idle) : idle_(std::move(idle)) {}
    void start(const size_t) override { tick(); }
    void progress(const size_t, const size_t) override { tick(); }
    void stop(const size_t) override { tick(); }

private:
    void tick() {
        if (idle_)
            idle_();
    }
    std::function<void()> idle_;
};

// Lets the owner keep its window alive while VMime waits for the server, which asks this
// handler every few milliseconds.
class IdleTimeoutHandler : public vmime::net::timeoutHandler {
public:
    IdleTimeoutHandler(std::function<void()> poll, const int* limitMs)
        : poll_(std::move(poll)), limitMs_(limitMs) {
        clock_.start();
    }
    bool isTimeOut() override {
        poll_();
        return clock_.elapsed() > *limitMs_;
    }
    void resetTimeOut() override { clock_.restart(); }
    bool handleTimeOut() override { return false; }

private:
    std::function<void()> poll_;
    const int* limitMs_;
    QElapsedTimer clock_;
};

class IdleTimeoutFactory : public vmime::net::timeoutHandlerFactory {
public:
    IdleTimeoutFactory(std::function<void()> poll, const int* limitMs)
        : poll_(std::move(poll)), limitMs_(limitMs) {}
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override {
        return vmime::make_shared<IdleTimeoutHandler>(poll_, limitMs_);
    }

private:
    std::function<void()> poll_;
    const int* limitMs_;
};

} // namespace

struct MailSession::Impl {
    MailSettings settings;
    MailSettings::Transport kind = MailSettings::Transport::None;
    QString sendmailPath;
    QString sender;
    vmime::shared_ptr<vmime::net::session> session;
    vmime::shared_ptr<vmime::net::transport> transport;
    std::function<void()> idle;
    QElapsedTimer idleClock;
    QElapsedTimer lastTalk;
    int timeoutMs = 60000;
    QString lastError;
    bool opened = false;

    void poll() {
        if (!idle)
            return;
        if (idleClock.isValid() && idleClock.elapsed() < 25)
            return;
        idleClock.restart();
        idle();
    }

    int fail(int code, const QString& why) {
        lastError = why;
        return code;
    }

    int connect();
    void disconnect();
    int build(const QString& subject, const QString& body, const QString& address,
              const QStringList& attachments, vmime::shared_ptr<vmime::message>* message,
              vmime::mailbox* expeditor, vmime::mailbox* recipient);
    int mapException(const vmime::exception& e);
};

int MailSession::Impl::mapException(const vmime::exception& e) {
    const QString why = describe(e);
    if (dynamic_cast<const vmime::exceptions::authentication_error*>(&e) ||
        dynamic_cast<const vmime::exceptions::authentication_exception*>(&e))
        return fail(Mapi::MAPI_E_LOGON_FAILURE, why);
    if (const auto* cmd = dynamic_cast<const vmime::exceptions::command_error*>(&e)) {
        const QString command = fromVmime(cmd->command()).toUpper();
        if (command.startsWith(u"AUTH"))
            return fail(Mapi::MAPI_E_LOGON_FAILURE, why);
        if (command.startsWith(u"RCPT"))
            return fail(Mapi::MAPI_E_UNKNOWN_RECIPIENT, why);
        return fail(Mapi::MAPI_E_FAILURE, why);
    }
    if (dynamic_cast<const vmime::exceptions::connection_error*>(&e) ||
        dynamic_cast<const vmime::exceptions::connection_greeting_error*>(&e) ||
        dynamic_cast<const vmime::exceptions::socket_exception*>(&e) ||
        dynamic_cast<const vmime::exceptions::operation_timed_out*>(&e) ||
        dynamic_cast<const vmime::exceptions::not_connected*>(&e) ||
        dynamic_cast<const vmime::exceptions::tls_exception*>(&e) ||
        dynamic_cast<const vmime::security::cert::certificateException*>(&e))
        return fail(Mapi::MAPI_E_NETWORK_FAILURE, why);
    return fail(Mapi::MAPI_E_FAILURE, why);
}

int MailSession::Impl::connect() {
    disconnect();
    try {
        session = vmime::net::session::create();
        if (kind == MailSettings::Transport::Sendmail) {
            session->getProperties()["transport.sendmail.binpath"] = utf8(sendmailPath);
            transport = session->getTransport(vmime::utility::url("sendmail://localhost"));
            transport->connect();
            lastTalk.start();
            return Mapi::SUCCESS_SUCCESS;
        }

        const bool smtps = settings.security == MailSettings::Security::Tls;
        const vmime::utility::url url(smtps ? "smtps" : "smtp", utf8(settings.server), settings.port);
        transport =
            session->getTransport(url, vmime::make_shared<vmime::security::sasl::defaultSASLAuthenticator>());
        if (settings.security == MailSettings::Security::StartTls) {
            transport->setProperty("connection.tls", true);
            transport->setProperty("connection.tls.required", true);
        }
        if (!settings.user.isEmpty()) {
            if (!settings.passwordReadable)
                return fail(Mapi::MAPI_E_LOGON_FAILURE,
                            QStringLiteral("保存的邮件服务器密码无法读取，请重新输入密码。"));
            transport->setProperty("options.need-authentication", true);
            transport->setProperty("auth.username", utf8(settings.user));
            transport->setProperty("auth.password", utf8(settings.password));
        }
        auto verifier = vmime::make_shared<vmime::security::cert::defaultCertificateVerifier>();
        verifier->setX509RootCAs(systemAuthorities());
        transport->setCertificateVerifier(verifier);
        transport->setTimeoutHandlerFactory(
            vmime::make_shared<IdleTimeoutFactory>([this] { poll(); }, &timeoutMs));
        transport->connect();
        lastTalk.start();
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        const int code = mapException(e);
        disconnect();
        return code;
    } catch (const std::exception& e) {
        disconnect();
        return fail(Mapi::MAPI_E_FAILURE, QString::fromLocal8Bit(e.what()));
    }
}

void MailSession::Impl::disconnect() {
    if (transport) {
        try {
            if (transport->isConnected())
                transport->disconnect();
        } catch (const vmime::exception&) {
            // The connection is being dropped anyway.
        } catch (const std::exception&) {
        }
    }
    transport.reset();
    session.reset();
}

int MailSession::Impl::build(const QString& subject, const QString& body, const QString& address,
                             const QStringList& attachments, vmime::shared_ptr<vmime::message>* message,
                             vmime::mailbox* expeditor, vmime::mailbox* recipient) {
    const QString to = cleanAddress(address);
    if (!isValidAddress(to))
        return fail(Mapi::MAPI_E_INVALID_RECIPS, QStringLiteral("邮件地址无效：") + to);
    const QString from = cleanAddress(sender);
    if (!isValidAddress(from))
        return fail(Mapi::MAPI_E_FAILURE, QStringLiteral("发件人地址无效：") + from);

    struct Part {
        QString name;
        QByteArray data;
        QString type;
    };
    std::vector<Part> parts;
    for (const QString& path : attachments) {
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            return fail(Mapi::MAPI_E_ATTACHMENT_NOT_FOUND, QStringLiteral("无法读取附件：") + path);
        Part part{QFileInfo(path).fileName(), file.readAll(), QString()};
        if (file.error() != QFileDevice::NoError)
            return fail(Mapi::MAPI_E_ATTACHMENT_NOT_FOUND, QStringLiteral("无法读取附件：") + path);
        part.type = attachmentType(path, part.data);
        parts.push_back(std::move(part));
    }

    try {
        const auto mailboxOf = [](const QString& a) {
            const qsizetype at = a.lastIndexOf(u'@');
            return vmime::emailAddress(vmime::word(utf8(a.left(at)), vmime::charsets::US_ASCII),
                                       vmime::word(utf8(a.mid(at + 1)), vmime::charsets::US_ASCII));
        };
        *expeditor = vmime::mailbox(mailboxOf(from));
        *recipient = vmime::mailbox(vmime::text(utf8(to), vmime::charsets::UTF_8), mailboxOf(to));

        vmime::messageBuilder mb;
        mb.setExpeditor(*expeditor);
        mb.getRecipients().appendAddress(vmime::make_shared<vmime::mailbox>(*recipient));
        mb.setSubject(vmime::text(utf8(headerText(subject)), vmime::charsets::UTF_8));
        mb.getTextPart()->setCharset(vmime::charsets::UTF_8);
        mb.getTextPart()->setText(
            vmime::make_shared<vmime::stringContentHandler>(utf8(normalisedBody(body))));

        std::vector<std::string> charsets;
        for (const Part& part : parts) {
            auto content = vmime::make_shared<vmime::stringContentHandler>(
                std::string(part.data.constData(), size_t(part.data.size())));
            // Base64 keeps every byte as it is, line ends of text files included.
            mb.appendAttachment(vmime::make_shared<vmime::fileAttachment>(
                content, vmime::word(utf8(part.name), vmime::charsets::UTF_8),
                vmime::mediaType(utf8(part.type)), vmime::text(),
                vmime::encoding(vmime::encodingTypes::BASE64)));
            charsets.push_back(part.type.startsWith(u"text/") ? textCharset(part.data) : std::string());
        }

        auto msg = mb.construct();
        if (!parts.empty()) {
            // The text part comes first, then the attachments in their order.
            const auto bodyParts = msg->getBody()->getPartList();
            for (size_t i = 0; i < charsets.size() && i + 1 < bodyParts.size(); ++i) {
                if (charsets[i].empty())
                    continue;
                auto field = vmime::dynamicCast<vmime::contentTypeField>(
                    bodyParts[i + 1]->getHeader()->findField(vmime::fields::CONTENT_TYPE));
                if (field)
                    field->setCharset(vmime::charset(charsets[i]));
            }
        }
        msg->getHeader()->MessageId()->setValue(vmime::messageId::generateId());
        vmime::mdn::MDNHelper::attachMDNRequest(msg, *expeditor);
        *message = msg;
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        return fail(Mapi::MAPI_E_FAILURE, describe(e));
    } catch (const std::bad_alloc&) {
        return fail(Mapi::MAPI_E_INSUFFICIENT_MEMORY, QStringLiteral("内存不足"));
    }
}

MailSession::MailSession(MailSettings settings) : d(std::make_unique<Impl>()) {
    initVmime();
    d->settings = std::move(settings);
    d->kind = d->settings.transport();
    if (d->kind == MailSettings::Transport::Sendmail)
        d->sendmailPath = d->settings.sendmailPath();
    d->sender = d->settings.effectiveSender();
}

MailSession::~MailSession() {
    d->idle = nullptr;
    close();
}

MailSettings::Transport MailSession::transport() const {
    return d->kind;
}

int MailSession::open() {
    d->lastError.clear();
    if (d->opened)
        return Mapi::SUCCESS_SUCCESS;
    switch (d->kind) {
    case MailSettings::Transport::None:
        return d->fail(Mapi::MAPI_E_LOGON_FAILURE,
                       QStringLiteral("没有设置发送邮件的服务器，也没有安装 sendmail 程序。"));
    case MailSettings::Transport::Sendmail:
    case MailSettings::Transport::Smtp:
        break;
    }
    if (!isValidAddress(cleanAddress(d->sender)))
        return d->fail(Mapi::MAPI_E_FAILURE, QStringLiteral("发件人地址无效：") + d->sender);
    const int code = d->connect();
    d->opened = code == Mapi::SUCCESS_SUCCESS;
    return code;
}

bool MailSession::isOpen() const {
    return d->opened;
}

void MailSession::close() {
    d->disconnect();
    d->opened = false;
}

QString MailSession::lastError() const {
    return d->lastError;
}

void MailSession::setIdleCallback(std::function<void()> callback) {
    d->idle = std::move(callback);
}

void MailSession::setTimeoutSeconds(int seconds) {
    d->timeoutMs = seconds * 1000;
}

int MailSession::compose(const QString& subject, const QString& body, const QString& address,
                         const QStringList& attachments, QByteArray* message) {
    d->lastError.clear();
    vmime::shared_ptr<vmime::message> msg;
    vmime::mailbox expeditor;
    vmime::mailbox recipient;
    const int code = d->build(subject, body, address, attachments, &msg, &expeditor, &recipient);
    if (code != Mapi::SUCCESS_SUCCESS)
        return code;
    try {
        const std::string text = generate(msg);
        *message = QByteArray(text.data(), qsizetype(text.size()));
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        return d->fail(Mapi::MAPI_E_FAILURE, describe(e));
    }
}

int MailSession::send(const QString& subject, const QString& body, const QString& address,
                      const QStringList& attachments) {
    d->lastError.clear();
    if (!d->opened) {
        const int code = open();
        if (code != Mapi::SUCCESS_SUCCESS)
            return code;
    }

    vmime::shared_ptr<vmime::message> msg;
    vmime::mailbox expeditor;
    vmime::mailbox recipient;
    int code = d->build(subject, body, address, attachments, &msg, &expeditor, &recipient);
    if (code != Mapi::SUCCESS_SUCCESS)
        return code;

    // A server may drop a connection that stayed quiet (a message box left open, a refusal
    // that ended the session): look before talking, and connect again when it is gone.
    if (d->kind == MailSettings::Transport::Smtp) {
        bool alive = d->transport && d->transport->isConnected();
        if (alive && d->lastTalk.isValid() && d->lastTalk.elapsed() > 20000) {
            try {
                d->transport->noop();
            } catch (const vmime::exception&) {
                alive = false;
            }
        }
        if (!alive) {
            code = d->connect();
            if (code != Mapi::SUCCESS_SUCCESS)
                return code;
        }
    }

    try {
        const std::string data = generate(msg);
        vmime::utility::inputStreamStringAdapter input(data);
        vmime::mailboxList recipients;
        recipients.appendMailbox(vmime::make_shared<vmime::mailbox>(recipient));
        ProgressToIdle progress([this] { d->poll(); });
        std::optional<SigpipeGuard> guard;
        if (d->kind == MailSettings::Transport::Sendmail)
            guard.emplace();
        // The envelope sender is given explicitly: the sendmail transport passes "-f" only then.
        d->transport->send(expeditor, recipients, input, data.size(), &progress, expeditor);
        d->lastTalk.start();
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        d->lastTalk.start();
        return d->mapException(e);
    } catch (const std::bad_alloc&) {
        return d->fail(Mapi::MAPI_E_INSUFFICIENT_MEMORY, QStringLiteral("内存不足"));
    } catch (const std::exception& e) {
        return d->fail(Mapi::MAPI_E_FAILURE, QString::fromLocal8Bit(e.what()));
    }
}

QString MailSession::headerText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            continue;
        out.append(c);
    }
    return out;
}

QString MailSession::cleanAddress(const QString& address) {
    return TextUtil::TrimBlanks(headerText(address));
}

bool MailSession::isValidAddress(const QString& address) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@(([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"
        "|\\[[0-9]{1,3}(\\.[0-9]{1,3}){3}\\])$"));
    if (address.size() > 254 || address.indexOf(u'@') > 64)
        return false;
    return pattern.match(address).hasMatch();
}

// The mail engine module (velmora-mail.so): messages built and handed over with VMime.
#include "mail/MailEngine.h"
#include "mail/MapiSend.h"

#include <QElapsedTimer>
#include <QFile>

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

// VMime needs a platform handler before it can use sockets, files or the clock. Every engine calls
// this from its constructor, and call_once makes the handler be set a single time however many
// engines are made.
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

// Joins the exception's own text, the server's answer when a command was refused, and the texts of
// the wrapped exceptions in brackets: A wrapping B wrapping C reads "A (B) (C)". A text that
// already occurs in the result is left out, so the same reason is not shown twice.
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
    // Candidates in order of preference; the first file that opens is the only one used. When
    // SSL_CERT_FILE names a file that cannot be opened, the system's bundles are still tried. The
    // list comes back empty when none opens.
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
        // Cuts the bundle into single certificates, so that each is imported by itself and text
        // between the entries is skipped. An entry without an end line stops the scan.
        while ((from = pem.indexOf(begin, from)) >= 0) {
            const qsizetype to = pem.indexOf(end, from);
            if (to < 0)
                break;
            const QByteArray one = pem.mid(from, to + end.size() - from);
            // Moved on before the import, so that an entry which throws is passed over and not
            // found again.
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
        // Leaves the loop over the files: bundles are not merged, even when the opened one held no
        // usable certificate.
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
        // A SIGPIPE that was waiting before the guard came belongs to someone else. It is
        // remembered so that the destructor does not take it away.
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
                // A zero timeout takes the waiting signal and returns at once instead of sleeping
                // until one arrives.
                const timespec zero{0, 0};
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
        }
        // Must come last: a SIGPIPE still pending when the mask is restored would be delivered at
        // that moment, and its default action ends the process.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_;
    sigset_t pending_;
    bool wasPending_ = false;
};

// Turns VMime's progress reports during a send into idle calls; the byte counts are ignored. For
// sendmail this is what keeps the callback running, because connect() sets a timeout handler for
// SMTP only.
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
    // The limit is held by pointer, so a new timeout also counts for a wait that is already
    // running. The int must therefore outlive the handler.
    IdleTimeoutHandler(std::function<void()> poll, const int* limitMs)
        : poll_(std::move(poll)), limitMs_(limitMs) {
        clock_.start();
    }
    bool isTimeOut() override {
        // The question whether time is up doubles as the heartbeat: the callback runs at each one,
        // before the clock is read, so time spent in the callback counts towards the limit.
        poll_();
        return clock_.elapsed() > *limitMs_;
    }
    // VMime calls this when data moves, so the limit measures silence and not the length of the
    // whole transfer.
    void resetTimeOut() override { clock_.restart(); }
    // False tells VMime to give up; it then throws operation_timed_out, which mapException() turns
    // into a network failure.
    bool handleTimeOut() override { return false; }

private:
    std::function<void()> poll_;
    const int* limitMs_;
    QElapsedTimer clock_;
};

// Makes VMime's handlers as it asks for them. Each one starts with a fresh clock, while all of
// them share the same poll function and the same limit.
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

// The engine over one VMime session and transport, which connect() makes anew and disconnect()
// drops together. build() turns a MailMessage into a VMime message for both compose() and send().
// VMime's exceptions are caught inside these methods and become MAPI codes, with the text kept in
// lastError_. Copying is ruled out because the timeout factory holds this object's address.
class VmimeMailEngine final : public MailEngine {
public:
    VmimeMailEngine(MailSettings settings, MailSettings::Transport transport, QString sendmailPath)
        : settings_(std::move(settings)), kind_(transport), sendmailPath_(std::move(sendmailPath)) {
        initVmime();
    }
    ~VmimeMailEngine() override {
        // Cleared before disconnect(), which may still talk to the server and would then call back
        // into an owner that is going away.
        idle_ = nullptr;
        disconnect();
    }
    VmimeMailEngine(const VmimeMailEngine&) = delete;
    VmimeMailEngine& operator=(const VmimeMailEngine&) = delete;

    int connect() override;
    void disconnect() override;
    int send(const MailMessage& message) override;
    int compose(const MailMessage& message, QByteArray* bytes) override;
    QString lastError() const override { return lastError_; }
    void setIdleCallback(std::function<void()> callback) override { idle_ = std::move(callback); }
    void setTimeoutMs(int milliseconds) override { timeoutMs_ = milliseconds; }

private:
    // The addresses are kept beside the message because send() needs them again for the envelope,
    // apart from the headers.
    struct Built {
        vmime::shared_ptr<vmime::message> message;
        vmime::mailbox expeditor;
        vmime::mailbox recipient;
    };

    // Runs the owner's callback at most once in 25 ms, however often VMime asks. After a run at 0
    // ms, calls at 10 and 24 ms return at once and one at 25 ms runs it again. The clock restarts
    // before the callback, so a slow callback uses up part of the next interval.
    void poll() {
        if (!idle_)
            return;
        if (idleClock_.isValid() && idleClock_.elapsed() < 25)
            return;
        idleClock_.restart();
        idle_();
    }
    int fail(int code, const QString& why) {
        lastError_ = why;
        return code;
    }
    int build(const MailMessage& m, Built* built);
    int mapException(const vmime::exception& e);

    MailSettings settings_;
    MailSettings::Transport kind_;
    QString sendmailPath_;
    vmime::shared_ptr<vmime::net::session> session_;
    // Null until connect() has made one and again after disconnect(); send() relies on this to
    // tell whether there is anything to talk to.
    vmime::shared_ptr<vmime::net::transport> transport_;
    std::function<void()> idle_;
    QElapsedTimer idleClock_;
    // Restarted after a successful connect and after a send, so send() knows how long the
    // connection has been quiet.
    QElapsedTimer lastTalk_;
    // The timeout handlers read this through a pointer, so setTimeoutMs() also works on an open
    // connection.
    int timeoutMs_ = 60000;
    QString lastError_;
};

// Chooses the MAPI code by the exception's class and stores the text for the user. Logon errors
// are looked for first, then refused commands by their name, then troubles with the connection or
// its certificate; the rest is a general failure.
int VmimeMailEngine::mapException(const vmime::exception& e) {
    const QString why = describe(e);
    if (dynamic_cast<const vmime::exceptions::authentication_error*>(&e) ||
        dynamic_cast<const vmime::exceptions::authentication_exception*>(&e))
        return fail(Mapi::MAPI_E_LOGON_FAILURE, why);
    if (const auto* cmd = dynamic_cast<const vmime::exceptions::command_error*>(&e)) {
        // The command name tells which step was refused: a refused "RCPT TO" gives
        // MAPI_E_UNKNOWN_RECIPIENT, a refused "AUTH" a logon failure, and one such as "DATA" the
        // general code. Upper case makes the comparison independent of how the name is written.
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

// Starts from nothing each time, which lets send() call it to replace a dead connection. When
// VMime throws, session and transport are dropped again, so a later send() finds no half-made
// connection.
int VmimeMailEngine::connect() {
    disconnect();
    try {
        session_ = vmime::net::session::create();
        if (kind_ == MailSettings::Transport::Sendmail) {
            // The sendmail transport starts this program for each message. The URL only selects
            // the transport; its host name is not contacted.
            session_->getProperties()["transport.sendmail.binpath"] = utf8(sendmailPath_);
            transport_ = session_->getTransport(vmime::utility::url("sendmail://localhost"));
            transport_->connect();
            lastTalk_.start();
            return Mapi::SUCCESS_SUCCESS;
        }

        // Tls encrypts from the first byte and needs the smtps scheme. StartTls begins as plain
        // smtp and is switched over by the properties below; None stays plain.
        const bool smtps = settings_.security == MailSettings::Security::Tls;
        const vmime::utility::url url(smtps ? "smtps" : "smtp", utf8(settings_.server), settings_.port);
        transport_ =
            session_->getTransport(url, vmime::make_shared<vmime::security::sasl::defaultSASLAuthenticator>());
        if (settings_.security == MailSettings::Security::StartTls) {
            transport_->setProperty("connection.tls", true);
            // Without "required" VMime would carry on unencrypted when the server offers no
            // STARTTLS; with it the connection fails instead.
            transport_->setProperty("connection.tls.required", true);
        }
        if (!settings_.user.isEmpty()) {
            // The password field is empty in this case, so a logon would only be refused by the
            // server with a misleading reason. Without a user name no logon is asked for and this
            // does not matter.
            if (!settings_.passwordReadable)
                return fail(Mapi::MAPI_E_LOGON_FAILURE,
                            QStringLiteral("保存的邮件服务器密码无法读取，请重新输入密码。"));
            transport_->setProperty("options.need-authentication", true);
            transport_->setProperty("auth.username", utf8(settings_.user));
            transport_->setProperty("auth.password", utf8(settings_.password));
        }
        // The server's certificate must lead to one of the system's authorities. The bundle is
        // read again at each connect, so a changed bundle counts from the next connection on.
        auto verifier = vmime::make_shared<vmime::security::cert::defaultCertificateVerifier>();
        verifier->setX509RootCAs(systemAuthorities());
        transport_->setCertificateVerifier(verifier);
        // The factory goes through poll() and not straight to idle_, so a callback that is
        // replaced or cleared later takes effect on the open connection too.
        transport_->setTimeoutHandlerFactory(
            vmime::make_shared<IdleTimeoutFactory>([this] { poll(); }, &timeoutMs_));
        transport_->connect();
        lastTalk_.start();
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        // disconnect() leaves lastError_ alone, so the text stored here is still there for the
        // caller.
        const int code = mapException(e);
        disconnect();
        return code;
    } catch (const std::exception& e) {
        disconnect();
        return fail(Mapi::MAPI_E_FAILURE, QString::fromLocal8Bit(e.what()));
    }
}

// May be called at any time, also twice or without a connection. Errors while saying goodbye are
// swallowed, and both pointers end up null in every case.
void VmimeMailEngine::disconnect() {
    if (transport_) {
        try {
            if (transport_->isConnected())
                transport_->disconnect();
        } catch (const vmime::exception&) {
            // The connection is being dropped anyway.
        } catch (const std::exception&) {
        }
    }
    transport_.reset();
    session_.reset();
}

// Fills *built from a message that MailSession has already checked and cleaned. It needs no
// connection, and built->message is set only when every step has worked.
int VmimeMailEngine::build(const MailMessage& m, Built* built) {
    try {
        const auto mailboxOf = [](const QString& a) {
            const qsizetype at = a.lastIndexOf(u'@');
            return vmime::emailAddress(vmime::word(utf8(a.left(at)), vmime::charsets::US_ASCII),
                                       vmime::word(utf8(a.mid(at + 1)), vmime::charsets::US_ASCII));
        };
        built->expeditor = vmime::mailbox(mailboxOf(m.from));
        built->recipient = vmime::mailbox(vmime::text(utf8(m.to), vmime::charsets::UTF_8), mailboxOf(m.to));

        vmime::messageBuilder mb;
        mb.setExpeditor(built->expeditor);
        mb.getRecipients().appendAddress(vmime::make_shared<vmime::mailbox>(built->recipient));
        mb.setSubject(vmime::text(utf8(m.subject), vmime::charsets::UTF_8));
        mb.getTextPart()->setCharset(vmime::charsets::UTF_8);
        mb.getTextPart()->setText(vmime::make_shared<vmime::stringContentHandler>(utf8(m.body)));

        for (const MailMessage::Attachment& part : m.attachments) {
            auto content = vmime::make_shared<vmime::stringContentHandler>(
                std::string(part.data.constData(), size_t(part.data.size())));
            // Base64 keeps every byte as it is, line ends of text files included.
            mb.appendAttachment(vmime::make_shared<vmime::fileAttachment>(
                content, vmime::word(utf8(part.name), vmime::charsets::UTF_8),
                vmime::mediaType(utf8(part.type)), vmime::text(),
                vmime::encoding(vmime::encodingTypes::BASE64)));
        }

        auto msg = mb.construct();
        if (!m.attachments.empty()) {
            // The text part comes first, then the attachments in their order.
            const auto bodyParts = msg->getBody()->getPartList();
            // Part 0 is the text, so attachment i is part i + 1: with two attachments there are
            // three parts, and the second attachment is part 2. The bound on bodyParts keeps the
            // index inside the list.
            for (size_t i = 0; i < m.attachments.size() && i + 1 < bodyParts.size(); ++i) {
                const QByteArray& charset = m.attachments[i].charset;
                if (charset.isEmpty())
                    continue;
                auto field = vmime::dynamicCast<vmime::contentTypeField>(
                    bodyParts[i + 1]->getHeader()->findField(vmime::fields::CONTENT_TYPE));
                // The charset goes onto the finished part's Content-Type, so that the receiver
                // decodes a gb18030 text file properly. Attachments that are not text have an
                // empty charset and were skipped above.
                if (field)
                    field->setCharset(vmime::charset(charset.toStdString()));
            }
        }
        // A new id is made at every build, so a message from compose() and the same one sent later
        // differ in it.
        msg->getHeader()->MessageId()->setValue(vmime::messageId::generateId());
        // Adds the request for a read receipt, to be answered to the sender's address.
        vmime::mdn::MDNHelper::attachMDNRequest(msg, built->expeditor);
        built->message = msg;
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        return fail(Mapi::MAPI_E_FAILURE, describe(e));
    } catch (const std::bad_alloc&) {
        return fail(Mapi::MAPI_E_INSUFFICIENT_MEMORY, QStringLiteral("内存不足"));
    }
}

// Works without connect(). On an error *bytes keeps what it held before.
int VmimeMailEngine::compose(const MailMessage& message, QByteArray* bytes) {
    lastError_.clear();
    Built built;
    if (const int code = build(message, &built); code != Mapi::SUCCESS_SUCCESS)
        return code;
    try {
        const std::string text = generate(built.message);
        *bytes = QByteArray(text.data(), qsizetype(text.size()));
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        return fail(Mapi::MAPI_E_FAILURE, describe(e));
    } catch (const std::bad_alloc&) {
        return fail(Mapi::MAPI_E_INSUFFICIENT_MEMORY, QStringLiteral("内存不足"));
    }
}

int VmimeMailEngine::send(const MailMessage& message) {
    lastError_.clear();
    Built built;
    // Built before the connection is looked at, so a message that cannot be made costs no talk
    // with the server.
    int code = build(message, &built);
    if (code != Mapi::SUCCESS_SUCCESS)
        return code;

    // A server may drop a connection that stayed quiet (a message box left open, a refusal
    // that ended the session): look before talking, and connect again when it is gone.
    if (kind_ == MailSettings::Transport::Smtp) {
        bool alive = transport_ && transport_->isConnected();
        // isConnected() may not notice that the far side has gone, so after more than 20 seconds
        // of quiet a NOOP asks the server. Mails sent 5 seconds apart skip this round trip; one
        // sent after 30 seconds makes it.
        if (alive && lastTalk_.isValid() && lastTalk_.elapsed() > 20000) {
            try {
                transport_->noop();
            } catch (const vmime::exception&) {
                alive = false;
            }
        }
        // Covers an engine that was never connected as well as a lost connection. Nothing of this
        // message has been sent yet, so connecting again cannot deliver it twice.
        if (!alive) {
            code = connect();
            if (code != Mapi::SUCCESS_SUCCESS)
                return code;
        }
    }
    // Reached without a transport only for sendmail, when connect() was not called or failed; the
    // SMTP branch above has connected by now or returned.
    if (!transport_)
        return fail(Mapi::MAPI_E_FAILURE, QStringLiteral("没有连接到邮件系统"));

    try {
        // The whole message is generated first because send() is told its size in advance.
        const std::string data = generate(built.message);
        vmime::utility::inputStreamStringAdapter input(data);
        vmime::mailboxList recipients;
        recipients.appendMailbox(vmime::make_shared<vmime::mailbox>(built.recipient));
        ProgressToIdle progress([this] { poll(); });
        // Set only for sendmail, where the message goes through a pipe. It lives inside the try
        // block, so the signal mask is restored before a catch block runs.
        std::optional<SigpipeGuard> guard;
        if (kind_ == MailSettings::Transport::Sendmail)
            guard.emplace();
        // The envelope sender is given explicitly: the sendmail transport passes "-f" only then.
        transport_->send(built.expeditor, recipients, input, data.size(), &progress, built.expeditor);
        lastTalk_.start();
        return Mapi::SUCCESS_SUCCESS;
    } catch (const vmime::exception& e) {
        // A refusal is talk too, so the quiet time starts again. The transport is kept: after one
        // refused recipient the next message can use the same connection if it is still up.
        lastTalk_.start();
        return mapException(e);
    } catch (const std::bad_alloc&) {
        return fail(Mapi::MAPI_E_INSUFFICIENT_MEMORY, QStringLiteral("内存不足"));
    } catch (const std::exception& e) {
        return fail(Mapi::MAPI_E_FAILURE, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

// C linkage keeps the name exactly as the loader looks it up. It reports the number this module
// was built with, to be compared with the program's own.
extern "C" Q_DECL_EXPORT int velmora_mail_engine_interface() {
    return kMailEngineInterface;
}

// Running out of memory comes back as null instead of an exception crossing the module's border;
// MailEngineModule::create() turns null into its message. The engine keeps its own copy of the
// settings, so the caller's may change or go away afterwards.
extern "C" Q_DECL_EXPORT MailEngine* velmora_create_mail_engine(const MailSettings& settings,
                                                               MailSettings::Transport transport,
                                                               const QString& sendmailPath) {
    try {
        return new VmimeMailEngine(settings, transport, sendmailPath);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

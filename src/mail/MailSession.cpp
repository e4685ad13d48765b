/*
 * Checks and cleans what the caller wants mailed, then passes it to a mail engine that does the
 * talking. open() has the engine connect by the transport chosen at construction; send() opens by
 * itself when needed, and both send() and compose() run their input through prepare() before the
 * engine sees it. The engine is made at the first need and outlives close(), so a session can be
 * opened again. Failures leave their text in Impl::lastError and come back as MAPI codes.
 */
#include "mail/MailSession.h"

#include "core/TextUtil.h"
#include "mail/MailEngineModule.h"
#include "mail/MapiSend.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Gives every line end as CR LF, whichever kind came in. CR LF must shrink to LF first, or its CR
// would count as a line end of its own: "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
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
    // An empty file can come out as application/x-zerosize, which is of no use to a receiver; it
    // and unusable names become plain binary.
    if (!type.isValid() || name.isEmpty() || name == u"application/x-zerosize" || !name.contains(u'/'))
        return QStringLiteral("application/octet-stream");
    return name;
}

// Text files of this program's users are UTF-8 or the Chinese national code page; GB18030
// decodes GBK (code page 936) unchanged.
QByteArray textCharset(const QByteArray& data) {
    // Stateless makes a character cut off at the end an error instead of something kept for a next
    // call. Plain ASCII passes as UTF-8; the bytes C4 E3 do not, as E3 cannot follow C4, and give
    // gb18030.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(data); // the decoding runs when the result is taken
    return decoder.hasError() ? QByteArrayLiteral("gb18030") : QByteArrayLiteral("utf-8");
}

} // namespace

struct MailSession::Impl {
    MailSettings settings;
    MailSettings::Transport kind = MailSettings::Transport::None;
    QString sendmailPath;
    QString sender;
    std::unique_ptr<MailEngine> engine;
    std::function<void()> idle;
    int timeoutMs = 60000;
    QString lastError;
    // Says that open() succeeded, not that the server is still there: the engine reconnects by
    // itself inside its send().
    bool opened = false;

    int fail(int code, const QString& why) {
        lastError = why;
        return code;
    }
    // The engine, loaded at the first need; false (and lastError set) when it cannot be.
    bool haveEngine();
    // The message as the engine takes it: addresses checked, attachments read.
    int prepare(const QString& subject, const QString& body, const QString& address,
                const QStringList& attachments, MailMessage* message);
    int engineResult(int code) {
        if (code != Mapi::SUCCESS_SUCCESS)
            lastError = engine->lastError();
        return code;
    }
};

bool MailSession::Impl::haveEngine() {
    if (engine)
        return true;
    MailEngineModule::Loaded loaded = MailEngineModule::create(settings, kind, sendmailPath);
    if (!loaded.engine) {
        lastError = loaded.error;
        return false;
    }
    engine = std::move(loaded.engine);
    // A callback or timeout set before the engine existed was only stored here, so both are handed
    // over before the first connect().
    engine->setIdleCallback(idle);
    engine->setTimeoutMs(timeoutMs);
    return true;
}

int MailSession::Impl::prepare(const QString& subject, const QString& body, const QString& address,
                               const QStringList& attachments, MailMessage* message) {
    const QString to = cleanAddress(address);
    if (!isValidAddress(to))
        return fail(Mapi::MAPI_E_INVALID_RECIPS, QStringLiteral("邮件地址无效：") + to);
    const QString from = cleanAddress(sender);
    if (!isValidAddress(from))
        return fail(Mapi::MAPI_E_FAILURE, QStringLiteral("发件人地址无效：") + from);
    message->from = from;
    message->to = to;
    message->subject = headerText(subject);
    message->body = normalisedBody(body);
    for (const QString& path : attachments) {
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            return fail(Mapi::MAPI_E_ATTACHMENT_NOT_FOUND, QStringLiteral("无法读取附件：") + path);
        MailMessage::Attachment part{QFileInfo(path).fileName(), file.readAll(), QString(), QByteArray()};
        // readAll() returns what it got before an error, so without this check a shortened
        // attachment would be mailed.
        if (file.error() != QFileDevice::NoError)
            return fail(Mapi::MAPI_E_ATTACHMENT_NOT_FOUND, QStringLiteral("无法读取附件：") + path);
        part.type = attachmentType(path, part.data);
        if (part.type.startsWith(u"text/"))
            part.charset = textCharset(part.data);
        message->attachments.push_back(std::move(part));
    }
    return Mapi::SUCCESS_SUCCESS;
}

MailSession::MailSession(MailSettings settings) : d(std::make_unique<Impl>()) {
    d->settings = std::move(settings);
    // The parameter has been moved from, so d->settings is asked. Transport, program path and
    // sender are settled here and stay fixed for the session's life.
    d->kind = d->settings.transport();
    if (d->kind == MailSettings::Transport::Sendmail)
        d->sendmailPath = d->settings.sendmailPath();
    d->sender = d->settings.effectiveSender();
}

MailSession::~MailSession() {
    // Disconnecting may run the idle callback, whose owner could be half destroyed by now, so it
    // is cleared first.
    setIdleCallback(nullptr);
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
    // Checked before the module is loaded or the server called, as prepare() would refuse every
    // message with this sender.
    if (!isValidAddress(cleanAddress(d->sender)))
        return d->fail(Mapi::MAPI_E_FAILURE, QStringLiteral("发件人地址无效：") + d->sender);
    if (!d->haveEngine())
        return Mapi::MAPI_E_FAILURE;
    const int code = d->engineResult(d->engine->connect());
    d->opened = code == Mapi::SUCCESS_SUCCESS;
    return code;
}

bool MailSession::isOpen() const {
    return d->opened;
}

void MailSession::close() {
    if (d->engine)
        d->engine->disconnect();
    d->opened = false;
}

QString MailSession::lastError() const {
    return d->lastError;
}

void MailSession::setIdleCallback(std::function<void()> callback) {
    d->idle = std::move(callback);
    if (d->engine)
        d->engine->setIdleCallback(d->idle);
}

void MailSession::setTimeoutSeconds(int seconds) {
    d->timeoutMs = seconds * 1000;
    if (d->engine)
        d->engine->setTimeoutMs(d->timeoutMs);
}

int MailSession::compose(const QString& subject, const QString& body, const QString& address,
                         const QStringList& attachments, QByteArray* message) {
    d->lastError.clear();
    MailMessage m;
    if (const int code = d->prepare(subject, body, address, attachments, &m); code != Mapi::SUCCESS_SUCCESS)
        return code;
    if (!d->haveEngine())
        return Mapi::MAPI_E_FAILURE;
    return d->engineResult(d->engine->compose(m, message));
}

int MailSession::send(const QString& subject, const QString& body, const QString& address,
                      const QStringList& attachments) {
    d->lastError.clear();
    if (!d->opened) {
        const int code = open();
        if (code != Mapi::SUCCESS_SUCCESS)
            return code;
    }
    MailMessage m;
    if (const int code = d->prepare(subject, body, address, attachments, &m); code != Mapi::SUCCESS_SUCCESS)
        return code;
    return d->engineResult(d->engine->send(m));
}

// Characters are dropped, not replaced: "a\r\nb" becomes "ab". With no line break left, the text
// cannot start another header line.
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
    // Each host label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends with a
    // hyphen; a single label such as localhost is enough.
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@(([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"
        "|\\[[0-9]{1,3}(\\.[0-9]{1,3}){3}\\])$"));
    // At most 254 characters in all and 64 before the @. Without an @, indexOf() gives -1, which
    // passes here and fails at the pattern.
    if (address.size() > 254 || address.indexOf(u'@') > 64)
        return false;
    return pattern.match(address).hasMatch();
}

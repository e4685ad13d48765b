// Mail hand-over (MapiSend, MailSession) against real mail systems on loopback: aiosmtpd as
// the SMTP server, msmtp as the sendmail program. What arrives is read back by Python's
// mail parser, so the checks see the mails as a mail reader would.

#include "support/SmtpServer.h"
#include "support/TestData.h"

#include "core/Settings.h"
#include "mail/MailEngineModule.h"
#include "mail/MailSession.h"
#include "mail/MailSettings.h"
#include "mail/MapiSend.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Evens out what mail transport may change in a body: CRLF becomes LF and line ends at the very
// end are dropped, so "a\r\n\r\n" and "a" compare equal. Attachments are compared without it,
// since their bytes must not change at all.
QString norm(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Attachment bytes travel as base64 because a JSON string cannot hold arbitrary binary data.
QByteArray decoded(const QJsonValue& data) {
    return QByteArray::fromBase64(data.toString().toLatin1());
}

// Collects one value per message in order of arrival. A message without the key adds an empty
// string, so the list stays as long as the message list and a gap shows up in the comparison.
QStringList field(const QJsonArray& messages, const QString& name) {
    QStringList values;
    for (const QJsonValue& m : messages)
        values << m.toObject().value(name).toString();
    return values;
}

// Sets only server, port, sender and sendmail path. User, password and security keep their
// defaults, and the log-on tests fill them in on the returned copy.
MailSettings smtpSettings(int port, const QString& sender = QStringLiteral("boss@example.com")) {
    MailSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = port;
    s.sender = sender;
    // Never fall back to a sendmail program of the machine running the tests.
    s.sendmailProgram = QStringLiteral("/nonexistent/sendmail");
    return s;
}

} // namespace

class TestMailSession : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the attachments written once in initTestCase serve
    // every test. The byte arrays below keep their contents for comparison with what arrives.
    QTemporaryDir files_;
    QString textFile_, htmlFile_, jpegFile_, binFile_;
    QByteArray textBytes_, htmlBytes_, jpegBytes_, binBytes_;

    QString writeFile(const QString& name, const QByteArray& data) {
        const QString path = files_.filePath(name);
        TestData::writeFile(path, data);
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(files_.isValid());
        // Mixed line ends and a line with a single dot are deliberate test material. In SMTP such
        // a line ends the message unless the sender escapes it, and text attachments are the ones
        // most easily rewritten on the way.
        textBytes_ = TestData::gbk(QStringLiteral("报价单\r\n第二行\n.\n最后一行"));
        textFile_ = writeFile(QStringLiteral("报价单.txt"), textBytes_);
        htmlBytes_ = QStringLiteral("<html><body>你好</body></html>\n").toUtf8();
        htmlFile_ = writeFile(QStringLiteral("page.htm"), htmlBytes_);
        // The JPEG start bytes are followed by a pattern that covers every byte value, since 7 and
        // 256 share no factor: i = 36 gives 252 and i = 37 wraps to 3.
        jpegBytes_ = QByteArray("\xff\xd8\xff\xe0", 4);
        for (int i = 0; i < 3000; ++i)
            jpegBytes_.append(char(i * 7 % 256));
        // The blank and the Chinese characters in the name force the mail to encode and quote it.
        // The receiving side must get the same name back.
        jpegFile_ = writeFile(QStringLiteral("照片 1.jpg"), jpegBytes_);
        // The length is passed explicitly because the data begins with NUL and would otherwise
        // count as empty. The dot line, the blank line and the "From " line are all patterns that
        // mail software may treat specially.
        binBytes_ = QByteArray("\0\r\n.\r\n\r\nFrom x\n\xff", 17);
        binFile_ = writeFile(QStringLiteral("data.bin"), binBytes_);
    }

    void addressRules_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "a@example.com"
                               << "a@example.com" << true;
        QTest::newRow("blanks trimmed") << "  a@example.com  "
                                        << "a@example.com" << true;
        QTest::newRow("dots and plus") << "first.last+tag@mail.example.com"
                                       << "first.last+tag@mail.example.com" << true;
        QTest::newRow("single label host") << "root@localhost"
                                           << "root@localhost" << true;
        QTest::newRow("address literal") << "a@[127.0.0.1]"
                                         << "a@[127.0.0.1]" << true;
        // Cleaning removes the line break but does not try to rescue the rest. What remains holds
        // a blank and a second at sign, each of which a row below shows to be enough for refusal.
        QTest::newRow("header injection") << "a@example.com\r\nBcc: x@evil.example"
                                          << "a@example.comBcc: x@evil.example" << false;
        QTest::newRow("at sign alone") << "@"
                                       << "@" << false;
        QTest::newRow("no domain") << "a@"
                                   << "a@" << false;
        QTest::newRow("no local part") << "@example.com"
                                       << "@example.com" << false;
        QTest::newRow("blank inside") << "a b@example.com"
                                      << "a b@example.com" << false;
        QTest::newRow("two at signs") << "a@b@example.com"
                                      << "a@b@example.com" << false;
        QTest::newRow("empty label") << "a@example..com"
                                     << "a@example..com" << false;
        // One call addresses one recipient, so a comma list is refused as a whole and not split.
        QTest::newRow("list of two") << "a@example.com,b@example.com"
                                     << "a@example.com,b@example.com" << false;
        QTest::newRow("display name form") << "A <a@example.com>"
                                           << "A <a@example.com>" << false;
        QTest::newRow("chinese") << "张三@example.com"
                                 << "张三@example.com" << false;
        // Control characters are dropped during cleaning, so this address becomes usable. An
        // ordinary blank in the middle is kept and makes the address invalid, as a row above
        // shows.
        QTest::newRow("tab stripped") << "\ta@example.com"
                                      << "a@example.com" << true;
    }
    void addressRules() {
        QFETCH(QString, address);
        QFETCH(QString, cleaned);
        QFETCH(bool, valid);
        QCOMPARE(MailSession::cleanAddress(address), cleaned);
        QCOMPARE(MailSession::isValidAddress(cleaned), valid);
    }

    // No text the user typed can start a header line of its own.
    void composeKeepsHeadersIntact() {
        // The session is not opened here: compose only builds the message in memory, so the test
        // needs no server behind the port.
        MailSession session(smtpSettings(25));
        QByteArray message;
        // Holds every kind of break the test cares about: CRLF, a lone LF, a tab and the Unicode
        // line separator U+2028. Each would-be header follows directly after one of them.
        const QString subject =
            QStringLiteral("报价\r\nBcc: spy@evil.example\nX-Evil: 1\t\u2028Reply-To: spy@evil.example");
        QCOMPARE(
            session.compose(subject, QStringLiteral("正文"), QStringLiteral("a@example.com"), {}, &message),
            int(Mapi::SUCCESS_SUCCESS));
        const QByteArray header = message.left(message.indexOf("\r\n\r\n"));
        QVERIFY(!header.isEmpty());
        QStringList names;
        for (const QByteArray& line : header.split('\n')) {
            // A line starting with a blank or tab continues the folded header above it and has no
            // name of its own. Skipping those lines leaves just the real header names, so the
            // typed text may appear within the subject's value without failing the test.
            if (!line.isEmpty() && line[0] != ' ' && line[0] != '\t')
                names << QString::fromLatin1(line.left(line.indexOf(':'))).toLower();
        }
        QVERIFY2(!names.contains(QStringLiteral("bcc")), header.constData());
        QVERIFY2(!names.contains(QStringLiteral("x-evil")), header.constData());
        QVERIFY2(!names.contains(QStringLiteral("reply-to")), header.constData());
        QCOMPARE(names.count(QStringLiteral("subject")), 1);
        QCOMPARE(names.count(QStringLiteral("to")), 1);
        // The breaks are removed and not replaced by blanks, so the pieces close up: "报价" is
        // followed at once by "Bcc:".
        QCOMPARE(MailSession::headerText(subject),
                 QStringLiteral("报价Bcc: spy@evil.exampleX-Evil: 1Reply-To: spy@evil.example"));
    }

    void unusableInput_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<int>("code");
        QTest::newRow("missing attachment")
            << "a@example.com"
            << "/nonexistent/附件.doc" << int(Mapi::MAPI_E_ATTACHMENT_NOT_FOUND);
        // An existing path is not enough; it must be a file. A folder gets the same code as a path
        // that does not exist.
        QTest::newRow("folder as attachment") << "a@example.com"
                                              << "/tmp" << int(Mapi::MAPI_E_ATTACHMENT_NOT_FOUND);
        QTest::newRow("invalid address") << "bad address@example.com"
                                         << "" << int(Mapi::MAPI_E_INVALID_RECIPS);
        QTest::newRow("at sign alone") << "@"
                                       << "" << int(Mapi::MAPI_E_INVALID_RECIPS);
    }
    // Refused before anything reaches the server; the session goes on with the next mail.
    void unusableInput() {
        QFETCH(QString, address);
        QFETCH(QString, attachment);
        QFETCH(int, code);
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        MailSession session(smtpSettings(server.port()));
        QCOMPARE(session.open(), int(Mapi::SUCCESS_SUCCESS));
        // An empty cell means no attachment. Passing it on as a list with one empty path would
        // test a missing file instead of the address.
        const QStringList attachments = attachment.isEmpty() ? QStringList() : QStringList{attachment};
        QCOMPARE(session.send(QStringLiteral("s"), QStringLiteral("b"), address, attachments), code);
        QVERIFY(!session.lastError().isEmpty());
        // The second mail proves that the refusal left the session usable, and its recipient is
        // the only one the server may have seen.
        QCOMPARE(session.send(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("ok@example.com"), {}),
                 int(Mapi::SUCCESS_SUCCESS));
        const QJsonArray got = server.messages();
        QCOMPARE(field(got, QStringLiteral("rcptTo")), QStringList{QStringLiteral("ok@example.com")});
    }

    // One connection carries several complete mails: subject, body, recipient, every
    // attachment byte for byte with its name and type, and the read-receipt request.
    void sendsCompleteMessages() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        MailSession session(smtpSettings(server.port()));
        QCOMPARE(session.open(), int(Mapi::SUCCESS_SUCCESS));
        const QString subject = QStringLiteral("新品报价 (2024) — 请查收\r\nBcc: spy@evil.example");
        // The single dot would end the SMTP data phase if it were not escaped, and some mail
        // software changes a line that begins with "From ". Both lines must come through
        // unaltered.
        const QString body = QStringLiteral("各位客户：\r\n\r\n.\r\nFrom the desk\r\n价格见附件。\r\n");
        const QStringList attachments{textFile_, htmlFile_, jpegFile_, binFile_};
        // The first address has outer blanks that sending must trim, and the third repeats it.
        // Three mails are expected because send does not filter out duplicates.
        const QStringList to{QStringLiteral(" a@example.com "), QStringLiteral("b@example.com"),
                             QStringLiteral("a@example.com")};
        for (const QString& address : to)
            QCOMPARE(session.send(subject, body, address, attachments), int(Mapi::SUCCESS_SUCCESS));
        session.close();

        const QJsonArray got = server.messages();
        QCOMPARE(got.size(), 3);
        QCOMPARE(field(got, QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com"),
                              QStringLiteral("a@example.com")}));
        const QStringList peers = field(got, QStringLiteral("peer"));
        // The peer value identifies the client end of the connection. A session that reconnected
        // for each mail would show up with differing values here.
        QCOMPARE(peers.count(peers.first()), 3); // the same client connection for every mail
        for (const QJsonValue& value : got) {
            const QJsonObject m = value.toObject();
            QCOMPARE(m[u"subject"].toString(), MailSession::headerText(subject));
            QVERIFY(!m[u"headers"].toVariant().toStringList().contains(QStringLiteral("Bcc")));
            QCOMPARE(norm(m[u"body"].toString()), norm(body));
            QCOMPARE(m[u"bodyCharset"].toString(), QStringLiteral("utf-8"));
            // Each mail names just its own recipient, so one customer cannot see another's
            // address. Without a display name, the address itself serves as the name.
            QCOMPARE(m[u"toCount"].toInt(), 1);
            QCOMPARE(m[u"toName"].toString(), m[u"rcptTo"].toString());
            QCOMPARE(m[u"toAddress"].toString(), m[u"rcptTo"].toString());
            QCOMPARE(m[u"from"].toString(), QStringLiteral("boss@example.com"));
            QCOMPARE(m[u"mailFrom"].toString(), QStringLiteral("boss@example.com"));
            // The read receipt is requested for the sender's own address, the same one used in
            // From and in the envelope.
            QCOMPARE(m[u"receiptTo"].toString(), QStringLiteral("boss@example.com"));
            const QJsonArray parts = m[u"attachments"].toArray();
            QCOMPARE(parts.size(), 4);
            // The rows stand in the order of the attachments list, because the loop below compares
            // by index. Text in code page 936 is labelled gb18030, a superset of it, while the two
            // binary types carry no charset at all.
            const struct {
                QString name;
                QByteArray data;
                QString type;
                QString charset;
            } expected[] = {
                {QStringLiteral("报价单.txt"), textBytes_, QStringLiteral("text/plain"),
                 QStringLiteral("gb18030")},
                {QStringLiteral("page.htm"), htmlBytes_, QStringLiteral("text/html"),
                 QStringLiteral("utf-8")},
                {QStringLiteral("照片 1.jpg"), jpegBytes_, QStringLiteral("image/jpeg"), QString()},
                {QStringLiteral("data.bin"), binBytes_, QStringLiteral("application/octet-stream"),
                 QString()},
            };
            for (int i = 0; i < 4; ++i) {
                const QJsonObject part = parts[i].toObject();
                QCOMPARE(part[u"name"].toString(), expected[i].name);
                QCOMPARE(decoded(part[u"data"]), expected[i].data);
                QCOMPARE(part[u"type"].toString(), expected[i].type);
                // Charset names are case-insensitive in mail, so only the spelling is evened out
                // before comparing.
                QCOMPARE(part[u"charset"].toString().toLower(), expected[i].charset);
            }
        }
    }

    // A refusal ends neither the session nor the run: the next mails still go.
    void refusedRecipient() {
        SmtpServer server(SmtpServer::kRefusing);
        QVERIFY2(server.start(), qPrintable(server.error()));
        MailSession session(smtpSettings(server.port()));
        QCOMPARE(session.open(), int(Mapi::SUCCESS_SUCCESS));
        // The codes are gathered first and compared as one list, so a failure shows the whole
        // sequence, including whether a refusal spoiled the mail after it. Zero is the success
        // code.
        QList<int> codes;
        for (const char* address : {"ok1@example.com", "refused@example.com", "ok2@example.com",
                                    "refused.too@example.com", "ok3@example.com"})
            codes << session.send(QStringLiteral("s"), QStringLiteral("b"), QString::fromLatin1(address), {});
        QCOMPARE(codes,
                 (QList<int>{0, Mapi::MAPI_E_UNKNOWN_RECIPIENT, 0, Mapi::MAPI_E_UNKNOWN_RECIPIENT, 0}));
        QCOMPARE(field(server.messages(), QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("ok1@example.com"), QStringLiteral("ok2@example.com"),
                              QStringLiteral("ok3@example.com")}));
    }

    // A server that went away between two mails (restarted, or dropped an idle client) is
    // reached again for the next one.
    void reconnectsAfterServerRestart() {
        SmtpServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        MailSession session(smtpSettings(server.port()));
        QCOMPARE(session.open(), int(Mapi::SUCCESS_SUCCESS));
        QCOMPARE(session.send(QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("a@example.com"), {}),
                 0);
        // The session keeps the port it was built with, so the restarted server must listen on the
        // same one. It is noted before the stop and handed to the second start.
        const int port = server.port();
        server.stop();
        QVERIFY2(server.start(port), qPrintable(server.error()));
        QCOMPARE(session.send(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("a@example.com"), {}),
                 0);
        // The server helper keeps its messages across the restart, so both subjects are expected,
        // and in this order.
        QCOMPARE(field(server.messages(), QStringLiteral("subject")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }

    void unreachableServer() {
        // A port nobody listens on stands for a server that is down. The transport is still Smtp,
        // since that choice depends on the settings and not on whether the server answers.
        MailSession session(smtpSettings(SmtpServer::freePort()));
        session.setTimeoutSeconds(10);
        QCOMPARE(session.transport(), MailSettings::Transport::Smtp);
        QCOMPARE(session.open(), int(Mapi::MAPI_E_NETWORK_FAILURE));
        QVERIFY(!session.lastError().isEmpty());
        // A failed open must not leave the session marked as open.
        QVERIFY(!session.isOpen());
    }

    void logon_data() {
        QTest::addColumn<bool>("starttls");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        // The right password contains Chinese characters and a blank, so a log-on that loses
        // either through encoding or trimming fails this row.
        QTest::newRow("plain, right password") << false << "口令 s3cret" << 0;
        QTest::newRow("plain, wrong password") << false << "wrong" << int(Mapi::MAPI_E_LOGON_FAILURE);
        QTest::newRow("starttls, right password") << true << "口令 s3cret" << 0;
        QTest::newRow("starttls, wrong password") << true << "wrong" << int(Mapi::MAPI_E_LOGON_FAILURE);
    }
    void logon() {
        QFETCH(bool, starttls);
        QFETCH(QString, password);
        QFETCH(int, code);
        SmtpServer server;
        QString cert, key;
        if (starttls)
            QVERIFY2(server.makeCertificate(&cert, &key), qPrintable(server.error()));
        // For the plain rows cert and key are still empty and the server runs without TLS. The
        // certificate has to exist before this call, and the whole set-up comes before start.
        server.requireLogon(QStringLiteral("velmora"), QStringLiteral("口令 s3cret"), cert, key);
        QVERIFY2(server.start(), qPrintable(server.error()));
        // OpenSSL reads its trusted certificates from the file this variable names. It must be set
        // before open, where the TLS handshake takes place.
        if (starttls)
            qputenv("SSL_CERT_FILE", cert.toLocal8Bit());
        MailSettings settings = smtpSettings(server.port());
        if (starttls) {
            // A certificate is checked against the host name that was dialled, so the TLS rows use
            // a name in place of the numeric address.
            settings.server = QStringLiteral("localhost");
            settings.security = MailSettings::Security::StartTls;
        }
        settings.user = QStringLiteral("velmora");
        settings.password = password;
        MailSession session(settings);
        const int opened = session.open();
        // Cleared before the next check, because a failing check returns at once and would leave
        // the variable set for the tests that follow.
        qunsetenv("SSL_CERT_FILE");
        QVERIFY2(opened == code, qPrintable(QString::number(opened) + u' ' + session.lastError()));
        if (code == 0) {
            QCOMPARE(
                session.send(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("a@example.com"), {}),
                0);
            QCOMPARE(server.messages().size(), 1);
        } else {
            QVERIFY(!session.lastError().isEmpty());
        }
    }

    // A certificate the system does not trust is refused: nothing is sent in the clear.
    void untrustedCertificate() {
        SmtpServer server;
        QString cert, key;
        QVERIFY2(server.makeCertificate(&cert, &key), qPrintable(server.error()));
        server.requireLogon(QStringLiteral("velmora"), QStringLiteral("pw"), cert, key);
        QVERIFY2(server.start(), qPrintable(server.error()));
        MailSettings settings = smtpSettings(server.port());
        settings.server = QStringLiteral("localhost");
        settings.security = MailSettings::Security::StartTls;
        // User and password match what the server demands, so the certificate is the only reason
        // left for the refusal. The expected code is therefore the network failure and not the
        // log-on failure.
        settings.user = QStringLiteral("velmora");
        settings.password = QStringLiteral("pw");
        MailSession session(settings);
        QCOMPARE(session.open(), int(Mapi::MAPI_E_NETWORK_FAILURE));
        QCOMPARE(server.messages().size(), 0);
    }

    // Without a server in the settings the mail goes through the sendmail program.
    void sendmailProgram() {
        SmtpServer server(SmtpServer::kRefusing);
        QVERIFY2(server.start(), qPrintable(server.error()));
        // No server is set, and that alone makes the session choose the sendmail transport.
        MailSettings settings;
        settings.sender = QStringLiteral("boss@example.com");
        // The wrapper is given a different address on purpose. The envelope sender checked below
        // must still be the one from the settings, so the session has to pass it on itself.
        settings.sendmailProgram = server.writeSendmailWrapper(QStringLiteral("other@example.com"));
        QVERIFY(!settings.sendmailProgram.isEmpty());
        MailSession session(settings);
        QCOMPARE(session.transport(), MailSettings::Transport::Sendmail);
        QCOMPARE(session.open(), int(Mapi::SUCCESS_SUCCESS));
        // Many sendmail programs take a single dot as the end of input unless told otherwise. If
        // that happened here, the third line would be missing from the received body.
        const QString body = QStringLiteral("第一行\r\n.\r\n第三行\r\n");
        QCOMPARE(session.send(QStringLiteral("经 sendmail 发送"), body, QStringLiteral("c@example.com"),
                              {textFile_, binFile_}),
                 int(Mapi::SUCCESS_SUCCESS));
        const int refused =
            session.send(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("refused@example.com"), {});
        // Only the failure itself is checked, not which code it has. The mail after it must still
        // go out.
        QVERIFY(refused != Mapi::SUCCESS_SUCCESS);
        QCOMPARE(session.send(QStringLiteral("again"), body, QStringLiteral("d@example.com"), {}),
                 int(Mapi::SUCCESS_SUCCESS));

        const QJsonArray got = server.messages();
        QCOMPARE(field(got, QStringLiteral("rcptTo")),
                 (QStringList{QStringLiteral("c@example.com"), QStringLiteral("d@example.com")}));
        const QJsonObject m = got[0].toObject();
        QCOMPARE(m[u"subject"].toString(), QStringLiteral("经 sendmail 发送"));
        QCOMPARE(m[u"mailFrom"].toString(), QStringLiteral("boss@example.com"));
        QCOMPARE(m[u"receiptTo"].toString(), QStringLiteral("boss@example.com"));
        QCOMPARE(norm(m[u"body"].toString()), norm(body));
        const QJsonArray parts = m[u"attachments"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject()[u"name"].toString(), QStringLiteral("报价单.txt"));
        QCOMPARE(decoded(parts[0].toObject()[u"data"]), textBytes_);
        QCOMPARE(decoded(parts[1].toObject()[u"data"]), binBytes_);
    }

    void noMailSystem() {
        MailSettings settings;
        settings.sendmailProgram = QStringLiteral("/nonexistent/sendmail");
        // With neither a server nor a sendmail program that exists, no transport is left. Sending
        // without a successful open then returns the same code as the failed open did.
        QCOMPARE(settings.transport(), MailSettings::Transport::None);
        MailSession session(settings);
        QCOMPARE(session.open(), int(Mapi::MAPI_E_LOGON_FAILURE));
        QCOMPARE(session.send(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("a@example.com"), {}),
                 int(Mapi::MAPI_E_LOGON_FAILURE));
    }

    // The engine module is found beside the program only, and one that cannot serve is refused
    // with a message for the user instead of being called.
    void engineModule() {
        // A program in /usr/bin finds the module in a library folder of its own. The next call
        // covers a program run from elsewhere, such as this test, whose module path must name an
        // existing file.
        QCOMPARE(MailEngineModule::pathFor(QStringLiteral("/usr/bin")),
                 QStringLiteral("/usr/lib/velmora/velmora-mail.so"));
        const QString beside = MailEngineModule::pathFor(QCoreApplication::applicationDirPath());
        QVERIFY2(QFileInfo::exists(beside), qPrintable(beside));
        const MailEngineModule::Module usable = MailEngineModule::load(beside);
        QVERIFY2(usable.create, qPrintable(usable.error));

        // Nothing was written under this name, so loading fails and the error has to begin with
        // the text meant for the user.
        const MailEngineModule::Module missing = MailEngineModule::load(files_.filePath(u"velmora-mail.so"_qs));
        QVERIFY(!missing.create);
        QVERIFY2(missing.error.startsWith(u"无法加载邮件组件 "_qs), qPrintable(missing.error));
        // A library, but not the engine (no entry point of its own).
        QString zlib;
        // The folder differs between distributions, and the first one that holds the library wins.
        // The test fails if none does, since the check below needs a real library.
        for (const QString& folder : {u"/lib/x86_64-linux-gnu"_qs, u"/usr/lib/x86_64-linux-gnu"_qs, u"/usr/lib"_qs})
            if (zlib.isEmpty() && QFileInfo::exists(folder + u"/libz.so.1"_qs))
                zlib = folder + u"/libz.so.1"_qs;
        QVERIFY(!zlib.isEmpty());
        // Loading as such works here, so the error must be the one about a damaged or mismatched
        // module and not the one for a missing file.
        const MailEngineModule::Module wrong = MailEngineModule::load(zlib);
        QVERIFY(!wrong.create);
        QVERIFY2(wrong.error.contains(u"已损坏或与本程序的版本不符"_qs), qPrintable(wrong.error));
    }

    // MapiSend reads group Mail of the settings; the password is stored sealed.
    void mapiSendUsesSettings() {
        SmtpServer server;
        server.requireLogon(QStringLiteral("boss"), QStringLiteral("秘密-Velmora-pass-9"));
        QVERIFY2(server.start(), qPrintable(server.error()));
        MailSettings stored = smtpSettings(server.port());
        stored.user = QStringLiteral("boss");
        stored.password = QStringLiteral("秘密-Velmora-pass-9");
        const Settings settings;
        QVERIFY(stored.save(settings));
        // MapiSend takes no settings argument and loads the stored ones itself. Storing a path
        // that does not exist keeps it away from any sendmail program on the machine.
        settings.SaveSetting(MailSettings::kSendmail, QStringLiteral("/nonexistent/sendmail"),
                             MailSettings::kGroup);

        QFile ini(settings.fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        // The search uses only the ASCII tail of the password. The Chinese part could be escaped
        // in the file and be missed even if the password were stored in plain text.
        QVERIFY(!text.contains("Velmora-pass-9"));
        QVERIFY(settings.GetSetting(MailSettings::kPassword, QString(), MailSettings::kGroup)
                    .startsWith(u"sealed1:"));
        const MailSettings loaded = MailSettings::load(settings);
        // Loading undoes the sealing, so callers get the password in usable form and only the
        // stored value is protected.
        QCOMPARE(loaded.password, stored.password);
        QCOMPARE(loaded.port, server.port());
        QCOMPARE(loaded.server, stored.server);

        QCOMPARE(MapiSend(QStringLiteral("主题"), QStringLiteral("内容"), QStringLiteral("x@example.com"),
                          {jpegFile_}),
                 int(Mapi::SUCCESS_SUCCESS));
        const QJsonArray got = server.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(decoded(got[0].toObject()[u"attachments"].toArray()[0].toObject()[u"data"]), jpegBytes_);

        // Without the key file the password cannot be opened: the log-on is refused, not tried blank.
        QVERIFY(QFile::remove(MailSettings::secretKeyFile(settings)));
        // Loading still succeeds without the key and reports the loss through this flag, which
        // lets MapiSend refuse with a log-on failure.
        QVERIFY(!MailSettings::load(settings).passwordReadable);
        QCOMPARE(MapiSend(QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("x@example.com"), {}),
                 int(Mapi::MAPI_E_LOGON_FAILURE));
        // The count is still one, from the mail sent before the key was removed.
        QCOMPARE(server.messages().size(), 1);
    }
};

// Runs with a QCoreApplication and no display. engineModule relies on that object for the
// program's own folder.
QTEST_GUILESS_MAIN(TestMailSession)
#include "test_mail_session.moc"

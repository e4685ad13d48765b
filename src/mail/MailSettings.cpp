/*
 * Reads and writes the mail settings and works out from them how mail leaves and who sends it.
 * load() puts defaults in place of an unusable port or security name and unseals the password;
 * save() seals it again with the key file in the configuration folder. transport() looks at the
 * server name first and at the sendmail program second, so port, security and logon matter only
 * when a server is named.
 */
#include "mail/MailSettings.h"

#include "core/SecretStore.h"
#include "core/Settings.h"
#include "core/TextUtil.h"

#include <QFileInfo>
#include <QSysInfo>

MailSettings MailSettings::load(const Settings& settings) {
    MailSettings m;
    m.server = TextUtil::TrimBlanks(settings.GetSetting(kServer, QString(), kGroup));
    m.security = securityFromName(settings.GetSetting(kSecurity, QString(), kGroup));
    const QString port = TextUtil::TrimBlanks(settings.GetSetting(kPort, QString(), kGroup));
    bool ok = false;
    const int value = port.toInt(&ok);
    // Needs m.security, read above: an entry that is missing, not a number or outside 1 to 65535
    // gives that security's port, so "70000" with starttls gives 587.
    m.port = ok && value > 0 && value < 65536 ? value : defaultPort(m.security);
    m.user = settings.GetSetting(kUser, QString(), kGroup);
    m.sender = TextUtil::TrimBlanks(settings.GetSetting(kSender, QString(), kGroup));
    m.sendmailProgram = settings.GetSetting(kSendmail, QString(), kGroup);
    m.homePage = TextUtil::TrimBlanks(settings.GetSetting(kHomePage, QString(), kGroup));

    const QString stored = settings.GetSetting(kPassword, QString(), kGroup);
    if (!stored.isEmpty()) {
        const auto plain = SecretStore(secretKeyFile(settings)).open(stored);
        // An empty password with passwordReadable false marks one that is stored but cannot be
        // opened; with none stored the flag stays true.
        m.password = plain.value_or(QString());
        m.passwordReadable = plain.has_value();
    }
    return m;
}

bool MailSettings::save(const Settings& settings) const {
    QString stored;
    if (!password.isEmpty()) {
        // Sealing comes before the first write, so a failure here leaves the stored settings as
        // they were.
        const auto sealed = SecretStore(secretKeyFile(settings)).seal(password);
        if (!sealed)
            return false;
        stored = *sealed;
    }
    bool ok = settings.SaveSetting(kServer, server, kGroup);
    // SaveSetting() stands left of && so that it runs even after an earlier one failed; one
    // failure still makes the result false.
    ok = settings.SaveSetting(kPort, QString::number(port), kGroup) && ok;
    ok = settings.SaveSetting(kSecurity, securityName(security), kGroup) && ok;
    ok = settings.SaveSetting(kUser, user, kGroup) && ok;
    ok = settings.SaveSetting(kPassword, stored, kGroup) && ok;
    ok = settings.SaveSetting(kSender, sender, kGroup) && ok;
    ok = settings.SaveSetting(kHomePage, homePage, kGroup) && ok;
    return ok;
}

int MailSettings::defaultPort(Security security) {
    switch (security) {
    case Security::StartTls:
        return 587;
    case Security::Tls:
        return 465;
    case Security::None:
        break;
    }
    return 25;
}

QString MailSettings::securityName(Security security) {
    switch (security) {
    case Security::StartTls:
        return QStringLiteral("starttls");
    case Security::Tls:
        return QStringLiteral("tls");
    case Security::None:
        break;
    }
    return QStringLiteral("none");
}

// "ssl" is taken as another name for "tls"; anything unknown, empty text included, means no
// encryption.
MailSettings::Security MailSettings::securityFromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == u"starttls")
        return Security::StartTls;
    if (n == u"tls" || n == u"ssl")
        return Security::Tls;
    return Security::None;
}

QString MailSettings::secretKeyFile(const Settings& settings) {
    return settings.configFolder() + QStringLiteral("/secret.key");
}

QStringList MailSettings::standardSendmailPaths() {
    return {QStringLiteral("/usr/sbin/sendmail"), QStringLiteral("/usr/lib/sendmail")};
}

MailSettings::Transport MailSettings::transport() const {
    if (!server.isEmpty())
        return Transport::Smtp;
    if (!sendmailPath().isEmpty())
        return Transport::Sendmail;
    return Transport::None;
}

QString MailSettings::sendmailPath() const {
    // A program named in the settings replaces the standard places: when it is missing, mail
    // must not silently leave through another program.
    const QStringList candidates =
        sendmailProgram.isEmpty() ? standardSendmailPaths() : QStringList{sendmailProgram};
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        // Only an absolute path counts, since a bare name would depend on the working folder.
        if (info.isAbsolute() && info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

// Without a set sender, USER, then LOGNAME, then a fixed name stands before the @: login anna on
// machine desk gives anna@desk.
QString MailSettings::effectiveSender() const {
    if (!sender.isEmpty())
        return sender;
    QString login = qEnvironmentVariable("USER");
    if (login.isEmpty())
        login = qEnvironmentVariable("LOGNAME");
    if (login.isEmpty())
        login = QStringLiteral("velmora");
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    return login + u'@' + host;
}

/*
 * Turns the text of a PostgreSQL URL into a ServerAddress and writes it out again in several
 * forms. parse() takes the URL's own parts first, then lets query parameters replace them, and
 * refuses parameters it does not know. The remaining parameters are kept in options, which url()
 * puts back into the query and connectOptions() hands over in the form Qt's driver takes.
 */
#include "store/ServerAddress.h"

#include <QUrl>
#include <QUrlQuery>
#include <QList>

namespace {

// The connection parameters a book's address may carry beyond the URL's parts; anything else
// (a service file, an options string for the server) is refused rather than passed on.
const QStringList& knownOptions() {
    // Built once and handed out by reference. The lookup is case-sensitive, so "SSLMODE" is
    // refused.
    static const QStringList options{
        QStringLiteral("sslmode"),       QStringLiteral("sslrootcert"),      QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),        QStringLiteral("sslcrl"),           QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"), QStringLiteral("target_session_attrs"),
        QStringLiteral("keepalives"),    QStringLiteral("keepalives_idle"),
    };
    return options;
}

const QStringList& sslModes() {
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"),
                                   QStringLiteral("verify-full")};
    return modes;
}

ServerAddressParsed refused(const QString& url, const QString& why) {
    return {std::nullopt, QStringLiteral("共享资料库地址“%1”不正确：%2").arg(url, why)};
}

// libpq's quoting of a conninfo value: in single quotes, with quotes and backslashes escaped.
QString quoted(QString value) {
    // Backslashes go first: a'b becomes a\'b. In the other order the backslash just put before the
    // quote would be doubled, and the quote would end the value early.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

} // namespace

ServerAddressParsed ServerAddress::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    // StrictMode makes malformed text invalid instead of letting QUrl repair it into an address
    // the user did not write.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres"))
        return refused(trimmed, QStringLiteral("应以 postgresql:// 开头，例如 postgresql://用户名@服务器/数据库"));
    ServerAddress address;
    address.host = url.host(QUrl::FullyDecoded);
    address.user = url.userName(QUrl::FullyDecoded);
    address.password = url.password(QUrl::FullyDecoded);
    // port() is -1 when the URL names none; the address then keeps its default.
    if (url.port() > 0)
        address.port = url.port();
    QString path = url.path(QUrl::FullyDecoded);
    // "/book" leaves "book"; just the one leading slash is the separator.
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    address.database = path;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"host") {
            address.host = value;
        } else if (key == u"port") {
            bool ok = false;
            address.port = value.toInt(&ok);
            // Accepts 1 to 65535; text that is not a number fails through ok.
            if (!ok || address.port <= 0 || address.port > 65535)
                return refused(trimmed, QStringLiteral("端口“%1”不是有效的端口号").arg(value));
        } else if (key == u"user") {
            address.user = value;
        } else if (key == u"password") {
            address.password = value;
        } else if (key == u"dbname") {
            address.database = value;
        } else if (knownOptions().contains(key)) {
            // Qt's driver takes the parameters as one list separated by semicolons.
            if (value.contains(u';'))
                return refused(trimmed, QStringLiteral("参数“%1”的值不能含有分号").arg(key));
            if (key == u"sslmode" && !sslModes().contains(value))
                return refused(trimmed, QStringLiteral("sslmode 只能是 %1").arg(sslModes().join(u", ")));
            address.options.append({key, value});
        } else {
            return refused(trimmed, QStringLiteral("不认识的参数“%1”").arg(key));
        }
    }
    // Checked after the query, because dbname may supply what the path left out.
    if (address.database.isEmpty())
        return refused(trimmed, QStringLiteral("没有写数据库名"));
    return {address, {}};
}

// User, password, database and parameter values are percent-encoded, so that a separator inside
// them is not taken for one of the URL's: "p@ss" becomes "p%40ss". A host with colons is an IPv6
// address and goes in brackets, which keep its colons apart from the one before the port.
QString ServerAddress::url(bool withPassword) const {
    // Written out by hand: QUrl drops the empty authority of "postgresql:///DB?host=/socket".
    const auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        text += encoded(user);
        if (withPassword && !password.isEmpty())
            text += u':' + encoded(password);
        text += u'@';
    }
    QList<QPair<QString, QString>> query;
    // A socket folder cannot stand in the URL's host part: libpq takes it as a parameter.
    if (host.startsWith(u'/'))
        query.append({QStringLiteral("host"), host});
    else
        text += host.contains(u':') ? u'[' + host + u']' : encoded(host);
    if (port > 0)
        text += u':' + QString::number(port);
    text += u'/' + encoded(database);
    // Follows a host parameter, if there is one, and keeps the order in which parse() met the
    // options.
    query += options;
    QStringList items;
    for (const auto& [key, value] : std::as_const(query))
        items.append(key + u'=' + encoded(value));
    if (!items.isEmpty())
        text += u'?' + items.join(u'&');
    return text;
}

// Leaves out user, password and options, giving for example "localhost/book" when neither host nor
// port is set.
QString ServerAddress::display() const {
    QString where = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0)
        where += u':' + QString::number(port);
    return where + u'/' + database;
}

QString ServerAddress::connectOptions() const {
    QStringList parts;
    for (const auto& [key, value] : options)
        parts.append(key + u'=' + quoted(value));
    // parse() refuses semicolons in these values, so each one in the result separates two
    // parameters. Quoting keeps a value with blanks whole, as in sslrootcert='/my certs/ca.pem'.
    return parts.join(u';');
}

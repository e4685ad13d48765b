#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct ServerAddressParsed;

// Where a shared customer book is kept: a PostgreSQL server and database, read from the URL form
// libpq reads ("postgresql://USER@HOST:PORT/DB?sslmode=verify-full", or
// "postgresql:///DB?host=/socket/folder&user=NAME" for a Unix socket).
struct ServerAddress {
    QString host; // a name, an address, or a folder holding the server's Unix socket; empty: libpq's default
    int port = 0; // 0: the default port
    QString database;
    QString user;
    QString password; // never shown, logged or written into the settings in the clear
    // libpq connection parameters beyond these (sslmode, sslrootcert, ...), in the URL's order.
    QList<QPair<QString, QString>> options;

    static ServerAddressParsed parse(const QString& url);
    // The URL again; the password only when asked for (for this run's own use, never stored).
    QString url(bool withPassword = false) const;
    // How messages name the server: "HOST:PORT/DB" (or the socket folder), never the password.
    QString display() const;
    // The parameters Qt's PostgreSQL driver takes beyond host, port, database, user and
    // password: "key='value';..." with every value quoted, so no value can add a parameter.
    QString connectOptions() const;

    bool operator==(const ServerAddress&) const = default;
};

struct ServerAddressParsed {
    std::optional<ServerAddress> address;
    QString error; // why the text is not a book's address, in Chinese
};

/*
 * Plays a caller ID server on the loopback address. Clients are taken from the listening socket as
 * they arrive, greeted with the startup lines and kept in one list, which send, clientCount and
 * close walk. It relies on the event loop to announce new connections.
 */
#include "ScriptedNcidServer.h"

#include <QTcpSocket>

QByteArrayList ScriptedNcidServer::defaultStartup() {
    return {"200 Server: ncidd (NCID) 1.13", "210 API 1.11 Feature Set 1 2 3 4", "252 Call log empty",
            "OPT: hangup-1", "300 End of connection startup"};
}

ScriptedNcidServer::ScriptedNcidServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedNcidServer::onNewConnection);
}

ScriptedNcidServer::~ScriptedNcidServer() {
    close();
}

bool ScriptedNcidServer::listen(quint16 port) {
    if (!server_.listen(QHostAddress::LocalHost, port))
        return false;
    // With port 0 the system picks the port, so the real number is read back for address and port.
    port_ = server_.serverPort();
    return true;
}

QString ScriptedNcidServer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

void ScriptedNcidServer::close() {
    server_.close();
    for (const QPointer<QTcpSocket>& client : std::as_const(clients_)) {
        // A client that disconnects deletes itself and its QPointer turns null, but the entry
        // stays in the list, so it is checked before use.
        if (client) {
            client->abort();
            client->deleteLater();
        }
    }
    clients_.clear();
}

void ScriptedNcidServer::send(const QByteArray& bytes) {
    for (const QPointer<QTcpSocket>& client : std::as_const(clients_))
        if (client && client->state() == QAbstractSocket::ConnectedState)
            client->write(bytes);
}

int ScriptedNcidServer::clientCount() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& client : clients_)
        if (client && client->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void ScriptedNcidServer::onNewConnection() {
    // One signal may stand for several waiting clients, so the queue is drained until it gives
    // null.
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        ++connections_;
        clients_.append(client);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        for (const QByteArray& line : std::as_const(startup))
            client->write(line + "\r\n");
    }
}

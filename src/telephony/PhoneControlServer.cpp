/*
 * Serves one request per connection on a local socket. listen claims the path; after that
 * everything is driven by signals: a new connection gets a time limit and a read handler, and its
 * first complete line is decoded, carried out on the line and answered before the connection
 * closes.
 */
#include "telephony/PhoneControlServer.h"

#include "telephony/PhoneControl.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

constexpr int kClientTimeout = 5000;

} // namespace

PhoneControlServer::PhoneControlServer(SimulatedProvider& line, QObject* parent)
    : QObject(parent), line_(line), server_(new QLocalServer(this)) {
    // Set before listen, because the access rights apply when the socket is created.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &PhoneControlServer::onConnection);
}

PhoneControlServer::~PhoneControlServer() {
    server_->close();
}

bool PhoneControlServer::listen(const QString& path) {
    // A socket that answers belongs to a running program and is left alone; a socket file left
    // by a program that ended without removing it is taken over.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(300)) {
        probe.abort();
        error_ = QStringLiteral("另一个运行中的 Velmora 正在使用它");
        return false;
    }
    // Reached only when nothing answered the probe, since this deletes the socket file whoever
    // owns it.
    QLocalServer::removeServer(path);
    if (server_->listen(path))
        return true;
    error_ = server_->errorString();
    return false;
}

void PhoneControlServer::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A client that never finishes its request does not keep the connection.
        QTimer::singleShot(kClientTimeout, socket, [socket] { socket->abort(); });
        // A request that arrived before readyRead was connected may raise no further signal, so it
        // is read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void PhoneControlServer::onReadyRead(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > PhoneControl::kMaxRequestLength) {
            socket->write("ERROR 请求过长\n");
            socket->disconnectFromServer();
        }
        return;
    }
    // Reading one byte more than the limit lets decode refuse an overlong line instead of
    // accepting its cut-off start.
    const QByteArray line = socket->readLine(PhoneControl::kMaxRequestLength + 1);
    // Bytes after the first line must not start a second request while the answer is being sent.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const auto request = PhoneControl::decode(line);
    socket->write(request ? PhoneControl::answer(line_, *request)
                          : QByteArrayLiteral("ERROR 无法识别的请求\n"));
    // Closes only after the pending answer has been written.
    socket->disconnectFromServer();
}

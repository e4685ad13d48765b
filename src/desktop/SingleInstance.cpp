/*
 * Lets a second start reach the copy already running on the same data folder. Both sides derive
 * the same socket name from the folder through serverName. The running copy calls listen and
 * answers requests in acceptConnection; the later start calls the blocking handOver, which sends
 * one line and waits for the confirmation.
 */
#include "desktop/SingleInstance.h"

#include "core/LocalSocketPath.h"
#include "desktop/HandOverMessage.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

namespace {

constexpr int kWaitMs = 3000;

} // namespace

SingleInstance::SingleInstance(const DataDir& data, QObject* parent)
    : QObject(parent), name_(serverName(data, &problem_)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

QString SingleInstance::serverName(const DataDir& data, QString* problem) {
    const QFileInfo folder(data.root());
    // The canonical path resolves symbolic links, so different routes to one folder give one name.
    // It is empty for a folder that does not exist, hence the absolute path in that case.
    const QString path = folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return LocalSocketPath::forName(QStringLiteral("velmora-") + QString::fromLatin1(digest), problem);
}

bool SingleInstance::listen() {
    // A repeated call reports the first attempt's state and does not try again, even after a
    // failure.
    if (server_)
        return server_->isListening();
    server_ = new QLocalServer(this);
    if (name_.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n",
                     QStringLiteral("无法接收以后的启动请求：%1").arg(problem_).toLocal8Bit().constData());
        return false;
    }
    // Must come before listen(), which creates the socket with this access: the current user only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This process owns the data folder, so a socket left behind by a crashed copy is stale.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_))
        return false;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection() {
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // peek leaves the bytes in place, so a request arriving in pieces is judged from its
            // start each time.
            switch (HandOverMessage::classify(socket->peek(HandOverMessage::kMaxLineLength + 1))) {
            case HandOverMessage::Verdict::Incomplete:
                return;
            case HandOverMessage::Verdict::Foreign:
                socket->abort(); // not one of ours
                return;
            case HandOverMessage::Verdict::Request:
                break;
            }
            socket->readAll();
            socket->write(HandOverMessage::reply());
            // The reply goes out before the signal, so the later start does not wait for whatever
            // the receivers do.
            socket->flush();
            socket->disconnectFromServer();
            emit activationRequested();
        });
    }
}

bool SingleInstance::handOver(const DataDir& data) {
    const QString name = serverName(data);
    if (name.isEmpty())
        return false;
    // The running copy may have taken the folder a moment ago and not be listening yet.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(kWaitMs)) {
            const auto error = socket.error();
            // Only errors that mean nobody is listening yet are worth another try. When refused at
            // once, five tries with 200 ms pauses last about a second.
            if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError)
                return false;
            QThread::msleep(200);
            continue;
        }
        socket.write(HandOverMessage::request());
        if (!socket.waitForBytesWritten(kWaitMs))
            return false;
        // The reply may come in pieces. A closed connection or 3 seconds of silence ends the wait
        // as not confirmed.
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(kWaitMs))
                return false;
        return socket.readLine(HandOverMessage::kMaxLineLength + 1) == HandOverMessage::reply();
    }
    return false;
}

#pragma once

#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// A Network Caller ID server for tests: on 127.0.0.1, it greets every client that connects
// with the start-up lines a server sends (greeting, call log, end of start-up) and sends what a
// test tells it to every client connected.
class ScriptedNcidServer : public QObject {
    Q_OBJECT
public:
    // What a client gets on connecting: a server greeting and an empty call log.
    static QByteArrayList defaultStartup();

    explicit ScriptedNcidServer(QObject* parent = nullptr);
    ~ScriptedNcidServer() override;

    // Listens on port (0: any free one); false when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const { return port_; }
    QString address() const;
    // Stops listening and closes every client's connection, as a server that goes away.
    void close();

    // Sent to each client as it connects, one line each, in order.
    QByteArrayList startup = defaultStartup();

    // To every connected client: bytes as given, or one line ended by CR LF.
    void send(const QByteArray& bytes);
    void sendLine(const QByteArray& line) { send(line + "\r\n"); }

    int clientCount() const;
    // Connections accepted since the server was made.
    int connections() const { return connections_; }

private:
    void onNewConnection();

    QTcpServer server_;
    QList<QPointer<QTcpSocket>> clients_;
    quint16 port_ = 0;
    int connections_ = 0;
};

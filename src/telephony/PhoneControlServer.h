#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class SimulatedProvider;

// Listens on the simulated line's control socket (only the user can connect) and carries out
// each request on the line.
class PhoneControlServer : public QObject {
    Q_OBJECT
public:
    PhoneControlServer(SimulatedProvider& line, QObject* parent = nullptr);
    ~PhoneControlServer() override;

    // Starts listening at path; false when another running program holds it or it cannot be
    // created.
    bool listen(const QString& path);
    QString errorString() const { return error_; }

private:
    void onConnection();
    void onReadyRead(QLocalSocket* socket);

    SimulatedProvider& line_;
    QLocalServer* server_;
    QString error_;
};

#pragma once

#include "core/DataDir.h"

#include <QObject>

class QLocalServer;

// One running copy per data folder. The copy that owns the folder (DataLock) listens on a local
// socket in $XDG_RUNTIME_DIR (or LocalSocketPath's short folder) named after a hash of the
// folder's path; a later start on the same folder asks it to come back to the user and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const DataDir& data, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for a data folder; empty when no folder is safe for it (`problem` says
    // why).
    static QString serverName(const DataDir& data, QString* problem = nullptr);

    // Starts listening; call once this process owns the data folder. False when the socket
    // cannot be created (the program still runs; later starts are then refused).
    bool listen();

    // Asks the copy that owns the folder to come back. True when it confirmed.
    static bool handOver(const DataDir& data);

signals:
    // A later start asked this copy to come back to the user.
    void activationRequested();

private:
    void acceptConnection();

    QString name_;
    QString problem_;
    QLocalServer* server_ = nullptr;
};

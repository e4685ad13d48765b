#pragma once

#include "store/CallLogStore.h"

#include <QDate>
#include <memory>

class ServerConnection;

// The calls of one desk on the server, by the day the program started (as each desk's daily log
// file): each desk's list replays its own day; every desk's calls stay on the server.
class ServerCallLog : public CallLogStore {
    Q_OBJECT
public:
    ServerCallLog(std::shared_ptr<ServerConnection> connection, QString desk, QDate day, QObject* parent = nullptr);

    QString location() const override;
    Calls todaysCalls() const override;
    QString open() override;
    bool isOpen() const override { return open_; }
    QString append(const QString& entry) override;
    void close() override { open_ = false; }
    History everyCall() const override;

    const QString& desk() const { return desk_; }

private:
    std::shared_ptr<ServerConnection> connection_;
    QString desk_;
    QDate day_;
    bool open_ = false;
};

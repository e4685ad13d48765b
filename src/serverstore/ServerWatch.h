#pragma once

#include "serverstore/ServerConnection.h"
#include "store/SharedBookLink.h"

#include <QSqlDriver>
#include <QTimer>
#include <memory>

class ServerContacts;
class ServerHistories;
class ServerReminders;

// A desk's ear on the server: a connection of its own that listens for what the other desks
// change and hands it to the stores, checks now and then that the server is still there, and
// when it is not, keeps trying to come back with growing pauses. Coming back, the stores catch up
// with whatever changed meanwhile.
class ServerWatch : public SharedBookLink {
    Q_OBJECT
public:
    struct Followers {
        ServerContacts* contacts;
        ServerReminders* reminders;
        ServerHistories* histories;
    };
    // The channel the book's triggers announce every change on.
    static constexpr const char* kChannel = "velmora_book";

    ServerWatch(const ServerAddress& address, std::shared_ptr<ServerConnection> writer, Followers followers,
                QObject* parent = nullptr);

    // Starts listening (the stores were loaded just before).
    void start();

    State state() const override { return state_; }
    QDateTime since() const override { return since_; }
    QString serverName() const override { return listener_.serverName(); }
    QString problem() const override { return problem_; }

    // How often the server is asked whether it is still there, and the longest pause between two
    // tries to reach it again.
    static constexpr int kCheckMs = 2000;
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLongestRetryMs = 30000;

private:
    // Connects and listens; true when the desk hears the server again.
    bool listen();
    void check();
    void retry();
    void lose(const QString& why);
    void setState(State state);
    void heard(const QString& channel, QSqlDriver::NotificationSource source, const QVariant& payload);

    ServerConnection listener_;
    std::shared_ptr<ServerConnection> writer_;
    Followers followers_;
    State state_ = State::Away;
    QDateTime since_; // invalid until started
    QString problem_;
    QTimer checkTimer_;
    QTimer retryTimer_;
    int retryMs_ = kFirstRetryMs;
};

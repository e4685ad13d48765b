/*
 * Keeps a listening connection to the server and turns notifications on kChannel into calls on the
 * contact, reminder and history stores. After start(), two timers drive it: a periodic check that
 * acts while connected, and a single-shot retry while away. A failed check goes through lose(),
 * which arms the retry; retry() runs listen() again until it succeeds. setState() tells the rest
 * of the program about changes of state.
 */
#include "serverstore/ServerWatch.h"

#include "serverstore/ServerContacts.h"
#include "serverstore/ServerHistories.h"
#include "serverstore/ServerReminders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>

ServerWatch::ServerWatch(const ServerAddress& address, std::shared_ptr<ServerConnection> writer, Followers followers,
                         QObject* parent)
    : SharedBookLink(parent), listener_(address), writer_(std::move(writer)), followers_(followers) {
    checkTimer_.setInterval(kCheckMs);
    connect(&checkTimer_, &QTimer::timeout, this, &ServerWatch::check);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &ServerWatch::retry);
}

void ServerWatch::start() {
    // Whatever changed between the load and the first word heard is caught up with at once.
    const bool heard = listen();
    if (!heard)
        retryTimer_.start(retryMs_);
    // Runs even when the first try failed: check() returns at once until the state is Connected.
    checkTimer_.start();
    setState(heard ? State::Connected : State::Away);
}

// On failure problem_ says why, and a connection that had already opened is dropped, so that the
// next try begins from the start.
bool ServerWatch::listen() {
    problem_ = listener_.open();
    if (!problem_.isEmpty())
        return false;
    QSqlDriver* driver = listener_.database().driver();
    // listen() runs again at each retry; without UniqueConnection a driver object met twice would
    // deliver each notification twice.
    connect(driver, &QSqlDriver::notification, this, &ServerWatch::heard, Qt::UniqueConnection);
    if (!driver->subscribeToNotification(QLatin1String(kChannel))) {
        problem_ = listener_.failure(driver->lastError());
        listener_.reset();
        return false;
    }
    // Listening first, then catching up: a change made in between is heard, and applying it
    // twice changes nothing.
    if (!followers_.contacts->catchUp(listener_)) {
        problem_ = QStringLiteral("无法从%1读取客户资料。").arg(listener_.serverName());
        listener_.reset();
        return false;
    }
    // Which customers changed while nobody listened is unknown, so no name is passed here, unlike
    // in heard().
    followers_.reminders->otherDeskChanged(QString());
    followers_.histories->otherDeskChanged(QString());
    return true;
}

// A quiet server and a dead one look alike to a listener, so a trivial query tells them apart.
// While away, the retry timer does this work.
void ServerWatch::check() {
    if (state_ != State::Connected)
        return;
    const ServerConnection::Run run = listener_.run(QStringLiteral("SELECT 1"));
    if (!run.ok)
        lose(run.error);
}

void ServerWatch::lose(const QString& why) {
    problem_ = why;
    listener_.reset();
    // The desk's own connection went with the server: the next save opens a new one rather than
    // failing once more on the dead one.
    writer_->reset();
    retryMs_ = kFirstRetryMs;
    retryTimer_.start(retryMs_);
    setState(State::Away);
}

void ServerWatch::retry() {
    if (listen()) {
        // When start() itself found the server away, lose() never ran and the writer has not been
        // reset yet.
        writer_->reset();
        retryMs_ = kFirstRetryMs;
        setState(State::Connected);
        return;
    }
    // The pauses run 500, 1000, 2000 and so on to 16000 ms, then stay at 30000.
    retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    retryTimer_.start(retryMs_);
}

// An invalid since_ marks that no state was told yet: state_ begins as Away, so a failed start
// would otherwise emit nothing. Every field is set before the signal, since slots may read since()
// and problem().
void ServerWatch::setState(State state) {
    // The first state is told whatever it is; after that only a change.
    const bool changed = state != state_ || !since_.isValid();
    state_ = state;
    if (state == State::Connected)
        problem_.clear();
    if (!changed)
        return;
    since_ = QDateTime::currentDateTime();
    emit stateChanged(state);
}

// A payload that is not a JSON object yields an empty one, whose table name matches no branch. A
// missing pid reads as 0, which is why 0 does not count as this desk's own.
void ServerWatch::heard(const QString& channel, QSqlDriver::NotificationSource, const QVariant& payload) {
    if (channel != QLatin1String(kChannel))
        return;
    const QJsonObject message = QJsonDocument::fromJson(payload.toString().toUtf8()).object();
    const QString table = message.value(QLatin1String("t")).toString();
    // The desk's own changes are in its stores already.
    const bool ours = message.value(QLatin1String("pid")).toInt() == writer_->backendPid() && writer_->backendPid() != 0;
    if (table == u"c") {
        const ContactId id = message.value(QLatin1String("id")).toInt();
        if (id <= 0 || ours)
            return;
        if (message.value(QLatin1String("op")).toString() == u"D") {
            followers_.contacts->otherDeskRemoved(id);
            return;
        }
        const QJsonArray values = message.value(QLatin1String("f")).toArray();
        // A row with any other number of fields is dropped whole, so no contact is overwritten
        // with partly empty fields.
        if (values.size() != kContactFieldCount)
            return;
        ContactRecord fields;
        for (int k = 0; k < kContactFieldCount; ++k)
            fields[k] = values.at(k).toString();
        followers_.contacts->otherDeskChanged(id, message.value(QLatin1String("v")).toInteger(), fields);
    } else if (!ours && table == u"r") {
        followers_.reminders->otherDeskChanged(message.value(QLatin1String("name")).toString());
    } else if (!ours && table == u"h") {
        followers_.histories->otherDeskChanged(message.value(QLatin1String("name")).toString());
    }
}

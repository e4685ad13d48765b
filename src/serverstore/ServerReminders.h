#pragma once

#include "store/ReminderStore.h"

#include <memory>

class ServerConnection;

// The reminders of a shared book on the server, asked for when needed: a customer's when it is
// shown, the day's when the day's list is made. Each field is kept as the reminder file keeps it.
class ServerReminders : public ReminderStore {
    Q_OBJECT
public:
    // Far beyond an office's reminders; the file's own limit is its 20000 records.
    static constexpr int kCapacity = 10000000;

    explicit ServerReminders(std::shared_ptr<ServerConnection> connection, QObject* parent = nullptr);

    QString location() const override;
    void readAhead() override {}
    LoadResult load() override;
    LoadResult reload() override;
    QStringList remindersOf(const QString& trimmedName) const override;
    QStringList dueOn(QDate date) const override;
    bool isFull() const override { return count_ >= kCapacity; }
    QString fullMessage() const override;
    StoreResult add(const QString& name, const QString& date, const QString& memo) override;
    StoreResult removeOn(const QString& trimmedName, const QString& trimmedDate) override;
    StoreResult removeCustomer(const QString& trimmedName, const QSet<QString>& remainingNames = {}) override;

    // Another desk changed what is filed under this name (every name when empty).
    void otherDeskChanged(const QString& name) { emit remindersChanged(name, false); }

private:
    std::shared_ptr<ServerConnection> connection_;
    qint64 count_ = 0;
};

#pragma once

#include "store/HistoryStore.h"

#include <functional>
#include <memory>

class ServerConnection;

// The histories of a shared book on the server: one row per entry, a customer's entries in the
// order they were made. An entry is changed only while it still reads as shown, checked and
// changed in one transaction, so two desks never overwrite each other unseen.
class ServerHistories : public HistoryStore {
    Q_OBJECT
public:
    explicit ServerHistories(std::shared_ptr<ServerConnection> connection, QObject* parent = nullptr);

    Entries historyOf(const QString& name) const override;
    StoreResult addEntry(const QString& name, const QString& entry) override;
    StoreResult modifyEntry(const QString& name, int index, const QString& was, const QString& now) override;
    StoreResult deleteEntry(const QString& name, int index, const QString& was) override;
    StoreResult removeCustomer(const QString& name) override;

    // Another desk changed what is filed under this name (every name when empty).
    void otherDeskChanged(const QString& name) { emit historyChanged(name, false); }

private:
    QString changedMeanwhileMessage() const;
    // Runs `change` on the row of entry `index` when it still reads `was`.
    StoreResult changeEntry(const QString& name, int index, const QString& was,
                            const std::function<StoreResult(qint64 rowId)>& change);

    std::shared_ptr<ServerConnection> connection_;
};

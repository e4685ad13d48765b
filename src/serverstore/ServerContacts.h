#pragma once

#include "store/ContactStore.h"

#include <QHash>
#include <future>
#include <memory>

class ServerConnection;

// The contacts of a shared book on the server. The whole list is read once at load and kept in
// memory (a desk keeps showing it); every change goes to the server first and reaches the list
// only once the server has it. A contact's identity is its row's key, and the key's order is the
// book's order.
class ServerContacts : public ContactStore {
    Q_OBJECT
public:
    // The most contacts one server book takes: far beyond an office's customers, small enough
    // for every desk to hold the whole list.
    static constexpr int kCapacity = 1000000;

    explicit ServerContacts(std::shared_ptr<ServerConnection> connection, QObject* parent = nullptr);
    ~ServerContacts() override;

    QString location() const override;
    void readAhead() override;
    LoadResult load() override;
    LoadResult reload() override;
    int capacity() const override { return kCapacity; }
    int room() const override { return kCapacity - static_cast<int>(order_.size()); }
    QString wholeBookChangeRefusal() const override { return {}; }
    QList<ContactId> contacts() const override { return order_; }
    ContactId firstNamed(const QString& name) const override;
    ContactRecord fields(ContactId id) const override;
    QStringList listRow(ContactId id) const override;
    QString listCell(ContactId id, int field) const override;
    qint64 version(ContactId id) const override;
    Added add(const ContactRecord& fields) override;
    StoreResult modify(ContactId id, qint64 shownVersion, const ContactRecord& fields) override;
    Removed remove(const QList<ContactId>& ids) override;
    Imported importBatch(const QList<ContactRecord>& records) override;
    void refresh(ContactId id) override;
    bool holdsFailedWrites() const override { return false; }
    StoreResult saveAtExit() override { return {}; }
    std::optional<Unsaved> unsaved() const override { return std::nullopt; }

    // A contact as held here: each field as the book keeps it, without trailing blanks.
    struct Row {
        ContactRecord fields;
        qint64 version = 0;
    };
    struct Read {
        bool ok = true;
        QString error;
        QList<ContactId> order;
        QHash<ContactId, Row> rows;
    };
    // Every contact of the book, read over this connection.
    static Read readAll(ServerConnection& connection);

    // Another desk added or changed the contact (the row as it now stands) or deleted it. What
    // this desk holds already (its own changes) is left alone; the desk's windows hear of the
    // changes together once the ones that arrived at once are in.
    void otherDeskChanged(ContactId id, qint64 version, const ContactRecord& fields);
    void otherDeskRemoved(ContactId id);
    // Brings the list up to the server's after a time the desk could not hear it; false when
    // the server could not be read (the list stays as it is).
    bool catchUp(ServerConnection& connection);

private:
    // Inserts one contact inside the caller's transaction; 0 when the server refused.
    ContactId insert(const ContactRecord& fields, StoreResult& result);
    LoadResult take(Read read);
    // The rows of these contacts as the server has them, applied as another desk's changes.
    bool fetch(ServerConnection& connection, const QList<ContactId>& ids);
    void announceLater();

    ContactChange pending_; // other desks' changes not yet announced
    bool announcing_ = false;

    std::shared_ptr<ServerConnection> connection_;
    QList<ContactId> order_;
    QHash<ContactId, Row> rows_;
    std::future<Read> early_;
};

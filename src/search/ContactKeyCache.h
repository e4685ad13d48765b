#pragma once

#include "search/SearchKey.h"
#include "store/ContactStore.h"

#include <QHash>
#include <QObject>
#include <functional>

// The search keys of a book's contacts, made at a contact's first search and again only when it
// changed (its version grew), so that a search over thousands of contacts only compares.
class ContactKeyCache : public QObject {
    Q_OBJECT
public:
    // Follows the store's changes: a removed contact's keys go, a book read again drops them all.
    explicit ContactKeyCache(ContactStore* store, QObject* parent = nullptr);

    // Numbers are keyed with the user's own area code; a different one makes every key anew.
    void setOwnAreaCode(const QString& areaCode);
    const QString& ownAreaCode() const { return areaCode_; }

    // The keys of the contact at its current version; `listRow` gives its list row when the keys
    // have to be made.
    const ContactKeys& keys(ContactId id, const std::function<QStringList()>& listRow);

private:
    struct Entry {
        qint64 version = -1;
        ContactKeys keys;
    };

    ContactStore* store_;
    QString areaCode_;
    QHash<ContactId, Entry> entries_;
};

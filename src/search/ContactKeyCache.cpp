/*
 * Keeps each contact's search keys with the version they were made from, and makes them again when
 * the store reports another version. Reloads, removals and a new area code drop entries directly.
 */
#include "search/ContactKeyCache.h"

ContactKeyCache::ContactKeyCache(ContactStore* store, QObject* parent) : QObject(parent), store_(store) {
    connect(store_, &ContactStore::contactsChanged, this, [this](const ContactChange& change) {
        // A book read again may number its contacts anew.
        if (change.reloaded) {
            entries_.clear();
            return;
        }
        for (ContactId id : change.removed)
            entries_.remove(id);
    });
}

void ContactKeyCache::setOwnAreaCode(const QString& areaCode) {
    if (areaCode == areaCode_)
        return;
    areaCode_ = areaCode;
    entries_.clear();
}

const ContactKeys& ContactKeyCache::keys(ContactId id, const std::function<QStringList()>& listRow) {
    const qint64 version = store_->version(id);
    // A new entry starts at version -1. The returned reference points into the hash, so don't hold
    // it across a call for another contact.
    Entry& entry = entries_[id];
    if (entry.version != version) {
        entry.keys = ContactKeys(listRow(), areaCode_);
        entry.version = version;
    }
    return entry.keys;
}

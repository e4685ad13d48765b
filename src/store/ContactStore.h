#pragma once

#include "store/ContactRecord.h"
#include "store/StoreResult.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

// A contact's identity in its book; 0 is no contact. Names are not unique (contacts that share a
// name share a history and reminders), so everything that acts on one contact carries this.
using ContactId = int;

// Which contacts a change touched, and whether this program made it (a shared book also
// reports the other desks' changes).
struct ContactChange {
    QList<ContactId> added;
    QList<ContactId> modified;
    QList<ContactId> removed;
    bool reloaded = false; // the whole book was read again
    bool ours = true;
};

// The contact book in the user's terms: list, show, add, modify, delete, import. The book keeps
// the contacts in the order they were added (the first contact of a name is the one every
// same-name rule means) and every field cut to its width in code page 936 bytes.
class ContactStore : public QObject {
    Q_OBJECT
public:
    struct LoadResult {
        bool ok = true;
        QString error;
        QString notice; // for the user after a load that went well, when there is something to know
        bool missing = false; // a book opened for reading only is not there (error is empty)
    };
    struct Added {
        ContactId id = 0; // 0: nothing was added (error says why)
        StoreResult result;
    };
    struct Removed {
        StoreResult result;
        // Names (trimmed of blanks) that no remaining contact carries any more, in the order
        // their first contact was removed: their history and reminders go with them.
        QStringList namesGone;
        // Every remaining contact's name, trimmed of blanks.
        QSet<QString> remainingNames;
    };
    struct Imported {
        QList<ContactId> ids; // the contacts added, in the batch's order
        StoreResult result;
    };
    // What could not be saved at the end, kept for the next start.
    struct Unsaved {
        QString name;
        QByteArray bytes;
    };

    using QObject::QObject;

    // Names the book in messages: the contact file, or the server.
    virtual QString location() const = 0;
    // Starts reading the book on another thread; load() then takes that read.
    virtual void readAhead() = 0;
    virtual LoadResult load() = 0;
    // The book was replaced as a whole (a backup put back): read again.
    virtual LoadResult reload() = 0;

    // How many contacts one book holds, and how many more this run can add.
    virtual int capacity() const = 0;
    virtual int room() const = 0;
    // Why deletes and imports are refused in this run; empty when they are not.
    virtual QString wholeBookChangeRefusal() const = 0;

    // The contacts in the book's order.
    virtual QList<ContactId> contacts() const = 0;
    // The first contact whose name (trailing blanks removed) is this one; 0 when none is.
    virtual ContactId firstNamed(const QString& name) const = 0;
    // The twelve fields as held (each blank-padded to its width).
    virtual ContactRecord fields(ContactId id) const = 0;
    // The contact as the list shows it: the name without blanks before or after, then fields 1
    // to 11 without trailing blanks.
    virtual QStringList listRow(ContactId id) const = 0;
    // One cell of that row.
    virtual QString listCell(ContactId id, int field) const { return listRow(id).value(field); }
    // Grows by one with every change of the contact.
    virtual qint64 version(ContactId id) const = 0;

    // Every contact's list row, in the book's order.
    virtual QList<QStringList> listRows() const;
    // One field of every contact (as listRow shows it), in the book's order.
    virtual QStringList listColumn(int field) const;

    virtual Added add(const ContactRecord& fields) = 0;
    // Changes every field but the name, which keys the contact's history and reminders. Refused
    // (conflict) when the contact changed since the version shown.
    virtual StoreResult modify(ContactId id, qint64 shownVersion, const ContactRecord& fields) = 0;
    virtual Removed remove(const QList<ContactId>& ids) = 0;
    // Adds the records in order until the book is full.
    virtual Imported importBatch(const QList<ContactRecord>& records) = 0;
    // Asks the keeper of a shared book for the contact as it stands now (another desk may have
    // changed it); what changed arrives as contactsChanged.
    virtual void refresh(ContactId) {}
    // A change that could not be written is still held here and written later (true), or it
    // changed nothing and lives only in what the user typed (false).
    virtual bool holdsFailedWrites() const { return true; }
    // At the end of a run: writes what is still due. On failure, unsaved() holds it.
    virtual StoreResult saveAtExit() = 0;
    virtual std::optional<Unsaved> unsaved() const = 0;

    // The message when a contact changed or went away since it was shown.
    static QString changedSinceShownMessage();

signals:
    void contactsChanged(const ContactChange& change);
};

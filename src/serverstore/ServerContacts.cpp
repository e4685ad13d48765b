/*
 * Keeps the contacts of a shared book in memory, answers reads from there and writes changes to
 * the server first. rows_ holds the fields and version of each contact and order_ the ids in
 * ascending order; the two must be changed together, as lookups by order_ expect the row to exist.
 * This desk's own edits are announced at once, while changes by other desks enter through fetch()
 * or catchUp(), gather in pending_ and are announced together. Versions decide which side is
 * newer, both for refusing an edit of an outdated contact and for ignoring old reports.
 */
#include "serverstore/ServerContacts.h"

#include "core/TextUtil.h"
#include "serverstore/ServerConnection.h"
#include "serverstore/ServerSchema.h"
#include "store/StoredText.h"

#include <QMetaObject>
#include <QSqlQuery>
#include <algorithm>
#include <utility>

namespace {

// The order must be that of the field indexes, because rows are read as column 2 + k and written
// by position. The name comes first, and modify() relies on that by starting at 1.
const QString kColumns = QStringLiteral(
    "name, company, department, job, address, home_page, email, zip_code, phone, cell_phone, fax, home_phone");

// The field as the book keeps it: cut to its width in code page 936 bytes, characters the files
// cannot hold as they hold them, no trailing blanks (the padding is added back when shown).
QString heldField(int field, const QString& text) {
    return TextUtil::TrimTrailing(fitToField(field, BookText(text)));
}

// Applied before each write, so the copy kept in memory is the same text that the server was
// given.
ContactRecord heldFields(const ContactRecord& fields) {
    ContactRecord held;
    for (int k = 0; k < kContactFieldCount; ++k)
        held[k] = heldField(k, fields[k]);
    return held;
}

QString padded(const QString& text, int width) {
    // With a width of 5, "abc" becomes "abc" and two blanks; a longer text is cut to 5.
    QString field = text.left(width);
    field.append(QString(width - field.size(), u' '));
    return field;
}

} // namespace

ServerContacts::ServerContacts(std::shared_ptr<ServerConnection> connection, QObject* parent)
    : ContactStore(parent), connection_(std::move(connection)) {}

ServerContacts::~ServerContacts() {
    // The reading thread must be finished before the object goes away.
    if (early_.valid())
        early_.wait();
}

QString ServerContacts::location() const {
    return connection_->serverName();
}

ServerContacts::Read ServerContacts::readAll(ServerConnection& connection) {
    Read read;
    // The schema is checked first, so a database that does not suit is reported as such and not as
    // a failed SELECT.
    const QString refused = ServerSchema::check(connection);
    if (!refused.isEmpty()) {
        read.ok = false;
        read.error = refused;
        return read;
    }
    ServerConnection::Run run =
        connection.run(QStringLiteral("SELECT id, version, %1 FROM velmora.contacts ORDER BY id").arg(kColumns));
    if (!run.ok) {
        read.ok = false;
        read.error = run.error;
        return read;
    }
    while (run.query.next()) {
        const ContactId id = run.query.value(0).toInt();
        Row row;
        row.version = run.query.value(1).toLongLong();
        for (int k = 0; k < kContactFieldCount; ++k)
            row.fields[k] = run.query.value(2 + k).toString();
        read.order.append(id);
        read.rows.insert(id, std::move(row));
    }
    return read;
}

void ServerContacts::readAhead() {
    // The read takes a connection of its own: a connection serves only the thread that made it.
    early_ = std::async(std::launch::async, [address = connection_->address()] {
        ServerConnection own(address);
        return readAll(own);
    });
}

// A failed read leaves the contacts already held as they were.
ContactStore::LoadResult ServerContacts::take(Read read) {
    if (!read.ok)
        return {false, read.error, {}, false};
    order_ = std::move(read.order);
    rows_ = std::move(read.rows);
    return {};
}

ContactStore::LoadResult ServerContacts::load() {
    // get() waits for a read still under way and empties the future, so the early result serves
    // one load and later loads ask the server.
    return take(early_.valid() ? early_.get() : readAll(*connection_));
}

ContactStore::LoadResult ServerContacts::reload() {
    const LoadResult result = take(readAll(*connection_));
    ContactChange change;
    // Sent after a failed read too; listeners then find the former rows.
    change.reloaded = true;
    emit contactsChanged(change);
    return result;
}

ContactId ServerContacts::firstNamed(const QString& name) const {
    // Follows the book's order, so among contacts of the same name the lowest id wins. 0 stands
    // for no match.
    for (const ContactId id : order_)
        if (rows_.constFind(id)->fields[kName] == name)
            return id;
    return 0;
}

ContactRecord ServerContacts::fields(ContactId id) const {
    const auto row = rows_.constFind(id);
    ContactRecord record;
    // An unknown id gives a record of blanks at full width, so callers get the same shape either
    // way.
    for (int k = 0; k < kContactFieldCount; ++k)
        record[k] = padded(row == rows_.cend() ? QString() : row->fields[k], kContactFields[k].width);
    return record;
}

QString ServerContacts::listCell(ContactId id, int field) const {
    const auto row = rows_.constFind(id);
    if (row == rows_.cend() || field < 0 || field >= kContactFieldCount)
        return {};
    const QString& text = row->fields[field];
    return field == kName ? shownName(text) : text;
}

QStringList ServerContacts::listRow(ContactId id) const {
    QStringList cells;
    cells.reserve(kContactFieldCount);
    for (int k = 0; k < kContactFieldCount; ++k)
        cells.append(listCell(id, k));
    return cells;
}

qint64 ServerContacts::version(ContactId id) const {
    // Asked for every contact at every search: the row is looked at, never copied.
    const auto row = rows_.constFind(id);
    // 0 means that the contact is not held.
    return row == rows_.cend() ? 0 : row->version;
}

// Expects fields already in held form, since they go into rows_ unchanged. It announces nothing
// and may run inside a transaction: add() and importBatch() send the signal, and importBatch()
// takes the rows out again if the transaction fails. Returns 0 on failure, with the reason in
// result.
ContactId ServerContacts::insert(const ContactRecord& fields, StoreResult& result) {
    QVariantList values;
    for (const QString& field : fields)
        values.append(field);
    ServerConnection::Run run = connection_->run(
        QStringLiteral("INSERT INTO velmora.contacts (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "RETURNING id, version")
            .arg(kColumns),
        values);
    // RETURNING makes the INSERT yield a row, which brings the key and version that the server
    // assigned.
    if (!run.ok || !run.query.next()) {
        result = StoreResult::failed(run.error);
        return 0;
    }
    const ContactId id = run.query.value(0).toInt();
    rows_.insert(id, {fields, run.query.value(1).toLongLong()});
    order_.append(id);
    return id;
}

ContactStore::Added ServerContacts::add(const ContactRecord& fields) {
    Added added;
    if (room() <= 0) {
        added.result = StoreResult::failed(QStringLiteral("%1 已有 %2 条客户资料，无法再增加联系人。")
                                               .arg(location())
                                               .arg(kCapacity));
        return added;
    }
    added.id = insert(heldFields(fields), added.result);
    if (added.id != 0) {
        ContactChange change;
        change.added = {added.id};
        emit contactsChanged(change);
    }
    return added;
}

// Checks the version twice: here against the row in memory, then in the UPDATE against the server.
// If the form was opened at version 3 and another desk has since saved version 4, the WHERE clause
// finds no row and the other desk's text stays.
StoreResult ServerContacts::modify(ContactId id, qint64 shownVersion, const ContactRecord& fields) {
    const auto row = rows_.find(id);
    if (row == rows_.end() || row->version != shownVersion)
        return {false, changedSinceShownMessage(), true};
    ContactRecord held = heldFields(fields);
    // The name is not changed by an edit: the UPDATE leaves it out, so the copy in memory must
    // keep the old one.
    held[kName] = row->fields[kName];
    QVariantList values;
    for (int k = 1; k < kContactFieldCount; ++k)
        values.append(held[k]);
    values << id << shownVersion;
    ServerConnection::Run run = connection_->run(
        QStringLiteral("UPDATE velmora.contacts SET company = ?, department = ?, job = ?, address = ?, "
                       "home_page = ?, email = ?, zip_code = ?, phone = ?, cell_phone = ?, fax = ?, "
                       "home_phone = ?, version = version + 1 WHERE id = ? AND version = ? RETURNING version"),
        values);
    if (!run.ok)
        return StoreResult::failed(run.error);
    // The statement ran but matched nothing: the contact has another version or is gone.
    if (!run.query.next())
        return {false, changedSinceShownMessage(), true};
    // Memory follows only once the server has accepted the edit, with the version that it
    // returned.
    row->fields = held;
    row->version = run.query.value(0).toLongLong();
    ContactChange change;
    change.modified = {id};
    emit contactsChanged(change);
    return {};
}

// Deletes all the given contacts in one transaction and touches memory only after the commit, so a
// failure needs no repair here. Afterwards it works out which names have vanished from the book.
ContactStore::Removed ServerContacts::remove(const QList<ContactId>& ids) {
    Removed removed;
    QStringList names;
    QList<ContactId> gone;
    if (!connection_->begin()) {
        // begin() gives no reason; open() is asked for one and returns nothing when the connection
        // itself is fine.
        const QString why = connection_->open();
        removed.result = StoreResult::failed(why.isEmpty() ? QStringLiteral("无法在%1上删除联系人。").arg(location()) : why);
        return removed;
    }
    for (const ContactId id : ids) {
        // Ids that are not held or are listed twice are passed over. One that another desk has
        // just deleted still counts as gone, since a DELETE without a match succeeds.
        if (!rows_.contains(id) || gone.contains(id))
            continue;
        const ServerConnection::Run run = connection_->run(QStringLiteral("DELETE FROM velmora.contacts WHERE id = ?"), {id});
        if (!run.ok) {
            connection_->rollback();
            removed.result = StoreResult::failed(run.error);
            return removed;
        }
        gone.append(id);
    }
    if (!connection_->commit()) {
        connection_->rollback();
        removed.result = StoreResult::failed(QStringLiteral("无法在%1上删除联系人。").arg(location()));
        return removed;
    }
    ContactChange change;
    const QSet<ContactId> goneSet(gone.cbegin(), gone.cend());
    for (const ContactId id : gone) {
        // The name has to be read before the row is removed.
        const QString name = TextUtil::TrimBlanks(rows_.constFind(id)->fields[kName]);
        if (!names.contains(name))
            names.append(name);
        rows_.remove(id);
        change.removed.append(id);
    }
    order_.removeIf([&goneSet](ContactId id) { return goneSet.contains(id); });
    for (const ContactId id : std::as_const(order_))
        removed.remainingNames.insert(TextUtil::TrimBlanks(rows_.constFind(id)->fields[kName]));
    // Of two contacts with the same name, deleting one leaves the name in remainingNames, so it is
    // not reported as gone.
    for (const QString& name : std::as_const(names))
        if (!removed.remainingNames.contains(name))
            removed.namesGone.append(name);
    emit contactsChanged(change);
    return removed;
}

ContactStore::Imported ServerContacts::importBatch(const QList<ContactRecord>& records) {
    Imported imported;
    // All or nothing: an import cut off by a lost server leaves no half of it behind.
    if (!connection_->begin()) {
        const QString why = connection_->open();
        imported.result = StoreResult::failed(why.isEmpty() ? QStringLiteral("无法在%1上导入联系人。").arg(location()) : why);
        return imported;
    }
    // insert() changes rows_ and order_ before the commit, so the former order is kept for undoing
    // it.
    const QList<ContactId> before = order_;
    for (const ContactRecord& record : records) {
        // A full book ends the import without an error, and the records that went in are still
        // committed.
        if (room() <= 0)
            break;
        const ContactId id = insert(heldFields(record), imported.result);
        if (id == 0)
            break;
        imported.ids.append(id);
    }
    if (!imported.result.ok || !connection_->commit()) {
        connection_->rollback();
        for (const ContactId id : std::as_const(imported.ids))
            rows_.remove(id);
        order_ = before;
        imported.ids.clear();
        // An insert that failed has left its own message; a failed commit has none yet.
        if (imported.result.ok)
            imported.result = StoreResult::failed(QStringLiteral("无法在%1上导入联系人。").arg(location()));
        return imported;
    }
    ContactChange change;
    change.added = imported.ids;
    emit contactsChanged(change);
    return imported;
}

void ServerContacts::otherDeskChanged(ContactId id, qint64 version, const ContactRecord& fields) {
    const auto row = rows_.find(id);
    if (row != rows_.end()) {
        // Reports may come late or twice. One no newer than the held row is dropped, so it cannot
        // put old text back.
        if (version <= row->version)
            return;
        row->fields = fields;
        row->version = version;
        // A contact still waiting to be announced as added stays there alone, as listeners read
        // its current fields anyway.
        if (!pending_.added.contains(id) && !pending_.modified.contains(id))
            pending_.modified.append(id);
    } else {
        rows_.insert(id, {fields, version});
        // The key is the book's order; another desk's contact may have got its key before one
        // this desk added meanwhile.
        order_.insert(std::lower_bound(order_.begin(), order_.end(), id), id);
        pending_.added.append(id);
    }
    announceLater();
}

void ServerContacts::otherDeskRemoved(ContactId id) {
    if (rows_.remove(id) == 0)
        return;
    // The binary search relies on ascending ids; if it misses, the whole list is searched so that
    // no id stays without a row.
    const auto place = std::lower_bound(order_.begin(), order_.end(), id);
    if (place != order_.end() && *place == id)
        order_.erase(place);
    else
        order_.removeOne(id);
    pending_.modified.removeOne(id);
    // One this desk never showed goes unannounced.
    if (!pending_.added.removeOne(id))
        pending_.removed.append(id);
    announceLater();
}

// Gathers changes into one signal: the first schedules it, and those that follow before the event
// loop runs join it.
void ServerContacts::announceLater() {
    if (announcing_)
        return;
    announcing_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag and pending_ are cleared before the signal goes out, so a change made by a
            // listener schedules a new announcement and is not lost.
            announcing_ = false;
            ContactChange change = std::exchange(pending_, {});
            change.ours = false;
            // A contact added and removed within the same wait leaves nothing to tell.
            if (!change.added.isEmpty() || !change.modified.isEmpty() || !change.removed.isEmpty())
                emit contactsChanged(change);
        },
        Qt::QueuedConnection);
}

// Reads the given contacts again and treats those that the server no longer returns as removed. A
// failed query changes nothing, so an unreachable server is not mistaken for deleted contacts.
bool ServerContacts::fetch(ServerConnection& connection, const QList<ContactId>& ids) {
    if (ids.isEmpty())
        return true;
    QStringList keys;
    keys.reserve(ids.size());
    for (const ContactId id : ids)
        keys.append(QString::number(id));
    // The ids travel as one array value, so the number of placeholders stays fixed: 3 and 7 are
    // bound as {3,7}.
    ServerConnection::Run run = connection.run(
        QStringLiteral("SELECT id, version, %1 FROM velmora.contacts WHERE id = ANY (?::integer[])").arg(kColumns),
        {u'{' + keys.join(u',') + u'}'});
    if (!run.ok)
        return false;
    QSet<ContactId> seen;
    while (run.query.next()) {
        ContactRecord fields;
        for (int k = 0; k < kContactFieldCount; ++k)
            fields[k] = run.query.value(2 + k).toString();
        const ContactId id = run.query.value(0).toInt();
        seen.insert(id);
        otherDeskChanged(id, run.query.value(1).toLongLong(), fields);
    }
    for (const ContactId id : ids)
        if (!seen.contains(id))
            otherDeskRemoved(id);
    return true;
}

void ServerContacts::refresh(ContactId id) {
    if (id > 0)
        fetch(*connection_, {id});
}

// Compares ids and versions first and reads full rows only where needed. With 1, 2 and 3 held at
// version 1 and the server listing 1 at version 2, 3 at version 1 and a new 4, it drops 2 and
// fetches 1 and 4.
bool ServerContacts::catchUp(ServerConnection& connection) {
    ServerConnection::Run run =
        connection.run(QStringLiteral("SELECT id, version FROM velmora.contacts ORDER BY id"));
    if (!run.ok)
        return false;
    QList<ContactId> stale;
    QSet<ContactId> onServer;
    while (run.query.next()) {
        const ContactId id = run.query.value(0).toInt();
        onServer.insert(id);
        const auto row = rows_.constFind(id);
        if (row == rows_.cend() || row->version < run.query.value(1).toLongLong())
            stale.append(id);
    }
    // Walks a copy, because otherDeskRemoved() takes ids out of order_ during the loop.
    for (const ContactId id : QList<ContactId>(order_))
        if (!onServer.contains(id))
            otherDeskRemoved(id);
    // A contact deleted between the two queries is missing from the second and is removed there.
    return fetch(connection, stale);
}

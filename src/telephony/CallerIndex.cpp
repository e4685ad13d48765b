/*
 * Finds the contact for a number through hash tables from a cell's text to the lowest list
 * position holding it. A store change either appends rows or marks the index stale, and find
 * rebuilds a stale index before looking, so many edits between two calls cost one rebuild. The
 * exact tables are tried before the comparable ones.
 */
#include "telephony/CallerIndex.h"

#include "core/TextUtil.h"

namespace {

void insertFirst(QHash<QString, qsizetype>& keys, const QString& key, qsizetype row) {
    // The lowest row wins whatever the insertion order: if rows 3 and 7 share a number, 3 stays.
    // Blank cells are left out.
    if (!key.isEmpty())
        keys.insert(key, std::min(row, keys.value(key, row)));
}

} // namespace

CallerIndex::CallerIndex(const ContactStore& store, QObject* parent) : QObject(parent), store_(store) {
    connect(&store_, &ContactStore::contactsChanged, this, &CallerIndex::changed);
}

void CallerIndex::changed(const ContactChange& change) {
    // Contacts added after every other one extend the index; anything else may change which
    // contact comes first for a number.
    if (stale_ || !change.modified.isEmpty() || !change.removed.isEmpty() || change.reloaded) {
        stale_ = true;
        return;
    }
    const qsizetype from = ids_.size();
    ids_ = store_.contacts();
    // With 5 contacts indexed and 2 added, positions 5 onward must be exactly those 2 in the same
    // order; otherwise the new ones did not simply go to the end and the stored positions cannot
    // be relied on.
    if (ids_.mid(from) != change.added) {
        stale_ = true;
        return;
    }
    addRows(from);
}

void CallerIndex::rebuild() {
    ids_ = store_.contacts();
    exact_ = {};
    comparable_ = {};
    addRows(0);
    stale_ = false;
}

void CallerIndex::addRows(qsizetype from) {
    for (qsizetype row = from; row < ids_.size(); ++row) {
        const ContactId id = ids_[row];
        const QString mobile = store_.listCell(id, kCellPhone);
        insertFirst(exact_.mobile, TextUtil::TrimBlanks(mobile), row);
        insertFirst(comparable_.mobile, ComparableNumber(mobile, areaCode_), row);
        for (const int column : {kPhone, kFax, kHomePhone}) {
            const QString cell = store_.listCell(id, column);
            insertFirst(exact_.landline, TextUtil::TrimBlanks(cell), row);
            insertFirst(comparable_.landline, ComparableNumber(cell, areaCode_), row);
        }
    }
}

CallerIndex::Found CallerIndex::find(const QString& number, const QString& ownAreaCode) {
    // The comparable keys were built with the earlier area code, so another code makes them
    // useless.
    if (ownAreaCode != areaCode_) {
        areaCode_ = ownAreaCode;
        stale_ = true;
    }
    if (stale_)
        rebuild();
    Found found;
    found.numberClass = ClassifyNumber(number);
    // Without caller ID there is nobody to find: an empty cell must not pass for the caller.
    if (number.isEmpty() || number == u"UNKNOWN")
        return found;
    const auto first = [this](const Keys& keys, NumberClass numberClass, const QString& key) -> ContactId {
        const QHash<QString, qsizetype>& column = numberClass == NumberClass::Mobile ? keys.mobile : keys.landline;
        const auto row = column.constFind(key);
        return row == column.cend() ? 0 : ids_[*row];
    };
    found.id = first(exact_, found.numberClass, number);
    if (found.id)
        return found;
    const QString wanted = CallerComparable(number, ownAreaCode);
    // The columns are chosen by the class of the comparable form, while found.numberClass keeps
    // the class of the number as received.
    if (!wanted.isEmpty())
        found.id = first(comparable_, ClassifyNumber(wanted), wanted);
    return found;
}

/*
 * Builds whole-book views from contacts() and listRow(), so that a store need supply just those
 * two.
 */
#include "store/ContactStore.h"

QList<QStringList> ContactStore::listRows() const {
    const QList<ContactId> ids = contacts();
    QList<QStringList> rows;
    rows.reserve(ids.size());
    for (const ContactId id : ids)
        rows.append(listRow(id));
    return rows;
}

QStringList ContactStore::listColumn(int field) const {
    const QList<ContactId> ids = contacts();
    QStringList column;
    column.reserve(ids.size());
    // value() gives an empty string for a field outside the row, keeping one cell per contact.
    for (const ContactId id : ids)
        column.append(listRow(id).value(field));
    return column;
}

QString ContactStore::changedSinceShownMessage() {
    return QStringLiteral("该联系人在显示之后已被删除或修改，本次修改没有保存。");
}

/*
 * Holds contact rows in memory as padded text fields and turns them back into fixed-size records.
 * Rows count from 1, so 0 can mean not found, and row n sits at index n - 1. Reading a field
 * outside the range gives blanks and setField ignores such a row, but recordBytes needs a row from
 * 1 to count().
 */
#include "contacts/ContactTable.h"

#include "common/Cp936.h"
#include "common/TextUtil.h"

QString ContactTable::padField(const QString& text, int width) {
    // Cutting first keeps the pad length from going negative: with width 4, abcdef becomes abcd
    // and ab gains two blanks.
    QString padded = text.left(width);
    padded.append(QString(width - padded.size(), u' '));
    return padded;
}

QString ContactTable::field(int row, int k) const {
    if (row < 1 || row > count())
        return padField(QString(), kContactFields[k].width);
    return rows_[row - 1].fields[k];
}

ContactRecord ContactTable::record(int row) const {
    ContactRecord r;
    for (int k = 0; k < kContactFieldCount; ++k)
        r[k] = field(row, k);
    return r;
}

QString ContactTable::name(int row) const { return TextUtil::TrimTrailing(field(row, kName)); }

bool ContactTable::isDeleted(int row) const { return name(row) == kDeletedMark; }

int ContactTable::recordNumber(int row) const {
    if (row < 1 || row > count())
        return 0;
    return rows_[row - 1].recordNumber;
}

int ContactTable::FindContactRow(const QString& name) const {
    // Only the stored name is trimmed, so the argument must come without trailing blanks. The
    // first of equal names wins.
    for (int n = 1; n <= count(); ++n)
        if (TextUtil::TrimTrailing(rows_[n - 1].fields[kName]) == name)
            return n;
    return 0;
}

bool ContactTable::AppendContactRow(const ContactRecord& fields, int recordNumber, const QByteArray& raw) {
    if (isFull())
        return false;
    Row row;
    for (int k = 0; k < kContactFieldCount; ++k)
        row.fields[k] = padField(fields[k], kContactFields[k].width);
    row.recordNumber = recordNumber;
    row.raw = raw;
    rows_.append(std::move(row));
    return true;
}

void ContactTable::setField(int row, int k, const QString& text) {
    if (row >= 1 && row <= count())
        rows_[row - 1].fields[k] = padField(text, kContactFields[k].width);
}

// The row stays in place, so the numbers of later rows do not shift.
void ContactTable::MarkContactDeleted(int row) { setField(row, kName, kDeletedMark); }

QByteArray ContactTable::recordBytes(int row) const {
    QByteArray out;
    out.reserve(kContactRecordSize);
    const Row& r = rows_[row - 1];
    for (int k = 0; k < kContactFieldCount; ++k) {
        const ContactFieldInfo& info = kContactFields[k];
        if (r.raw.size() == kContactRecordSize) {
            const QByteArray rawField = r.raw.mid(info.offset, info.width);
            // setField leaves raw alone, so comparing its decoded text with the field shows
            // whether the field changed. An unchanged field goes out byte for byte, which keeps
            // bytes that decoding and encoding again might alter.
            if (padField(TextUtil::TrimTrailing(Cp936::decode(rawField)), info.width) == r.fields[k]) {
                out.append(rawField);
                continue;
            }
        }
        out.append(Cp936::fixedField(r.fields[k], info.width));
    }
    return out;
}

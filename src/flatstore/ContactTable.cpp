/*
 * Holds contacts as rows of width-limited text fields and decodes a file record only when one of
 * its fields is first needed. A loaded row keeps the file's bytes and its offset in them; fieldsOf
 * decodes and caches from there, and recordBytes returns to those bytes to write unchanged fields
 * back exactly. Callers count rows from 1. Deleting only marks a row, so the numbers of the others
 * do not shift.
 */
#include "flatstore/ContactTable.h"

#include "core/Cp936.h"
#include "core/TextUtil.h"

QString ContactTable::padField(const QString& text, int width) {
    QString padded = text.left(width);
    padded.append(QString(width - padded.size(), u' '));
    return padded;
}

QString ContactTable::stored(const QString& text, int width) {
    // Cuts to the width first and trims afterwards: "ab  cd" at width 4 becomes "ab  " and then
    // "ab".
    qsizetype end = std::min<qsizetype>(text.size(), width);
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

QByteArray ContactTable::sourceRecord(const Row& row) {
    // mid() returns fewer bytes when the file ends inside the record; the zeros bring it back to
    // full length, so every field offset is valid.
    QByteArray record = row.source.mid(row.sourceOffset, kContactRecordSize);
    record.append(kContactRecordSize - record.size(), '\0');
    return record;
}

// The row must lie between 1 and count(); nothing is checked here. The first call for a loaded row
// fills its cache although the method is const, so even a read can change the row.
const ContactRecord& ContactTable::fieldsOf(int row) const {
    const Row& r = rows_[row - 1];
    if (!r.decoded) {
        const QByteArray record = sourceRecord(r);
        const char* raw = record.constData();
        for (int k = 0; k < kContactFieldCount; ++k) {
            const ContactFieldInfo& info = kContactFields[k];
            // Trailing blanks and NULs are dropped before decoding: most of a record is padding.
            qsizetype len = info.width;
            // Neither byte can be the second half of a double-byte character in code page 936,
            // where those start at 0x40, so trimming cannot split one.
            while (len > 0 && (raw[info.offset + len - 1] == ' ' || raw[info.offset + len - 1] == '\0'))
                --len;
            r.fields[k] = stored(Cp936::decode(raw + info.offset, len), info.width);
        }
        r.decoded = true;
    }
    return r.fields;
}

// Gives the field at full width, blanks included, and all blanks for a row out of range; text()
// gives it without the padding.
QString ContactTable::field(int row, int k) const {
    if (row < 1 || row > count())
        return padField(QString(), kContactFields[k].width);
    return padField(fieldsOf(row)[k], kContactFields[k].width);
}

QString ContactTable::text(int row, int k) const {
    return row >= 1 && row <= count() ? fieldsOf(row)[k] : QString();
}

ContactRecord ContactTable::record(int row) const {
    ContactRecord r;
    for (int k = 0; k < kContactFieldCount; ++k)
        r[k] = field(row, k);
    return r;
}

QString ContactTable::name(int row) const {
    return row >= 1 && row <= count() ? TextUtil::TrimTrailing(fieldsOf(row)[kName]) : QString();
}

bool ContactTable::isDeleted(int row) const {
    return name(row) == kDeletedMark;
}

QList<int> ContactTable::listedRows() const {
    QList<int> rows;
    rows.reserve(count());
    for (int n = 1; n <= count(); ++n)
        if (!rows_[n - 1].unlisted)
            rows.append(n);
    return rows;
}

int ContactTable::recordNumber(int row) const {
    if (row < 1 || row > count())
        return 0;
    return rows_[row - 1].recordNumber;
}

void ContactTable::setRecordNumber(int row, int recordNumber) {
    if (row >= 1 && row <= count())
        rows_[row - 1].recordNumber = recordNumber;
}

// Returns the first match in table order, or 0. Only the stored name is trimmed, so a name passed
// with trailing blanks finds nothing. A deleted row carries the mark instead of its old name and
// no longer matches that.
int ContactTable::FindContactRow(const QString& name) const {
    for (int n = 1; n <= count(); ++n)
        if (TextUtil::TrimTrailing(fieldsOf(n)[kName]) == name)
            return n;
    return 0;
}

bool ContactTable::AppendContactRow(const ContactRecord& fields, int recordNumber, const QByteArray& source,
                                    qsizetype sourceOffset) {
    if (isFull())
        return false;
    Row row;
    for (int k = 0; k < kContactFieldCount; ++k)
        row.fields[k] = stored(fields[k], kContactFields[k].width);
    row.recordNumber = recordNumber;
    row.source = source;
    row.sourceOffset = sourceOffset;
    rows_.append(std::move(row));
    return true;
}

bool ContactTable::AppendLoadedRow(int recordNumber, const QByteArray& source, qsizetype sourceOffset) {
    if (isFull())
        return false;
    Row row;
    // Leaves the fields empty until fieldsOf needs them. The rows share one QByteArray, so keeping
    // the source does not copy the file for each row.
    row.decoded = false;
    row.recordNumber = recordNumber;
    row.source = source;
    row.sourceOffset = sourceOffset;
    rows_.append(std::move(row));
    return true;
}

void ContactTable::setField(int row, int k, const QString& text) {
    if (row < 1 || row > count())
        return;
    // Without this, a later first read would decode the old record over the new text, and
    // recordBytes would return the old bytes.
    fieldsOf(row); // the other fields are decoded before this one changes
    rows_[row - 1].fields[k] = stored(text, kContactFields[k].width);
}

void ContactTable::MarkContactDeleted(int row) {
    if (row < 1 || row > count())
        return;
    // The mark in the name keeps the row out of a rewritten file, while unlisted takes it out of
    // listedRows; both are needed.
    setField(row, kName, kDeletedMark);
    rows_[row - 1].unlisted = true;
}

QByteArray ContactTable::recordBytes(int row) const {
    QByteArray out;
    out.reserve(kContactRecordSize);
    const Row& r = rows_[row - 1];
    if (!r.decoded)
        return sourceRecord(r); // never read since it was loaded, so unchanged
    for (int k = 0; k < kContactFieldCount; ++k) {
        const ContactFieldInfo& info = kContactFields[k];
        if (!r.source.isEmpty()) {
            QByteArray rawField = r.source.mid(r.sourceOffset + info.offset, info.width);
            rawField.append(info.width - rawField.size(), '\0'); // a damaged last record reads as zero-padded
            // The raw bytes are decoded again and compared with the current text. If they agree,
            // the bytes are copied as they are, which preserves the original padding and anything
            // that would not survive decoding and encoding. After a change to one field, the
            // others therefore keep their bytes.
            if (stored(TextUtil::TrimTrailing(Cp936::decode(rawField)), info.width) == r.fields[k]) {
                out.append(rawField);
                continue;
            }
        }
        // Reached for a changed field and for a row that never came from a file.
        out.append(Cp936::fixedField(r.fields[k], info.width));
    }
    return out;
}

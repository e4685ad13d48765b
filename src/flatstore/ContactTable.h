#pragma once

#include "store/ContactRecord.h"

#include <QByteArray>
#include <QList>

// The in-memory contact table: up to 5000 rows numbered from 1. Rows are never moved or
// removed while the program runs; a deleted contact keeps its slot with the deleted mark.
// Each row remembers the file record it belongs to, so that a single-record write can never
// land on another contact's record.
class ContactTable {
public:
    static constexpr int kCapacity = 5000;
    static inline const QString kDeletedMark = QStringLiteral("#");

    int count() const { return static_cast<int>(rows_.size()); }
    bool isFull() const { return count() >= kCapacity; }

    // Field k of row n as held: cut and padded with blanks to the field's width in characters.
    // Rows above the count read as empty fields.
    QString field(int row, int k) const;
    ContactRecord record(int row) const;
    // Field k of row n without the padding (a text and the same text padded are the same field).
    QString text(int row, int k) const;
    // The row's name with trailing blanks and NULs removed.
    QString name(int row) const;
    bool isDeleted(int row) const;
    // The rows the contact list shows, in its order: every row but those deleted while the
    // program runs. A row read from the file with the deleted mark as its name is shown like any
    // other, until it is deleted itself.
    QList<int> listedRows() const;
    // Whether row n is one of them (a row of the table not deleted while the program runs).
    bool isListed(int row) const { return row >= 1 && row <= count() && !rows_[row - 1].unlisted; }
    // The 1-based number of the file record that holds row n; 0 for a deleted row once the file
    // was rewritten without it.
    int recordNumber(int row) const;
    void setRecordNumber(int row, int recordNumber);

    // First row whose name (TrimTrailing) equals name exactly; 0 when there is none.
    int FindContactRow(const QString& name) const;
    // Appends a row stored in the given record; false when the table is full. `source` holds the
    // record as read from the file, at `sourceOffset`, when the row was loaded.
    bool AppendContactRow(const ContactRecord& fields, int recordNumber,
                          const QByteArray& source = QByteArray(), qsizetype sourceOffset = 0);
    // Appends the row that the file `source` holds at `sourceOffset`, decoded only when one of its
    // fields is first asked for: a start with thousands of contacts decodes only what is shown.
    bool AppendLoadedRow(int recordNumber, const QByteArray& source, qsizetype sourceOffset);
    void reserve(int rows) { rows_.reserve(rows); }
    void setField(int row, int k, const QString& text);
    // Marks the row deleted: its name becomes the deleted mark and the list no longer shows it.
    void MarkContactDeleted(int row);

    // The 250 bytes that represent row n in the file. A field that is unchanged since it was read
    // is written back byte for byte, even when it held bytes that are not valid code page 936.
    QByteArray recordBytes(int row) const;

    void clear() { rows_.clear(); }

    // Text cut to width characters and padded with blanks.
    static QString padField(const QString& text, int width);

private:
    // Fields are kept cut to their width without the padding, which field() adds back; a text
    // padded with blanks cannot be told from the same text unpadded.
    struct Row {
        mutable ContactRecord fields;
        mutable bool decoded = true; // false until a loaded row's fields are first read
        int recordNumber = 0;
        bool unlisted = false; // deleted while the program runs
        QByteArray source;     // the file as read (shared by all loaded rows); empty for rows added since
        qsizetype sourceOffset = 0;
    };
    static QString stored(const QString& text, int width);
    // The row's fields, decoded from its record first when it was loaded and not yet read.
    const ContactRecord& fieldsOf(int row) const;
    // The record's bytes from the file as read, zero-padded where a damaged last record ends.
    static QByteArray sourceRecord(const Row& row);
    QList<Row> rows_;
};

#pragma once

#include "core/FileResult.h"
#include "store/ContactStore.h"

#include "flatstore/ContactTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <future>

// The contact file (fixed 250-byte records, no header) and the table loaded from it: the contact
// book of a data folder. A contact's identity is its table row, which holds for a run (the file
// has no key); a contact's version counts its changes in this run.
class ContactBook : public ContactStore {
    Q_OBJECT
public:
    struct LoadResult {
        bool ok = false;
        QString error;          // user-facing text naming the file when !ok
        int skippedRecords = 0; // records whose name field was all zero bytes
        int droppedRecords = 0; // records beyond the table's capacity (not loaded)
    };

    using WriteResult = FileResult;

    // A read-only book's load never creates the file; nothing else is asked of it.
    explicit ContactBook(QString path, QObject* parent = nullptr, bool readOnly = false);

    // The contact book.
    QString location() const override { return path_; }
    void readAhead() override;
    ContactStore::LoadResult load() override;
    ContactStore::LoadResult reload() override;
    int capacity() const override { return ContactTable::kCapacity; }
    int room() const override { return ContactTable::kCapacity - table_.count(); }
    QString wholeBookChangeRefusal() const override { return overCapacity() ? readOnlyMessage() : QString(); }
    QList<ContactId> contacts() const override { return table_.listedRows(); }
    ContactId firstNamed(const QString& name) const override { return table_.FindContactRow(name); }
    ContactRecord fields(ContactId id) const override { return table_.record(id); }
    qint64 version(ContactId id) const override { return versions_.value(id); }
    Added add(const ContactRecord& fields) override;
    StoreResult modify(ContactId id, qint64 shownVersion, const ContactRecord& fields) override;
    Removed remove(const QList<ContactId>& ids) override;
    Imported importBatch(const QList<ContactRecord>& records) override;
    StoreResult saveAtExit() override;
    std::optional<Unsaved> unsaved() const override;

    // The message when the table has no room for another contact.
    static QString tableFullMessage();

    const QString& path() const { return path_; }
    ContactTable& table() { return table_; }
    const ContactTable& table() const { return table_; }

    // Records beyond the table's capacity were left in the file unloaded: the file is never
    // rewritten in such a run, so deletions and imports, which only the rewrite would carry,
    // are refused with readOnlyMessage().
    bool overCapacity() const { return dropped_ > 0; }
    QString readOnlyMessage() const;

    bool modified() const { return modified_; }
    void setModified() { modified_ = true; }
    // The file was replaced as a whole from outside (a backup put back): nothing is due.
    void clearModified() { modified_ = false; }

    // The file as one read found it and the table made from it, changing nothing: safe on any
    // thread. The program takes it on another thread while the password window waits.
    struct FileRead {
        bool exists = false;
        bool ok = true; // false: the file is there but could not be read
        ContactTable table;
        int records = 0; // whole or partial 250-byte records in the file
        int skipped = 0;
        int dropped = 0;
    };
    static FileRead readFile(const QString& path);

    // Reads the file into the table (a missing file is created empty).
    LoadResult LoadContacts();
    // The same from a read of this book's file taken earlier, while nothing could change it.
    LoadResult LoadContacts(FileRead read);

    // Whether the exit rewrite is due. Never when records were left unloaded beyond the table's
    // capacity: they live in the file only. Otherwise when the table changed as a whole
    // (deletions, imports), even if the list is now empty, so that deleted contacts stay
    // deleted; when a single-record write failed, so that the change still reaches the file;
    // and, to compact the file, when a record was skipped at load and the list is not empty.
    bool saveDue(int listRowCount) const;
    // Rewrites the whole file from the table when saveDue(); the old file is replaced atomically.
    WriteResult SaveContacts(int listRowCount);
    // Rewrites the whole file from the table at once, as at exit (deleted rows left out, the
    // others in table order without gaps), and moves each row onto its new record. The old file
    // is replaced atomically; on failure it stays as it was and the table keeps the change.
    // Never rewrites when records were left unloaded beyond the table's capacity.
    WriteResult RewriteContacts();
    // What RewriteContacts writes: the live rows' records in table order.
    QByteArray fileBytes() const;

    // Writes row n into its own record at once. A failure leaves the row in the table and makes
    // the exit rewrite due, so the change is not lost.
    WriteResult WriteRow(int row);
    // Appends a row stored in a new record after every record in use; false when full.
    bool AppendContactRow(const ContactRecord& fields);

    // Writes 250 bytes at the given 1-based record number (extending the file when it is one
    // past the end).
    static WriteResult WriteContactRecord(const QString& path, int recordNumber, const QByteArray& record);

    // The list row shown for table row n: the name (TrimTrailing, then leading blanks removed),
    // then fields 1 to 11 with TrimTrailing.
    QStringList listRow(int row) const override;
    // One cell of listRow().
    QString listCell(int row, int field) const override;
    // The whole contact list as the main window shows it: listRow() of every listed row.
    QList<QStringList> listRows() const override;
    // One column of that list (a field of kContactFields), row by row.
    QStringList listColumn(int field) const override;
    // The table rows the contact list shows, in its order (ContactTable::listedRows).
    QList<int> listedRows() const { return table_.listedRows(); }

private:

    QString path_;
    ContactTable table_;
    bool modified_ = false;
    int skipped_ = 0;
    int dropped_ = 0;
    int nextRecord_ = 1;
    bool writeFailed_ = false;
    bool exitSaveFailed_ = false;
    bool readOnly_ = false;
    QHash<ContactId, qint64> versions_;
    std::future<FileRead> early_;
};

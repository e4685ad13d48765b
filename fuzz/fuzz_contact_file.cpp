// The contact file: any bytes load; the rewrite loads back to the same rows, each record byte
// for byte as it was read, and only the rows marked deleted are left out.
#include "FuzzSupport.h"

#include "flatstore/ContactBook.h"

#include <QList>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString path = FuzzSupport::scratchFolder() + QStringLiteral("/Person.txt");
    FuzzSupport::writeFile(path, input);

    ContactBook book(path);
    const ContactBook::LoadResult loaded = book.LoadContacts();
    FUZZ_CHECK(loaded.ok);
    const ContactTable& table = book.table();
    const qsizetype records = (input.size() + kContactRecordSize - 1) / kContactRecordSize;
    FUZZ_CHECK(table.count() + loaded.skippedRecords + loaded.droppedRecords == records);

    QList<QStringList> rows;
    QList<QByteArray> recordBytes;
    for (int n = 1; n <= table.count(); ++n) {
        const QByteArray bytes = table.recordBytes(n);
        FUZZ_CHECK(bytes.size() == kContactRecordSize);
        // An unchanged row is written back exactly as read (a short last record padded with NULs).
        QByteArray asRead = input.mid(static_cast<qsizetype>(table.recordNumber(n) - 1) * kContactRecordSize,
                                      kContactRecordSize);
        asRead.append(QByteArray(kContactRecordSize - asRead.size(), '\0'));
        FUZZ_CHECK(bytes == asRead);
        FUZZ_CHECK(book.listRow(n).size() == kContactFieldCount);
        if (table.name(n) == ContactTable::kDeletedMark)
            continue;
        rows.append(book.listRow(n));
        recordBytes.append(bytes);
    }

    book.setModified();
    FUZZ_CHECK(book.SaveContacts(table.count()).ok);
    FUZZ_CHECK(FuzzSupport::readFile(path).size() == rows.size() * kContactRecordSize);

    ContactBook reloaded(path);
    const ContactBook::LoadResult again = reloaded.LoadContacts();
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.skippedRecords == 0);
    FUZZ_CHECK(reloaded.table().count() == rows.size());
    for (int n = 1; n <= reloaded.table().count(); ++n) {
        FUZZ_CHECK(reloaded.listRow(n) == rows.at(n - 1));
        FUZZ_CHECK(reloaded.table().recordBytes(n) == recordBytes.at(n - 1));
    }
    return 0;
}

// A vCard file from a phone or a mail program: the cards become contacts up to the room left,
// the rest and the empty cards are counted, every field fits the contact file, and the contacts
// written out as cards read back as the same contacts.
#include "FuzzSupport.h"

#include "core/Cp936.h"
#include "exchange/VCard.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Values the export cannot carry unchanged: bytes kept from a file that are no characters
// (written as "?"), and a number that itself begins with the "tel:" of a 4.0 value.
bool exportable(const ContactRecord& record) {
    bool any = false;
    for (int k = 0; k < kContactFieldCount; ++k) {
        const QString& value = record[k];
        any = any || !value.isEmpty();
        for (const QChar c : value)
            if (c.isSurrogate())
                return false;
        if ((k == kPhone || k == kCellPhone || k == kFax || k == kHomePhone) &&
            value.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
            return false;
    }
    return any;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const int capacity = provider.ConsumeIntegralInRange<int>(0, 64);
    const std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray bytes = FuzzSupport::bytes(rest.data(), rest.size());

    const QList<VCard::Card> cards = VCard::Parse(bytes);
    const VCard::ImportResult result = VCard::ImportBytes(bytes, capacity, QStringLiteral("x.vcf"));
    const CsvImport::Result& collected = result.collected;
    FUZZ_CHECK(collected.ok || !collected.error.isEmpty());
    if (!collected.ok) {
        FUZZ_CHECK(collected.records.isEmpty() && collected.notImported == 0);
        return 0;
    }
    FUZZ_CHECK(collected.records.size() <= capacity);
    FUZZ_CHECK(result.imported() + result.notImported() == cards.size());
    QList<QStringList> rows;
    for (const ContactRecord& record : collected.records) {
        for (int k = 0; k < kContactFieldCount; ++k)
            FUZZ_CHECK(Cp936::encode(record[k]).size() <= (k == kName ? 10 : kContactFields[k].width));
        if (exportable(record))
            rows.append(QStringList(record.begin(), record.end()));
    }
    const QList<VCard::Card> back = VCard::Parse(VCard::ExportBytes(rows));
    FUZZ_CHECK(back.size() == rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(QStringList(back.at(i).fields.begin(), back.at(i).fields.end()) == rows.at(i));
    return 0;
}

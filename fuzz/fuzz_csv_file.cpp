// A whole CSV file: the contacts taken are at most the room left, in file order, each trimmed,
// within its widths and storable in code page 936; the same text in UTF-8 (with its byte-order
// mark) and in code page 936 imports to the same contacts.
#include "FuzzSupport.h"

#include "core/Cp936.h"
#include "exchange/CsvImport.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

CsvImport::Result checkImport(const QByteArray& bytes, int capacity) {
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, capacity, QStringLiteral("x.csv"));
    FUZZ_CHECK(result.ok || !result.error.isEmpty());
    if (!result.ok) {
        FUZZ_CHECK(result.records.isEmpty() && result.notImported == 0);
        return result;
    }
    FUZZ_CHECK(result.records.size() <= capacity);
    FUZZ_CHECK(result.positions.size() == result.records.size());
    for (qsizetype i = 0; i < result.records.size(); ++i) {
        FUZZ_CHECK(result.positions.at(i) >= 2);
        FUZZ_CHECK(i == 0 || result.positions.at(i) > result.positions.at(i - 1));
        const ContactRecord& record = result.records.at(i);
        FUZZ_CHECK(record == CsvImport::FitImported(record));
        for (const QString& value : record)
            FUZZ_CHECK(Cp936::unencodable(value).isEmpty() && !value.contains(u'\n') && !value.contains(u'\r'));
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const int capacity = provider.ConsumeIntegralInRange<int>(0, 64);
    const std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray bytes = FuzzSupport::bytes(rest.data(), rest.size());

    checkImport(bytes, capacity);

    // The file's text as UTF-8 with a byte-order mark, and again in code page 936 when the code
    // page holds all of it and the bytes are read as code page 936.
    const QString text = QString::fromUtf8(bytes);
    const CsvImport::Result asUtf8 = checkImport("\xEF\xBB\xBF" + text.toUtf8(), capacity);
    FUZZ_CHECK(asUtf8.encoding == CsvEncoding::Kind::Utf8);
    const QByteArray gbk = Cp936::encode(text);
    if (Cp936::decode(gbk) == text) {
        const CsvImport::Result asGbk = checkImport(gbk, capacity);
        if (asGbk.encoding == CsvEncoding::Kind::Cp936) {
            FUZZ_CHECK(asGbk.records == asUtf8.records);
            FUZZ_CHECK(asGbk.notImported == asUtf8.notImported);
        }
    }
    return 0;
}

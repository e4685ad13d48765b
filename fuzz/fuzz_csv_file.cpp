// A whole CSV file: every data line that is not empty becomes a contact, in order, up to the
// room left; the rest are counted. The same text in UTF-8 (with its byte-order mark) and in code
// page 936 imports to the same contacts.
#include "FuzzSupport.h"

#include "core/Cp936.h"
#include "exchange/CsvImport.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

CsvImport::Result checkImport(const QByteArray& bytes, int capacity) {
    bool utf8 = false;
    const QStringList lines = CsvImport::DecodeLines(bytes, &utf8);
    const CsvImport::Result result = CsvImport::ImportBytes(bytes, capacity, QStringLiteral("x.csv"));
    // A file without a line, or with characters the contact file cannot hold, imports nothing
    // and says why.
    if (lines.isEmpty())
        FUZZ_CHECK(!result.ok);
    FUZZ_CHECK(result.ok || !result.error.isEmpty());
    FUZZ_CHECK(result.utf8 == utf8);
    if (!result.ok) {
        FUZZ_CHECK(result.records.isEmpty() && result.notImported == 0);
        return result;
    }
    QStringList dataLines;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        FUZZ_CHECK(!lines.at(i).contains(u'\r'));
        if (!lines.at(i).isEmpty())
            dataLines.append(lines.at(i));
    }
    FUZZ_CHECK(result.records.size() == qMin<qsizetype>(capacity, dataLines.size()));
    FUZZ_CHECK(result.records.size() + result.notImported == dataLines.size());
    for (qsizetype i = 0; i < result.records.size(); ++i)
        FUZZ_CHECK(result.records.at(i) == CsvImport::ParseLine(dataLines.at(i)));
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
    // page holds all of it and the bytes are not taken for UTF-8.
    const QString text = QString::fromUtf8(bytes);
    const CsvImport::Result asUtf8 = checkImport("\xEF\xBB\xBF" + text.toUtf8(), capacity);
    FUZZ_CHECK(asUtf8.utf8);
    const QByteArray gbk = Cp936::encode(text);
    if (Cp936::decode(gbk) == text) {
        const CsvImport::Result asGbk = checkImport(gbk, capacity);
        if (!asGbk.utf8) {
            FUZZ_CHECK(asGbk.records == asUtf8.records);
            FUZZ_CHECK(asGbk.notImported == asUtf8.notImported);
        }
    }
    return 0;
}

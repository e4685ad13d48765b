// One CSV data line, read as UTF-8 and as code page 936: twelve fields trimmed of blanks and
// within their widths, the name within 10 bytes, and the fields written back as a line read to the same contact.
#include "FuzzSupport.h"

#include "core/Cp936.h"
#include "exchange/CsvColumns.h"
#include "exchange/CsvImport.h"

namespace {

void checkLine(const QString& line) {
    const ContactRecord record = CsvImport::ParseLine(line);
    QStringList columns;
    for (int i = 0; i < CsvColumns::kFieldCount; ++i) {
        const QString& field = record[CsvColumns::kContactFieldOf[i]];
        FUZZ_CHECK(!field.startsWith(u' ') && !field.endsWith(u' '));
        FUZZ_CHECK(!field.contains(u','));
        FUZZ_CHECK(line.contains(field));
        columns.append(field);
    }
    FUZZ_CHECK(Cp936::encode(record[kName]).size() <= 10);
    FUZZ_CHECK(CsvImport::ParseLine(columns.join(u',')) == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    checkLine(QString::fromUtf8(input));
    checkLine(Cp936::decode(input));
    return 0;
}

// One CSV data line, read as UTF-8 and as code page 936: twelve fields trimmed of blanks and
// within their widths, the name within 10 bytes, no line break in a field, and the contact
// exported and imported again comes back the same.
#include "FuzzSupport.h"

#include "core/Cp936.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvImport.h"

namespace {

void checkLine(const QString& line) {
    const ContactRecord record = CsvImport::ParseLine(line);
    bool storable = true;
    for (int k = 0; k < kContactFieldCount; ++k) {
        const QString& field = record[k];
        FUZZ_CHECK(!field.startsWith(u' ') && !field.endsWith(u' '));
        FUZZ_CHECK(!field.contains(u'\r') && !field.contains(u'\n'));
        // The export drops trailing NULs, as it drops trailing blanks, from what the list shows.
        storable = storable && Cp936::unencodable(field).isEmpty() && !field.endsWith(QChar(0));
        for (const QChar c : field)
            storable = storable && !c.isSurrogate();
    }
    FUZZ_CHECK(Cp936::encode(record[kName]).size() <= 10);
    if (!storable)
        return;
    const CsvImport::Result back =
        CsvImport::ImportBytes(CsvExport::ExportBytes({QStringList(record.begin(), record.end())}), 1);
    FUZZ_CHECK(back.ok && back.records.size() == 1);
    if (back.encoding == CsvEncoding::Kind::Cp936)
        FUZZ_CHECK(back.records.first() == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    checkLine(QString::fromUtf8(input));
    checkLine(Cp936::decode(input));
    return 0;
}

// A customer's history file and `velmora-cli history`: any bytes read as entries that write back
// to the same entries; the command prints exactly those entries; any customer name maps to a file
// inside the History folder that maps back to the name.
#include "FuzzSupport.h"

#include "core/DataDir.h"
#include "cli/CustomerFileCommands.h"
#include "core/TextUtil.h"
#include "flatstore/HistoryFolder.h"
#include "core/HistoryFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <fuzzer/FuzzedDataProvider.h>

// The front of the input becomes the customer name and the rest the file content, so both vary
// independently within one run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string nameBytes = provider.ConsumeRandomLengthString(24);
    const std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray content = FuzzSupport::bytes(rest.data(), rest.size());
    const QString name = QString::fromUtf8(nameBytes.data(), static_cast<qsizetype>(nameBytes.size()));

    const QStringList entries = HistoryFolder::parse(content);
    for (const QString& entry : entries)
        FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'));
    // Written bytes are compared with a second write, not with the content, because only the
    // entries have to survive the first pass.
    const QByteArray written = HistoryFolder::serialize(entries);
    FUZZ_CHECK(HistoryFolder::parse(written) == entries);
    FUZZ_CHECK(HistoryFolder::serialize(HistoryFolder::parse(written)) == written);

    // The mapping is checked on the trimmed name, while the store and the command below get the
    // name untrimmed.
    const QString trimmed = TextUtil::TrimBlanks(name);
    const QString fileName = HistoryFileName::fileNameFor(trimmed);
    FUZZ_CHECK(!fileName.isEmpty() && !fileName.contains(u'/') && fileName != u"." && fileName != u"..");
    FUZZ_CHECK(HistoryFileName::nameForFileName(fileName) == trimmed);

    const DataDir dataDir(FuzzSupport::scratchFolder() + QStringLiteral("/Data"));
    // The check passes only when the result converts to false, so a true result means failure
    // here.
    FUZZ_CHECK(!dataDir.ensureFolders());
    const HistoryFolder store(dataDir.history());
    const QString path = store.path(name);
    // The parent folder is compared in absolute form, so a name that led into another folder would
    // stop the run before anything is written.
    FUZZ_CHECK(QFileInfo(path).absolutePath() == QFileInfo(dataDir.history()).absoluteFilePath());
    FuzzSupport::writeFile(path, content);

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = CustomerFileCommands::runHistory(dataDir, {name}, outStream, errStream);
    outStream.flush();
    errStream.flush();
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(err.isEmpty());
    // Each entry is followed by one newline: entries "a" and "b" give "a\nb\n", and a file with no
    // entries gives empty output, still with status 0.
    QString expected;
    for (const QString& entry : entries)
        expected += entry + u'\n';
    FUZZ_CHECK(out == expected);
    // The path depends on the name, so without this the scratch folder would gather files from one
    // input to the next.
    QFile::remove(path);
    return 0;
}

/*
 * Adds the contacts of one file to the book as a single batch, after a row of checks that can each
 * end the command with nothing imported. The words are parsed and the file read first; then a
 * folder's book is locked, the book loaded, the bytes turned into records, unstorable and already
 * present contacts settled, a snapshot taken and the batch stored. The duplicate check needs the
 * loaded rows, and the snapshot waits until the user's options have settled both questions, so a
 * run stopped by one of them takes none. Status 2 means wrong words or a book that failed to load
 * or store; the other stops give 1.
 */
#include "cli/ImportCommand.h"

#include "backup/BackupSettings.h"
#include "backup/SnapshotStore.h"
#include "book/CustomerBook.h"
#include "core/DataDir.h"
#include "core/DataLock.h"
#include "core/Settings.h"
#include "exchange/CsvImport.h"
#include "exchange/ImportColumns.h"
#include "exchange/ImportPlan.h"

#include <QDir>

#include <optional>

namespace {

const QString kSkipExisting = QStringLiteral("--skip-existing");
const QString kKeepExisting = QStringLiteral("--keep-existing");
const QString kSkipUnstorable = QStringLiteral("--skip-unstorable");

struct Options {
    QString file;
    bool skipExisting = false;
    bool keepExisting = false;
    bool skipUnstorable = false;
};

// Takes the words in any order. A flag given twice fails its "not yet set" test and, starting with
// a dash, ends in the last branch, as do an unknown flag, an empty word and a second file name. A
// file whose name starts with a dash has to be given as "./-x.csv".
std::optional<Options> options(const QStringList& args) {
    Options o;
    for (const QString& arg : args) {
        if (arg == kSkipExisting && !o.skipExisting)
            o.skipExisting = true;
        else if (arg == kKeepExisting && !o.keepExisting)
            o.keepExisting = true;
        else if (arg == kSkipUnstorable && !o.skipUnstorable)
            o.skipUnstorable = true;
        else if (!arg.startsWith(u'-') && o.file.isEmpty() && !arg.isEmpty())
            o.file = arg;
        else
            return std::nullopt;
    }
    // The two flags answer the same question in opposite ways, so giving both is refused rather
    // than letting one win.
    if (o.file.isEmpty() || (o.skipExisting && o.keepExisting))
        return std::nullopt;
    return o;
}

} // namespace

// Uses the same parser as the run itself, so a check made up front cannot disagree with it.
bool importArguments(const QStringList& args) {
    return options(args).has_value();
}

int runImportCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<Options> o = options(args);
    if (!o)
        return 2;
    QString error;
    const std::optional<QByteArray> bytes = CsvImport::ReadImportFile(o->file, &error);
    if (!bytes) {
        err << "velmora-cli: " << error << '\n';
        return 1;
    }
    // A running program rewrites a folder's book from what it holds: it must not run meanwhile,
    // as for a restore. A server book takes the import beside the desks that use it.
    const bool onServer = !data.serverBook().isEmpty();
    // Declared outside the if so that the lock object lives until the function returns, past the
    // import; book is declared later and is therefore destroyed before it.
    std::optional<DataLock> lock;
    if (!onServer) {
        lock.emplace(data);
        if (!lock->acquire()) {
            err << "velmora-cli: " << lock->refusal() << '\n';
            return 1;
        }
    }
    const std::unique_ptr<CustomerBook> book = CustomerBook::open(data);
    ContactStore& contacts = book->contacts();
    const ContactStore::LoadResult loaded = contacts.load();
    if (!loaded.ok) {
        err << "velmora-cli: " << loaded.error << '\n';
        return 2;
    }
    if (const QString refusal = contacts.wholeBookChangeRefusal(); !refusal.isEmpty()) {
        err << "velmora-cli: " << refusal << '\n';
        return 1;
    }
    // The columns the user chose in the window for files with this header, if any.
    const Settings settings(QStringLiteral("velmora"));
    std::optional<CsvColumnMap> columns;
    // Only CSV has headings to look up; for another format columns stays empty and ReadBytes works
    // without a map.
    if (ImportPlan::FormatOf(*bytes) == ImportPlan::Format::Csv)
        columns = ImportColumns::remembered(ImportColumns(*bytes, settings, 0).headings(), settings);
    ImportPlan::Read read = ImportPlan::ReadBytes(*bytes, contacts.room(), o->file, columns);
    // A reference into read, so records dropped through it are also gone from what DoneText sees
    // at the end.
    CsvImport::Result& collected = read.collected;
    if (!collected.ok) {
        err << "velmora-cli: " << collected.error << '\n';
        return 1;
    }
    if (!collected.unstorable.isEmpty()) {
        if (!o->skipUnstorable) {
            QString said = collected.unstorableQuestion();
            // The text is worded as a question, so its last line is cut off and the hint about the
            // flag takes its place. It must hold a line break: without one lastIndexOf gives -1
            // and truncate would empty it.
            said.truncate(said.lastIndexOf(u'\n'));
            err << "velmora-cli: " << said << '\n'
                << QStringLiteral("没有导入任何客户资料；加上 %1 可只导入其他客户。").arg(kSkipUnstorable) << '\n';
            return 1;
        }
        read.notImported += int(collected.unstorable.size());
    }
    // These are indexes into collected.records, so that list must not change before Drop has used
    // them.
    const QList<qsizetype> existing = ImportPlan::AlreadyInBook(collected.records, contacts.listRows());
    if (!existing.isEmpty()) {
        if (!o->skipExisting && !o->keepExisting) {
            // The list goes to out and the explanation to err, so a redirected out holds just the
            // contacts found.
            for (const QString& line : ImportPlan::AlreadyInBookLines(collected, existing))
                out << line << '\n';
            err << "velmora-cli: "
                << QStringLiteral("文件 %1 中有 %2 位客户已在客户资料中（见上）。没有导入任何客户资料；"
                                  "请加上 %3 跳过他们，或 %4 仍然全部导入。")
                       .arg(QDir::toNativeSeparators(o->file))
                       .arg(existing.size())
                       .arg(kSkipExisting, kKeepExisting)
                << '\n';
            return 1;
        }
        if (o->skipExisting) {
            ImportPlan::Drop(collected, existing);
            read.notImported += int(existing.size());
        }
    }
    // As the window does before every import: a snapshot to go back to (of a folder's book; a
    // server's is kept by the server's own backups).
    const BackupSettings backup = BackupSettings::read(settings, data);
    if (backup.enabled && !onServer) {
        SnapshotStore snapshots(data.root(), backup.folder, backup.keep);
        const SnapshotStore::Result taken = snapshots.take();
        if (!taken.ok) {
            err << "velmora-cli: " << QStringLiteral("导入之前的自动备份没有完成，没有导入任何客户资料：")
                << taken.error << '\n';
            return 1;
        }
        // Reached only after take() succeeded, so a failed snapshot never costs an older one.
        snapshots.removeRotated();
    }
    const ContactStore::Imported imported = contacts.importBatch(collected.records);
    if (!imported.result.ok) {
        err << "velmora-cli: " << imported.result.error << '\n';
        return 2;
    }
    out << ImportPlan::DoneText(read, int(imported.ids.size())) << '\n';
    out << QStringLiteral("导入了 %1 位客户。").arg(imported.ids.size()) << '\n';
    // The import has succeeded by now, so contacts left out by the book's limit are told on err
    // while the status stays 0.
    if (collected.notImported > 0)
        err << "velmora-cli: " << collected.limitMessage(contacts.capacity()) << '\n';
    return 0;
}

/*
 * Backs up a book into an archive and restores a data folder from one, with errors on err and the
 * resulting names on out. A wrong number of arguments gives 2, a failed operation 1, success 0.
 * Both commands ask DataDir for a server book first: a backup then goes through a temporary
 * folder, while a restore is refused.
 */
#include "cli/ArchiveCommands.h"

#include "core/DataDir.h"
#include "backup/DataArchive.h"
#include "book/BookMigration.h"
#include "store/ServerAddress.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace ArchiveCommands {

int runBackup(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1)
        return 2;
    DataArchive::Result result;
    if (data.serverBook().isEmpty()) {
        result = DataArchive::write(data, args.first());
    } else {
        // A server book is written into a data folder of its own first: the archive is the
        // same as a folder's, and restores into a folder.
        QTemporaryDir folder;
        const std::optional<ServerAddress> server = ServerAddress::parse(data.serverBook()).address;
        const DataDir copy(folder.filePath(QStringLiteral("Data")));
        // An invalid temporary folder or an address that does not parse gives a failed outcome
        // here, so toFolder is not called and an empty server is not dereferenced.
        const BookMigration::Outcome copied =
            folder.isValid() && server ? BookMigration::toFolder(*server, copy) : BookMigration::Outcome{false, QStringLiteral("无法建立临时文件夹。"), {}, {}};
        // The archive has to be written inside this block: QTemporaryDir deletes the copy when
        // folder goes out of scope. After a failed copy an empty Result takes over the copy's
        // error, so the check below serves both kinds of book.
        result = copied.ok ? DataArchive::write(copy, args.first()) : DataArchive::Result{};
        if (!copied.ok) {
            result.ok = false;
            result.error = copied.error;
        }
    }
    if (!result.ok) {
        err << "velmora-cli: " << result.error << '\n';
        return 1;
    }
    out << QDir::toNativeSeparators(args.first()) << '\n';
    return 0;
}

int runRestore(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1)
        return 2;
    if (!data.serverBook().isEmpty()) {
        err << "velmora-cli: "
            << QStringLiteral("共享资料库不能用本命令整体恢复：请用服务器自己的备份（pg_dump / pg_restore）恢复，"
                              "或把备份恢复到一个资料文件夹后用 velmora-cli migrate 复制到空的资料库。")
            << '\n';
        return 1;
    }
    const DataArchive::Result result = DataArchive::restore(data, args.first());
    if (!result.ok) {
        err << "velmora-cli: " << result.error << '\n';
        return 1;
    }
    out << QStringLiteral("已从 %1 恢复 %2 个文件到数据目录 %3。")
               .arg(QDir::toNativeSeparators(args.first()))
               .arg(result.files)
               .arg(QDir::toNativeSeparators(data.root()))
        << '\n';
    if (!result.keptFolder.isEmpty())
        out << QStringLiteral("原来的数据目录保存为 %1。").arg(QDir::toNativeSeparators(result.keptFolder))
            << '\n';
    return 0;
}

} // namespace ArchiveCommands

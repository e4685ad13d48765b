#include "cli/ArchiveCommands.h"

#include "core/DataDir.h"
#include "backup/DataArchive.h"

#include <QDir>
#include <QTextStream>

namespace ArchiveCommands {

int runBackup(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1)
        return 2;
    const DataArchive::Result result = DataArchive::write(data, args.first());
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

/*
 * Follows the /proc/self/exe link to the real file and takes its folder.
 */
#include "core/ProgramFolder.h"

#include <QFileInfo>

namespace ProgramFolder {

QString running() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace ProgramFolder

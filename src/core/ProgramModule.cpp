/*
 * Builds a module's path and loads it, handing out the entry point only after the interface number
 * matches.
 */
#include "core/ProgramModule.h"

#include <QDir>
#include <QLibrary>

namespace ProgramModule {

QString pathFor(const QString& executableFolder, const QString& fileName) {
    // cleanPath folds the "..": /opt/a/bin with x.so gives /opt/a/lib/velmora/x.so.
    return QDir::cleanPath(executableFolder + QStringLiteral("/../lib/velmora/") + fileName);
}

Loaded load(const QString& path, const char* interfaceSymbol, int interfaceVersion, const char* entrySymbol) {
    Loaded loaded;
    QLibrary library(path);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    using Interface = int (*)();
    const auto interface = reinterpret_cast<Interface>(library.resolve(interfaceSymbol));
    // A missing interface symbol and a wrong number both leave entry null, so broken becomes true.
    if (interface && interface() == interfaceVersion)
        loaded.entry = library.resolve(entrySymbol);
    loaded.broken = !loaded.entry;
    return loaded;
}

} // namespace ProgramModule

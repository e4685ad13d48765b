#pragma once

#include <QFunctionPointer>
#include <QString>

// A module of the program's own (an engine kept out of the start), looked for only beside the
// program at ../lib/velmora/NAME from the folder of the running executable: the same place in
// the build tree and in the installed package, never a path that the environment or the
// working folder could change. Loaded modules stay loaded.
namespace ProgramModule {

QString pathFor(const QString& executableFolder, const QString& fileName);

struct Loaded {
    QFunctionPointer entry = nullptr; // the entry point; null when the module cannot be used
    bool broken = false;   // it loaded, but is of another build or lacks its entry point
    QString error;         // why it did not load (the loader's words), when not broken
};
// Loads the module at path; its interfaceSymbol must answer interfaceVersion before
// entrySymbol is looked up.
Loaded load(const QString& path, const char* interfaceSymbol, int interfaceVersion, const char* entrySymbol);

} // namespace ProgramModule

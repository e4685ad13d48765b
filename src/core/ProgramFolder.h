#pragma once

#include <QString>

// The folder of the running executable, read from /proc/self/exe: whatever started the program
// and from where, and before (or without) a QCoreApplication. What the program finds beside
// itself (the mail module, its pages) is looked for from here, never from a path that the
// environment or the working folder could change.
namespace ProgramFolder {

QString running();

} // namespace ProgramFolder

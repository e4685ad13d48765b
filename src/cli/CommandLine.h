#pragma once

#include <QStringList>
#include <QTextStream>

// velmora-cli as a whole: the words after the program's name ([--data DIR] COMMAND [ARGS], or
// --help, --version) run the command, which writes on out and err; returns the exit status.
// The program's main is this call, so that tests drive the very same dispatch.
int RunCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err);

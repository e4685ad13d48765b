#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>

class DataDir;

// One command of velmora-cli: its name, what follows it, what it does (lines joined by "\n"),
// which arguments it takes (others get the usage) and what runs it. The table produces --help
// and the dispatch; the manual page and the bash completion are checked against --help.
struct CliCommand {
    const char* name;
    const char* synopsis;
    const char* summary;
    bool (*accepts)(const QStringList& args);
    int (*run)(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
};
const QList<CliCommand>& CliCommands();

// velmora-cli as a whole: the words after the program's name ([--data DIR] COMMAND [ARGS], or
// --help, --version) run the command, which writes on out and err; returns the exit status.
// The program's main is this call, so that tests drive the very same dispatch.
int RunCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err);

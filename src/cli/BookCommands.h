#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// The commands of a shared book on a server: creating and upgrading its tables, and moving a
// book between a data folder and a server.
namespace BookCommands {

bool acceptsBook(const QStringList& args);
// book init URL [--staff-role NAME] | book upgrade URL
int runBook(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);
bool acceptsMigrate(const QStringList& args);
// migrate --from DIR|URL --to URL|DIR
int runMigrate(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

// Whether the text names a server book rather than a folder.
bool isServerUrl(const QString& text);

} // namespace BookCommands

#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// velmora-cli search KEY=TEXT ...: the contact search over the contact list as loaded, results
// printed like `list`. Exit 0 with matches, 1 with no criteria or no match, 2 on a usage error
// or an unreadable data folder.
int runSearchCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

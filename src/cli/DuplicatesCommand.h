#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// velmora-cli duplicates: the groups of contacts that share a mobile number or a name. Each group
// is a line "# N", TAB, why (同名, 同手机), and, when its members' landlines are shared with other
// contacts, TAB and that hint; then its contacts listed like `list`; a blank line between groups.
// Exit 0 (nothing printed when there is no group), 2 on an unreadable data folder.
int runDuplicatesCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

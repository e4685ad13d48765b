#pragma once

#include <QStringList>
#include <QTextStream>

class DataDir;

// velmora-cli match NUMBER: the number's class ("mobile" or "landline") on the first line, then
// the first contact list row that caller identification would show, printed like `list`, or
// "no match". Exit 0 on a match, 1 on none, 2 on a usage error or an unreadable data folder.
int runMatchCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err);

// velmora-cli dialstring TEXT --prefix PREFIX: the dial string on the first line, the number as
// the call list logs it (without the prefix) on the second; "电话号码错误" on stderr and exit 1
// when the dial buttons would refuse the text. The stored IP prefix is never read.
int runDialStringCommand(const QStringList& args, QTextStream& out, QTextStream& err);

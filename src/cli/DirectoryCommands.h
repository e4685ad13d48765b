#pragma once

#include <QStringList>
#include <QTextStream>

// velmora-cli's command of the postcode and area-code directory. args are the words after the
// command's name; it returns the process exit status.

// lookup QUERY: prints the matching directory rows, one per line; a postcode query that is not
// six characters long prints the refusal on err and returns 1.
int runLookupCommand(const QStringList& args, QTextStream& out, QTextStream& err);

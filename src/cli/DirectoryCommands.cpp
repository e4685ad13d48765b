/*
 * Looks up a query in the directory table, loaded for each call, and prints the rows found; a
 * refused query gives 1, while a query without matches prints nothing and gives 0.
 */
#include "cli/DirectoryCommands.h"

#include "directory/DirectoryTable.h"

int runLookupCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "usage: velmora-cli lookup QUERY" << Qt::endl;
        return 1;
    }
    const DirectoryLookupResult result = LookupDirectory(DirectoryTable::load(), args.first());
    if (result.refused) {
        err << directoryRefusalText() << Qt::endl;
        return 1;
    }
    for (const QString& row : result.rows)
        out << row << '\n';
    out.flush();
    return 0;
}

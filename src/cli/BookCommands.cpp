/*
 * Checks and runs the commands for a server book. The accepts functions look only at the shape of
 * the words; the run functions index args without checking again, so they must be called only
 * after acceptance. An address that does not parse gives 2, a failed operation 1, success 0.
 */
#include "cli/BookCommands.h"

#include "book/BookMigration.h"
#include "book/CustomerBook.h"
#include "book/ServerBookAdmin.h"
#include "core/DataDir.h"

#include <QDir>

namespace {

// On nullopt the reason is already on err, so the caller only has to return its status.
std::optional<ServerAddress> address(const QString& url, QTextStream& err) {
    const ServerAddressParsed parsed = ServerAddress::parse(url);
    if (!parsed.address)
        err << "velmora-cli: " << parsed.error << '\n';
    return parsed.address;
}

int report(const ServerBookAdmin::Outcome& outcome, QTextStream& out, QTextStream& err) {
    if (!outcome.ok) {
        err << "velmora-cli: " << outcome.error << '\n';
        return 1;
    }
    out << outcome.message << '\n';
    return 0;
}

} // namespace

namespace BookCommands {

// Looks at the prefix alone, case included: a text starting with "postgres:" is a server, "Data"
// is a folder.
bool isServerUrl(const QString& text) {
    return text.startsWith(u"postgresql:") || text.startsWith(u"postgres:");
}

bool acceptsBook(const QStringList& args) {
    // Two words are init URL or upgrade URL; four are init URL --staff-role NAME, so upgrade takes
    // no role.
    if (args.size() == 2)
        return args.first() == u"init" || args.first() == u"upgrade";
    return args.size() == 4 && args.first() == u"init" && args.at(2) == u"--staff-role";
}

int runBook(const DataDir&, const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<ServerAddress> server = address(args.at(1), err);
    if (!server)
        return 2;
    if (args.first() == u"upgrade")
        return report(ServerBookAdmin::upgrade(*server), out, err);
    return report(ServerBookAdmin::init(*server, args.size() == 4 ? args.at(3) : QString()), out, err);
}

// The inequality asks for exactly one server: folder to folder (false, false) and server to server
// (true, true) are both turned down.
bool acceptsMigrate(const QStringList& args) {
    return args.size() == 4 && args.at(0) == u"--from" && args.at(2) == u"--to" &&
           isServerUrl(args.at(1)) != isServerUrl(args.at(3));
}

int runMigrate(const DataDir&, const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString from = args.at(1);
    const QString to = args.at(3);
    const std::optional<ServerAddress> server = address(isServerUrl(from) ? from : to, err);
    if (!server)
        return 2;
    const BookMigration::Outcome outcome =
        isServerUrl(from) ? BookMigration::toFolder(*server, DataDir(QDir(to).absolutePath()))
                          : BookMigration::toServer(DataDir(QDir(from).absolutePath()), *server, CustomerBook::thisDesk());
    // Notes go to err, after a success too, so out holds only the final count.
    for (const QString& note : outcome.notes)
        err << "velmora-cli: " << note << '\n';
    if (!outcome.ok) {
        err << "velmora-cli: " << outcome.error << '\n';
        return 1;
    }
    out << QStringLiteral("已复制 %1。").arg(BookMigration::describe(outcome.counts)) << '\n';
    return 0;
}

} // namespace BookCommands

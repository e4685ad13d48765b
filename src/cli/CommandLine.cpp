/*
 * Finds the command named on the command line and runs it through one table. RunCommandLine
 * answers --help and --version itself, strips the leading --data and --book options, sets up the
 * DataDir and hands it with the remaining words to the first entry whose name matches and whose
 * accepts function agrees. That entry's return value becomes the exit status. usage() prints from
 * the same table, so a command added there is both listed and dispatched; a call that no entry
 * takes ends in that text with status 2.
 */
#include "cli/CommandLine.h"

#include "cli/ArchiveCommands.h"
#include "cli/BookCommands.h"
#include "cli/CustomerFileCommands.h"
#include "cli/DialCommands.h"
#include "cli/DirectoryCommands.h"
#include "cli/DuplicatesCommand.h"
#include "cli/ExportCommands.h"
#include "cli/ImportCommand.h"
#include "cli/ListRows.h"
#include "cli/PhoneCommands.h"
#include "cli/SearchCommand.h"
#include "store/ServerAddress.h"
#include "core/DataDir.h"

#include "BuildConfig.h"

namespace {

int runList(const DataDir& data, const QStringList&, QTextStream& out, QTextStream& err) {
    const auto rows = LoadListRows(data, err);
    if (!rows)
        return 2;
    for (const QStringList& row : *rows)
        out << row.join(u'\t') << '\n';
    return 0;
}

// Leaves the check to the command itself: match without a number, for example, prints its own
// one-line usage rather than the whole table.
bool anyArguments(const QStringList&) {
    return true;
}
bool noArguments(const QStringList& args) {
    return args.isEmpty();
}
bool oneArgument(const QStringList& args) {
    return args.size() == 1;
}
// Only the shape is checked: --date with a word that is no date passes here, and runToday refuses
// it with its own message.
bool optionalDate(const QStringList& args) {
    return args.isEmpty() || (args.size() == 2 && args.first() == u"--date");
}

// A command that needs no data folder.
template <int (*run)(const QStringList&, QTextStream&, QTextStream&)>
int withoutData(const DataDir&, const QStringList& args, QTextStream& out, QTextStream& err) {
    // run is a template argument, so each instantiation is an ordinary function of the type
    // CliCommand::run holds.
    return run(args, out, err);
}

} // namespace

// The list is built at the first call and lives until the program ends, so the returned reference
// stays valid. Entries stand in the order --help prints them. Each needs an accepts function that
// fits its run function: runBook and runMigrate, for instance, read args by index and rely on the
// check made here.
const QList<CliCommand>& CliCommands() {
    static const QList<CliCommand> commands{
        {"list", "", "the contact list, one row per line, columns joined by TAB", noArguments, runList},
        {"search", "KEY=TEXT ...", "the contacts whose fields contain every TEXT, listed like list", anyArguments,
         runSearchCommand},
        {"duplicates", "", "the groups of contacts that share a mobile number or a name", noArguments,
         runDuplicatesCommand},
        {"lookup", "QUERY", "the postcode and area-code rows matching QUERY", anyArguments,
         withoutData<runLookupCommand>},
        {"export", "FILE", "writes the contact book as a CSV file", anyArguments, runExportCommand},
        {"import", "FILE [--skip-existing | --keep-existing] [--skip-unstorable]",
         "adds the contacts of a CSV or vCard file to the book; contacts already in\n"
         "it stop the import unless skipped or kept; refused while velmora runs",
         importArguments, runImportCommand},
        {"export-vcard", "FILE", "writes the contact book as vCard 3.0 cards", anyArguments, runExportVCardCommand},
        {"phone", "ring NUMBER [--rings N] | phone silent | phone hangup | phone dialled",
         "drives the simulated line of a running velmora --phone simulated", anyArguments,
         withoutData<runPhoneCommand>},
        {"match", "NUMBER", "the number's class and the contact row a call from it shows", anyArguments,
         runMatchCommand},
        {"dialstring", "TEXT --prefix PREFIX", "the dial string and the logged number of a dial button", anyArguments,
         withoutData<runDialStringCommand>},
        {"history", "NAME", "the customer's history entries, in file order", oneArgument,
         CustomerFileCommands::runHistory},
        {"reminders", "NAME", "the customer's reminders: date TAB memo", oneArgument,
         CustomerFileCommands::runReminders},
        {"calls", "NAME", "every logged call to and from the customer's numbers, newest first:\n"
         "day, time as logged, 来电 or 去电, number (and desk on a shared book)",
         oneArgument, CustomerFileCommands::runCalls},
        {"today", "[--date YYYY-MM-DD]", "the lines of today's reminder list for that date (default today)",
         optionalDate, CustomerFileCommands::runToday},
        {"backup", "ARCHIVE.zip", "writes the data folder into a zip archive", oneArgument,
         ArchiveCommands::runBackup},
        {"restore", "ARCHIVE.zip",
         "puts the archive's data folder in place of this one, keeping the old\n"
         "one as <folder>.before-restore-<time>; refused while velmora runs",
         oneArgument, ArchiveCommands::runRestore},
        {"book", "init URL [--staff-role NAME] | book upgrade URL",
         "creates the tables of a shared book on a PostgreSQL server (with a role\n"
         "for the desks: rows only), or applies the migrations it has not had",
         BookCommands::acceptsBook, BookCommands::runBook},
        {"migrate", "--from DIR|URL --to URL|DIR",
         "copies a data folder into an empty server book, or a server book into\n"
         "an empty data folder",
         BookCommands::acceptsMigrate, BookCommands::runMigrate},
    };
    return commands;
}

namespace {

// The help's two columns: a call and what it does, the second column at kTextColumn; a call too
// wide for the first column stands on a line of its own.
constexpr int kTextColumn = 23;

// A call that has fewer than 22 characters with its indent of two is padded to 23, which leaves at
// least two spaces before the text. "restore ARCHIVE.zip" comes to 21 and shares its line; "today
// [--date YYYY-MM-DD]" comes to 27, so its text starts on the next line. Line breaks inside the
// text get the same indent.
void printEntry(QTextStream& out, const QString& call, const QString& text) {
    const QString indent(kTextColumn, u' ');
    QString first = QStringLiteral("  ") + call;
    if (first.size() < kTextColumn - 1)
        first = first.leftJustified(kTextColumn, u' ');
    else
        first += u'\n' + indent;
    out << first << QString(text).replace(QStringLiteral("\n"), u'\n' + indent) << '\n';
}

// On standard output for --help, on standard error after a wrong call.
int usage(QTextStream& out, int status = 2) {
    out << "usage: velmora-cli [--data DIR] [--book URL] COMMAND [ARGS]\n"
           "commands:\n";
    for (const CliCommand& command : CliCommands()) {
        const QString name = QString::fromLatin1(command.name);
        const QString synopsis = QString::fromLatin1(command.synopsis);
        // Summaries hold Chinese words and are read as UTF-8; Latin-1 is enough for the names and
        // synopses.
        printEntry(out, synopsis.isEmpty() ? name : name + u' ' + synopsis, QString::fromUtf8(command.summary));
    }
    printEntry(out, QStringLiteral("--help | --version"), QStringLiteral("this text | the version"));
    return status;
}

} // namespace

int RunCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QStringList args = arguments;
    // Recognised only as the sole word: "list --help" goes on to the table, where list takes no
    // arguments, and ends in the usage with 2.
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")})
        return usage(out, 0);
    if (args == QStringList{QStringLiteral("--version")}) {
        out << "velmora-cli " << BuildConfig::kVersion << '\n';
        return 0;
    }
    QString dataFolder;
    QString serverBook;
    // Options are taken in pairs from the front, in either order, and a repeated one overrides the
    // earlier. "--data D --book U list" leaves just "list". A last "--data" without a value is no
    // pair: it stays, is taken as the command name and ends in the usage.
    while (args.size() >= 2 && (args.first() == u"--data" || args.first() == u"--book")) {
        (args.first() == u"--data" ? dataFolder : serverBook) = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty())
        return usage(err);
    const QString command = args.takeFirst();
    // The book of the program beside this one, whose user data folder is named after velmora.
    DataDir data = DataDir::resolve(dataFolder, DataDir::executableFolder(), QStringLiteral("velmora"));
    if (!serverBook.isEmpty()) {
        // Parsed here only to refuse a bad address with 2 before a command starts; DataDir is
        // given the text, which runBackup, for one, parses again.
        const ServerAddressParsed parsed = ServerAddress::parse(serverBook);
        if (!parsed.address) {
            err << "velmora-cli: " << parsed.error << '\n';
            return 2;
        }
        data.setServerBook(serverBook);
    }
    for (const CliCommand& entry : CliCommands())
        if (command == QLatin1String(entry.name) && entry.accepts(args))
            return entry.run(data, args, out, err);
    return usage(err);
}

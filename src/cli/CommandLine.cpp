#include "cli/CommandLine.h"

#include "cli/ArchiveCommands.h"
#include "cli/CustomerFileCommands.h"
#include "cli/DialCommands.h"
#include "cli/DirectoryCommands.h"
#include "cli/ExportCommands.h"
#include "cli/ListRows.h"
#include "cli/PhoneCommands.h"
#include "cli/SearchCommand.h"
#include "core/DataDir.h"

#include "BuildConfig.h"

namespace {

// On standard output for --help, on standard error after a wrong call.
int usage(QTextStream& out, int status = 2) {
    out << "usage: velmora-cli [--data DIR] COMMAND [ARGS]\n"
           "commands:\n"
           "  list                 the contact list, one row per line, columns joined by TAB\n"
           "  search KEY=TEXT ...  the contacts whose fields contain every TEXT, listed like list\n"
           "  lookup QUERY         the postcode and area-code rows matching QUERY\n"
           "  export FILE          writes the contact book as a CSV file\n"
           "  export-vcard FILE    writes the contact book as vCard 3.0 cards\n"
           "  phone ring NUMBER [--rings N] | phone silent | phone hangup | phone dialled\n"
           "                       drives the simulated line of a running velmora --phone simulated\n"
           "  match NUMBER         the number's class and the contact row a call from it shows\n"
           "  dialstring TEXT --prefix PREFIX\n"
           "                       the dial string and the logged number of a dial button\n"
           "  history NAME         the customer's history entries, in file order\n"
           "  reminders NAME       the customer's reminders: date TAB memo\n"
           "  today [--date YYYY-MM-DD]\n"
           "                       the lines of today's reminder list for that date (default today)\n"
           "  backup ARCHIVE.zip   writes the data folder into a zip archive\n"
           "  restore ARCHIVE.zip  puts the archive's data folder in place of this one, keeping the old\n"
           "                       one as <folder>.before-restore-<time>; refused while velmora runs\n"
           "  --help | --version   this text | the version\n";
    return status;
}

int runList(const DataDir& data, QTextStream& out, QTextStream& err) {
    const auto rows = LoadListRows(data, err);
    if (!rows)
        return 2;
    for (const QStringList& row : *rows)
        out << row.join(u'\t') << '\n';
    return 0;
}

} // namespace

int RunCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QStringList args = arguments;
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")})
        return usage(out, 0);
    if (args == QStringList{QStringLiteral("--version")}) {
        out << "velmora-cli " << BuildConfig::kVersion << '\n';
        return 0;
    }
    QString dataFolder;
    if (args.size() >= 2 && args.first() == u"--data") {
        dataFolder = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty())
        return usage(err);
    const QString command = args.takeFirst();
    // The book of the program beside this one, whose user data folder is named after velmora.
    const DataDir data = DataDir::resolve(dataFolder, DataDir::executableFolder(), QStringLiteral("velmora"));
    if (command == u"list" && args.isEmpty())
        return runList(data, out, err);
    if (command == u"lookup")
        return runLookupCommand(args, out, err);
    if (command == u"export")
        return runExportCommand(data, args, out, err);
    if (command == u"export-vcard")
        return runExportVCardCommand(data, args, out, err);
    if (command == u"search")
        return runSearchCommand(data, args, out, err);
    if (command == u"phone")
        return runPhoneCommand(args, out, err);
    if (command == u"match")
        return runMatchCommand(data, args, out, err);
    if (command == u"dialstring")
        return runDialStringCommand(args, out, err);
    if (command == u"history" && args.size() == 1)
        return CustomerFileCommands::runHistory(data, args, out, err);
    if (command == u"reminders" && args.size() == 1)
        return CustomerFileCommands::runReminders(data, args, out, err);
    if (command == u"today" && (args.isEmpty() || (args.size() == 2 && args.first() == u"--date")))
        return CustomerFileCommands::runToday(data, args, out, err);
    if (command == u"backup" && args.size() == 1)
        return ArchiveCommands::runBackup(data, args, out, err);
    if (command == u"restore" && args.size() == 1)
        return ArchiveCommands::runRestore(data, args, out, err);
    return usage(err);
}

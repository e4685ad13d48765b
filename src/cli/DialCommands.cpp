/*
 * Shows on the console what the telephony code makes of a number, without a phone line.
 * runMatchCommand gives the contact rows and the area code from velmora's settings to MatchCaller;
 * runDialStringCommand needs no book and gives its text and prefix to BuildDialString. Each checks
 * its own words and returns 2 for a wrong call, 1 for no match or a refused text.
 */
#include "cli/DialCommands.h"

#include "core/DataDir.h"
#include "core/Settings.h"
#include "cli/ListRows.h"
#include "telephony/CallerMatch.h"
#include "telephony/DialString.h"
#include "telephony/PhoneNumbers.h"
#include "telephony/TelephonySettings.h"

int runMatchCommand(const DataDir& data, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "usage: velmora-cli [--data DIR] match NUMBER\n";
        return 2;
    }
    const auto listed = LoadListRows(data, err);
    if (!listed)
        return 2;
    const QList<QStringList>& rows = *listed;
    // The area code the program itself matches with, from its own settings.
    const CallerMatch match =
        MatchCaller(args.first(), rows, TelephonySettings::areaCode(Settings(QStringLiteral("velmora"))));
    out << (match.numberClass == NumberClass::Mobile ? "mobile" : "landline") << '\n';
    // match.row is an index into rows, empty when no contact matched, so it may be dereferenced
    // only after this test. The class is printed before it and so appears in both cases.
    if (!match.row) {
        out << "no match\n";
        // Where a caller not in the book is from, as the program's notice shows it.
        if (const QString place = PhoneNumbers::placeText(args.first()); !place.isEmpty())
            out << place << '\n';
        return 1;
    }
    out << rows[*match.row].join(u'\t') << '\n';
    return 0;
}

int runDialStringCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 3 || args[1] != u"--prefix") {
        err << "usage: velmora-cli dialstring TEXT --prefix PREFIX\n";
        return 2;
    }
    const auto dial = BuildDialString(args[0], args[2]);
    if (!dial) {
        err << QStringLiteral("电话号码错误") << '\n';
        return 1;
    }
    out << dial->dial << '\n' << dial->number << '\n';
    return 0;
}

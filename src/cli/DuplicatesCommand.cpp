/*
 * Groups the contact rows with FindDuplicateGroups and prints each group with its reason and its
 * rows. A group's members are positions in the list that was searched, so printing must use that
 * same list, unchanged.
 */
#include "cli/DuplicatesCommand.h"

#include "cli/ListRows.h"
#include "core/DataDir.h"
#include "core/Settings.h"
#include "search/DuplicateGroups.h"
#include "telephony/TelephonySettings.h"

int runDuplicatesCommand(const DataDir& data, const QStringList&, QTextStream& out, QTextStream& err) {
    const auto rows = LoadListRows(data, err);
    if (!rows)
        return 2;
    const QList<DuplicateGroup> groups =
        FindDuplicateGroups(*rows, TelephonySettings::areaCode(Settings(QStringLiteral("velmora"))));
    for (qsizetype g = 0; g < groups.size(); ++g) {
        // The blank line comes before each group but the first, so the output does not end in one.
        if (g > 0)
            out << '\n';
        out << "# " << g + 1 << '\t' << DuplicateReasonText(groups[g]);
        const QString hint = SharedLinesHint(groups[g]);
        if (!hint.isEmpty())
            out << '\t' << hint;
        out << '\n';
        for (int member : groups[g].members)
            out << rows->at(member).join(u'\t') << '\n';
    }
    return 0;
}

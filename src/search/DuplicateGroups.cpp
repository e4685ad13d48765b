/*
 * Finds contacts that are probably entered twice, using a disjoint-set structure over row
 * positions. The first pass joins each row to the first row with the same name or mobile key and
 * counts the holders of each landline. The second gathers the rows under their roots, and the last
 * works out why each group of two or more belongs together and which landlines its members share
 * with others. The two text functions then word a finished group for display.
 */
#include "search/DuplicateGroups.h"

#include "core/ComparableNumber.h"
#include "core/TextUtil.h"
#include "search/SearchKey.h"
#include "store/ContactRecord.h"

#include <QHash>
#include <QMap>
#include <numeric>
#include <vector>

namespace {

// Fewer digits than a local number are no telephone number to compare.
constexpr qsizetype kShortestNumber = 7;

// Each position points to a parent in its own group and a root points to itself. A parent is never
// larger than its child, so every walk goes downwards and ends.
class Union {
public:
    explicit Union(qsizetype n) : parent_(static_cast<std::size_t>(n)) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    int find(int i) {
        // Each step also points i at its grandparent, which shortens later walks: with 5 -> 3 ->
        // 1, find(5) links 5 straight to 1.
        while (parent_[static_cast<std::size_t>(i)] != i)
            i = parent_[static_cast<std::size_t>(i)] =
                parent_[static_cast<std::size_t>(parent_[static_cast<std::size_t>(i)])];
        return i;
    }
    // Joins the two; the smaller position stays the root, so a root is its group's first member.
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

QString numberKey(const QString& cell, const QString& ownAreaCode) {
    const QString number = ComparableNumber(cell, ownAreaCode);
    // An empty key means nothing to compare. Callers skip it, so blank or six-digit cells never
    // link two contacts.
    return number.size() >= kShortestNumber ? number : QString();
}

// The first position that held the key; `position` when it is the first.
int firstHolder(QHash<QString, int>& first, const QString& key, int position) {
    const auto it = first.constFind(key);
    if (it != first.cend())
        return *it;
    first.insert(key, position);
    return position;
}

} // namespace

QList<DuplicateGroup> FindDuplicateGroups(const QList<QStringList>& rows, const QString& ownAreaCode) {
    const auto n = static_cast<int>(rows.size());
    Union groups(n);
    QHash<QString, int> firstByName;
    QHash<QString, int> firstByMobile;
    QHash<QString, int> landlineHolders;
    std::vector<QStringList> landlines(static_cast<std::size_t>(n));
    std::vector<QString> nameKeys(static_cast<std::size_t>(n));
    std::vector<QString> mobileKeys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QStringList& row = rows[i];
        const auto at = static_cast<std::size_t>(i);
        nameKeys[at] = SimplifiedHalfWidth(TextUtil::TrimBlanksView(row.value(kName)));
        // Joining with the first holder is enough: if rows 2, 5 and 9 share a name, 5 and 9 both
        // join 2. Row 2 gets its own position back, and that join does nothing.
        if (!nameKeys[at].isEmpty())
            groups.join(i, firstHolder(firstByName, nameKeys[at], i));
        mobileKeys[at] = numberKey(row.value(kCellPhone), ownAreaCode);
        if (!mobileKeys[at].isEmpty())
            groups.join(i, firstHolder(firstByMobile, mobileKeys[at], i));
        for (int field : {kPhone, kFax, kHomePhone}) {
            const QString line = numberKey(row.value(field), ownAreaCode);
            // A number that one contact has as both phone and fax is counted once, so holders are
            // contacts, not cells.
            if (!line.isEmpty() && !landlines[at].contains(line)) {
                landlines[at].append(line);
                ++landlineHolders[line];
            }
        }
    }

    QMap<int, DuplicateGroup> byRoot; // roots are first members, so the map keeps list order
    // If rows 0 and 1 share a name and rows 1 and 2 a mobile, all three land under root 0, in
    // ascending order.
    for (int i = 0; i < n; ++i)
        byRoot[groups.find(i)].members.append(i);
    QList<DuplicateGroup> found;
    for (DuplicateGroup& group : byRoot) {
        if (group.members.size() < 2)
            continue;
        QHash<QString, int> names;
        QHash<QString, int> mobiles;
        for (int member : group.members) {
            const auto at = static_cast<std::size_t>(member);
            // A key seen a second time within the group sets the flag; after that the short
            // circuit stops the counting.
            group.sameName = group.sameName || (!nameKeys[at].isEmpty() && ++names[nameKeys[at]] > 1);
            group.sameMobile =
                group.sameMobile || (!mobileKeys[at].isEmpty() && ++mobiles[mobileKeys[at]] > 1);
            for (const QString& line : landlines[at]) {
                const int holders = landlineHolders.value(line);
                const bool listed =
                    std::any_of(group.sharedLines.begin(), group.sharedLines.end(),
                                [&line](const DuplicateGroup::SharedLine& s) { return s.number == line; });
                // The count covers the whole list, so a group of two may show a line with five
                // holders. A line held by one contact is left out.
                if (holders > 1 && !listed)
                    group.sharedLines.append({line, holders});
            }
        }
        found.append(std::move(group));
    }
    return found;
}

QString DuplicateReasonText(const DuplicateGroup& group) {
    // Groups from FindDuplicateGroups have at least one reason, since only a shared name or mobile
    // joins rows.
    QStringList reasons;
    if (group.sameName)
        reasons.append(QStringLiteral("同名"));
    if (group.sameMobile)
        reasons.append(QStringLiteral("同手机"));
    return reasons.join(u'、');
}

QString SharedLinesHint(const DuplicateGroup& group) {
    QStringList lines;
    for (const DuplicateGroup::SharedLine& line : group.sharedLines)
        lines.append(QStringLiteral("%1（%2 位客户）").arg(line.number).arg(line.contacts));
    return lines.isEmpty() ? QString() : QStringLiteral("共用电话：") + lines.join(QStringLiteral("，"));
}

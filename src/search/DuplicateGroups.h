#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Contacts that are likely one customer entered twice: they share a mobile number (by the one
// rule for numbers, ComparableNumber) or a name (trimmed of blanks, traditional characters and
// full-width forms taken as simplified and half-width). Contacts linked through a chain of such
// pairs form one group.
struct DuplicateGroup {
    QList<int> members;      // 0-based positions in the rows, in list order
    bool sameName = false;   // some members share a name
    bool sameMobile = false; // some members share a mobile number
    // A landline (phone, fax, home phone) of a member that other contacts hold too, such as a
    // company's switchboard: shown beside the group as a hint, it never makes a group by itself.
    struct SharedLine {
        QString number;   // ComparableNumber of it
        int contacts = 0; // how many contacts of the whole list hold it
    };
    QList<SharedLine> sharedLines;
};

// rows: the contact list's rows (twelve cells each) in list order. Groups in the order of their
// first member.
QList<DuplicateGroup> FindDuplicateGroups(const QList<QStringList>& rows, const QString& ownAreaCode = {});

// Why the members are grouped: "同名", "同手机" or both joined by "、".
QString DuplicateReasonText(const DuplicateGroup& group);
// The shared landlines as a hint, such as "共用电话：01065881234（3 位客户）"; empty without one.
QString SharedLinesHint(const DuplicateGroup& group);

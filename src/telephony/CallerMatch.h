#pragma once

#include "core/ComparableNumber.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// Which contact an incoming number belongs to. Mobile numbers (eleven digits "1[3-9]...", or
// the same dialled with the long-distance "0") are looked for in the mobile column only; every
// other number in the phone, fax and home-phone columns.
enum class NumberClass { Mobile, Landline };

struct CallerMatch {
    NumberClass numberClass = NumberClass::Landline;
    std::optional<int> row; // 0-based position of the first matching row
};

// Mobile when the numbering plan (PhoneNumbers) knows the number as a Chinese mobile, after an
// IP-call prefix, +86, 0086 or the long-distance "0"; a number it does not know is mobile when
// it has the mobile shape (IsMobileDigits, with or without the "0").
NumberClass ClassifyNumber(const QString& number);
// A caller's number as the one rule (ComparableNumber) compares it, with whatever the numbering
// plan finds in front of the number itself (an IP-call prefix such as 17951) taken off.
QString CallerComparable(const QString& number, const QString& ownAreaCode);

// rows: the contact list's rows in display order, each with its twelve cells (row text first).
// First pass: a stored cell matches when, trimmed of blanks, it equals the number exactly.
// When no row matches that way, a second pass compares ComparableNumber of both sides, so
// "010-6588 1234" or "65881234" (with own area code 010) is found for a caller "01065881234".
// An empty number and "UNKNOWN" (no caller ID) never match.
CallerMatch MatchCaller(const QString& number, const QList<QStringList>& rows,
                        const QString& ownAreaCode = {});
// The same over rowCount rows whose cells are asked for one at a time (row from 0, column a
// field of the contact): a book of thousands of contacts is not copied for each call.
using ContactCell = std::function<QString(qsizetype row, int column)>;
CallerMatch MatchCaller(const QString& number, qsizetype rowCount, const ContactCell& cell,
                        const QString& ownAreaCode = {});

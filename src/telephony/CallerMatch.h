#pragma once

#include <QList>
#include <QStringList>
#include <optional>

// Which contact an incoming number belongs to. Mobile numbers ("13...", or "013..." dialled
// with the long-distance 0) are looked for in the mobile column only; every other number,
// "UNKNOWN" and the empty text included, in the phone, fax and home-phone columns.
enum class NumberClass { Mobile, Landline };

struct CallerMatch {
    NumberClass numberClass = NumberClass::Landline;
    std::optional<int> row; // 0-based position of the first matching row
};

NumberClass ClassifyNumber(const QString& number);

// rows: the contact list's rows in display order, each with its twelve cells (row text first).
// A stored cell matches when, trimmed of blanks, it equals the number exactly.
CallerMatch MatchCaller(const QString& number, const QList<QStringList>& rows);

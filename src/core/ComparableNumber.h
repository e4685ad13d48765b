#pragma once

#include <QString>

// The one rule for telling whether two texts hold the same telephone number: caller
// identification, search, duplicates and imports all compare numbers through it.

// "1[3-9]" and nine more ASCII digits: a mobile number in its national form.
bool IsMobileDigits(const QString& digits);

// The decimal digits of text (full-width ones as ASCII), everything else dropped.
QString DigitsOf(const QString& text);

// A telephone number reduced to the digits a caller ID would carry for it: separators dropped,
// "+86"/"0086" turned into the national form, the long-distance "0" of a mobile number dropped,
// and a seven- or eight-digit local number given the user's own area code (when one is set).
// Empty when the text holds no digit at all.
QString ComparableNumber(const QString& text, const QString& ownAreaCode = {});

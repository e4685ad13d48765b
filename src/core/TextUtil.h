#pragma once

#include <QString>
#include <QStringList>

// Text rules shared by every subsystem.
namespace TextUtil {

// Removes every blank (U+0020) and NUL from the end; leading characters stay.
QString TrimTrailing(const QString& text);
// The same without a copy, for comparing every record of a large table.
QStringView TrimTrailingView(QStringView text);

// Removes leading and trailing blanks (U+0020 only; tabs and U+3000 stay).
QString TrimBlanks(const QString& text);
QStringView TrimBlanksView(QStringView text);

// The numeric value of a setting text: the leading decimal number (leading blanks ignored,
// optional sign, at most one decimal point), rounded to a whole number with halves to the
// even neighbour; 0 when the text does not begin with a number. Saturates at the int range.
int NumericValue(const QString& text);

// True when the text, after ignoring blanks at both ends, is an optional sign, digits and at
// most one decimal point, with at least one digit.
bool IsPlainNumber(const QString& text);

enum class CompareMode { Exact, IgnoreCase };

// Splits text at every occurrence of delimiter. limit -1 means no limit; a limit of n gives at
// most n elements, the last one holding the rest of the text. limit 0 gives no element; an
// empty delimiter gives the whole text as the only element.
QStringList SplitText(const QString& text, const QString& delimiter, int limit = -1,
                      CompareMode mode = CompareMode::Exact);

// A size as every window shows it: whole kilobytes of 1024 bytes with the digits grouped by
// thousands ("0 KB", "1 KB", "3,584 KB"), rounded up so that nothing stored ever reads as 0. One
// unit in a column lets sizes be compared by their length, as the file lists of Chinese desktops
// show them. A negative size (not known) shows nothing.
QString sizeText(qint64 bytes);

} // namespace TextUtil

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

} // namespace TextUtil

/*
 * Trims text, reads numbers from it, splits it and formats sizes. The trimming rules live in the
 * view functions, and the QString forms wrap them, making a new string only when something was
 * cut. NumericValue and IsPlainNumber share one scanner, numberLength: the first converts the run
 * it finds, the second asks that the run fill the whole trimmed text.
 */
#include "core/TextUtil.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace TextUtil {

// The view points into the caller's characters, so it must not outlive them.
QStringView TrimTrailingView(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\0'))
        --end;
    return text.left(end);
}

QStringView TrimBlanksView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

namespace {

// The text itself (shared, no copy) when nothing was trimmed.
QString keptOrCopied(const QString& text, QStringView trimmed) {
    // Trimming only shortens, so equal sizes mean equal text.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

} // namespace

QString TrimTrailing(const QString& text) {
    return keptOrCopied(text, TrimTrailingView(text));
}

QString TrimBlanks(const QString& text) {
    return keptOrCopied(text, TrimBlanksView(text));
}

namespace {

// Length of the leading "sign digits [. digits]" run starting at pos; 0 when it holds no digit.
qsizetype numberLength(const QString& text, qsizetype pos) {
    qsizetype i = pos;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
    }
    // The sign and point count towards the length: "-12.5.3" gives 5, stopping at the second
    // point, while "+." gives 0.
    return digits ? i - pos : 0;
}

} // namespace

int NumericValue(const QString& text) {
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos) == u' ')
        ++pos;
    const qsizetype len = numberLength(text, pos);
    if (len == 0)
        return 0;
    const double value = text.mid(pos, len).toDouble();
    const double rounded = std::nearbyint(value); // default rounding mode: halves to even
    // The range is checked before the cast, because converting a double outside the int range is
    // undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

bool IsPlainNumber(const QString& text) {
    const QString t = TrimBlanks(text);
    return !t.isEmpty() && numberLength(t, 0) == t.size();
}

QStringList SplitText(const QString& text, const QString& delimiter, int limit, CompareMode mode) {
    QStringList parts;
    if (limit == 0)
        return parts;
    if (delimiter.isEmpty()) {
        parts.append(text);
        return parts;
    }
    const Qt::CaseSensitivity cs = mode == CompareMode::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
    parts.reserve(1024);
    qsizetype pos = 0;
    for (;;) {
        // With limit 2, "a,b,c" gives "a" and "b,c". A negative limit never stops the search here.
        if (limit > 0 && parts.size() == limit - 1) {
            parts.append(text.mid(pos));
            break;
        }
        const qsizetype found = text.indexOf(delimiter, pos, cs);
        if (found < 0) {
            // Text that ends with the delimiter gets an empty last element: "a," gives "a" and "".
            parts.append(text.mid(pos));
            break;
        }
        parts.append(text.mid(pos, found - pos));
        pos = found + delimiter.size();
    }
    parts.squeeze();
    return parts;
}

QString sizeText(qint64 bytes) {
    if (bytes < 0)
        return QString();
    // 1025 bytes give 1 + 1 = 2. Adding 1023 before dividing could overflow near the top of
    // qint64.
    const qint64 kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    static const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    return chinese.toString(kilobytes) + QStringLiteral(" KB");
}

} // namespace TextUtil

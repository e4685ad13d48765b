/*
 * Splits a person's name into family and given parts and joins such parts again; one test for
 * Chinese text decides both ways whether the family name leads. Input is trimmed first, and a name
 * that can't be split comes back whole instead of failing.
 */
#include "exchange/PersonName.h"

#include "core/TextUtil.h"

#include <QStringList>

namespace PersonName {

namespace {

// The two-character surnames in use today.
const QStringList& compoundSurnames() {
    static const QStringList names = QStringLiteral(
                                         "欧阳 司马 诸葛 上官 东方 皇甫 尉迟 公孙 慕容 长孙 宇文 司徒 令狐 "
                                         "夏侯 端木 独孤 南宫 西门 司空 轩辕 闻人 澹台 公冶 太史 申屠 钟离 "
                                         "濮阳 淳于 单于 呼延 赫连 万俟 东郭 百里 第五 拓跋 左丘 梁丘 完颜")
                                         .split(u' ', Qt::SkipEmptyParts);
    return names;
}

bool isHan(char16_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3007;
}

} // namespace

bool IsChinese(const QString& text) {
    const QString trimmed = TextUtil::TrimBlanks(text);
    if (trimmed.isEmpty())
        return false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c.isHighSurrogate() && i + 1 < trimmed.size()) {
            // The ++i takes the low surrogate together with the high one; the range accepted is
            // Unicode planes 2 and 3, which hold the rarer Han characters.
            const char32_t code = QChar::surrogateToUcs4(c, trimmed.at(++i));
            if (code < 0x20000 || code > 0x3FFFF)
                return false;
            continue;
        }
        if (!isHan(c.unicode()) && c != u'·')
            return false;
    }
    return true;
}

Parts Split(const QString& name) {
    const QString trimmed = TextUtil::TrimBlanks(name);
    // A middle dot passes IsChinese but joins the parts of a transliterated foreign name, so that
    // name stays whole.
    if (!IsChinese(trimmed) || trimmed.size() < 2 || trimmed.size() > 4 || trimmed.contains(u'·'))
        return {QString(), trimmed};
    // 欧阳修 gives 欧阳 and 修; 欧阳 alone is no longer than the surname and falls through to 欧 and 阳.
    for (const QString& surname : compoundSurnames())
        if (trimmed.size() > surname.size() && trimmed.startsWith(surname))
            return {surname, trimmed.mid(surname.size())};
    return {trimmed.left(1), trimmed.mid(1)};
}

QString Join(const QString& family, const QString& given) {
    const QString f = TextUtil::TrimBlanks(family);
    const QString g = TextUtil::TrimBlanks(given);
    if (f.isEmpty() || g.isEmpty())
        return f.isEmpty() ? g : f;
    if (IsChinese(f) && IsChinese(g))
        return f + g;
    return g + u' ' + f;
}

} // namespace PersonName

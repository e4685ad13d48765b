/*
 * Supplies search cases as plain data: what is typed, the field and cell it is tried against, and
 * the expected outcome. The rows go from pinyin through traditional script and full-width
 * characters to the ways of writing phone numbers, and end with the cases that must not match. The
 * function is inline, so several test programs can include it and work through the same rows.
 */
#pragma once

#include "store/ContactRecord.h"

#include <QList>
#include <QString>

// How Chinese users search: one criterion in one field against one cell, and whether it finds
// the contact. Shared by the search's own test and the command line's, which must agree.
struct ChineseSearchCase {
    // Names the case in test output; it points to a string literal, so it outlives the list.
    const char* name;
    // The field decides which rules apply: "zs" finds 张三丰 in kName, but not a cell with 张三 in it
    // in kPhone.
    int field;
    QString criterion;
    QString cell;
    bool found;
};

// Pinyin is matched character by character from any starting character: zhangsf is zhang + s + f
// for 张三丰. zf fails because it skips 三, and zhasan because only the last syllable typed may be cut
// short. A character with several readings matches under each one listed, as 曾 does with zgf and
// cengguo.
inline QList<ChineseSearchCase> chineseSearchCases() {
    // In number fields blanks, hyphens and the +86 or 0086 prefix do not count, so "+86 139 1234
    // 5678" is compared as 13912345678. Full-width letters are folded for names but not for
    // kEMail, and Latin cells stay case-sensitive.
    return {
        {"initials", kName, u"zsf"_qs, u"张三丰"_qs, true},
        {"initials of the first two", kName, u"zs"_qs, u"张三丰"_qs, true},
        {"initials inside the name", kName, u"sf"_qs, u"张三丰"_qs, true},
        {"initials ignore letter case", kName, u"ZSF"_qs, u"张三丰"_qs, true},
        {"full-width letters", kName, u"ｚｓｆ"_qs, u"张三丰"_qs, true},
        {"whole syllables", kName, u"zhangsan"_qs, u"张三丰"_qs, true},
        {"syllables inside the name", kName, u"sanfeng"_qs, u"张三丰"_qs, true},
        {"last syllable cut", kName, u"zhangs"_qs, u"张三丰"_qs, true},
        {"syllables then an initial", kName, u"zhangsf"_qs, u"张三丰"_qs, true},
        {"polyphonic surname zeng", kName, u"zgf"_qs, u"曾国藩"_qs, true},
        {"polyphonic surname ceng", kName, u"cengguo"_qs, u"曾国藩"_qs, true},
        {"surname reading shan", kName, u"shantianfang"_qs, u"单田芳"_qs, true},
        {"other reading dan", kName, u"dtf"_qs, u"单田芳"_qs, true},
        {"surname reading xie", kName, u"xiejin"_qs, u"解缙"_qs, true},
        {"other reading jie", kName, u"jiej"_qs, u"解缙"_qs, true},
        {"polyphonic in a company", kCompany, u"cckj"_qs, u"长城科技"_qs, true},
        {"pinyin of a traditional cell", kName, u"zsf"_qs, u"張三豐"_qs, true},
        {"traditional criterion, simplified cell", kName, u"張三"_qs, u"张三丰"_qs, true},
        {"simplified criterion, traditional cell", kCompany, u"长城"_qs, u"長城科技"_qs, true},
        {"traditional address", kAddress, u"海淀区"_qs, u"北京市海淀區"_qs, true},
        {"full-width digits in the cell", kAddress, u"27号"_qs, u"中关村大街２７号"_qs, true},
        {"full-width digits typed", kAddress, u"２７号"_qs, u"中关村大街27号"_qs, true},
        {"mobile with blanks", kCellPhone, u"139 1234 5678"_qs, u"13912345678"_qs, true},
        {"mobile with hyphens", kCellPhone, u"139-1234-5678"_qs, u"13912345678"_qs, true},
        {"mobile with +86", kCellPhone, u"+86 139 1234 5678"_qs, u"13912345678"_qs, true},
        {"mobile with 0086 against a written cell", kCellPhone, u"0086 13912345678"_qs, u"139-1234-5678"_qs,
         true},
        {"mobile in full-width digits", kCellPhone, u"１３９１２３４５６７８"_qs, u"13912345678"_qs, true},
        {"part of a mobile with a separator", kCellPhone, u"1234 5678"_qs, u"13912345678"_qs, true},
        {"landline with area code", kPhone, u"010 6588 1234"_qs, u"(010)6588-1234"_qs, true},
        {"exact substring still", kPhone, u"(010)"_qs, u"(010)6588-1234"_qs, true},
        {"Latin criterion in no key", kName, u"zx"_qs, u"张三丰"_qs, false},
        {"initials not of consecutive characters", kName, u"zf"_qs, u"张三丰"_qs, false},
        {"more letters than the name", kName, u"zhangsanfengx"_qs, u"张三丰"_qs, false},
        {"a cut syllable before the end", kName, u"zhasan"_qs, u"张三丰"_qs, false},
        {"Latin cell, lower-case criterion", kCompany, u"abc"_qs, u"ABC Trading"_qs, false},
        {"Latin cell has no pinyin", kName, u"zs"_qs, u"Zhang San"_qs, false},
        {"another mobile", kCellPhone, u"139 1234 5679"_qs, u"13912345678"_qs, false},
        {"pinyin in a number field", kPhone, u"zs"_qs, u"张三 010-65881234"_qs, false},
        {"e-mail stays exact", kEMail, u"ＡＢＣ"_qs, u"ABC@x.cn"_qs, false},
    };
}

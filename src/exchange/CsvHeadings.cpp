/*
 * Matches the first line of an address-book file against a table of known headings and works out
 * which file column fills each contact field. Headings and table entries are reduced to the same
 * key form, so spelling variants meet in one hash lookup. When too few headings are recognised the
 * result falls back to the fixed column order, so a caller gets a usable map either way.
 */
#include "exchange/CsvHeadings.h"

#include "exchange/CsvColumns.h"

#include <QHash>

namespace {

// What a heading stands for, beyond the twelve fields.
constexpr int kFamily = kContactFieldCount;
// Both values lie just past the last contact field, so they must never be used to index
// CsvColumnMap::column.
constexpr int kGiven = kContactFieldCount + 1;

// A heading as compared: without blanks, dashes, dots and underscores, Latin letters lower case.
QString headingKey(const QString& heading) {
    QString key;
    for (const QChar c : heading)
        if (!c.isSpace() && c != u'-' && c != u'_' && c != u'.' && c != u'"' && c != u'\uFEFF')
            key += c.toLower();
    return key;
}

// Built once, on the first call. The names go through headingKey like the file's headings, so
// "E-mail Address" and "emailaddress" share a key; a name listed under two fields would go to the
// later one.
const QHash<QString, int>& knownHeadings() {
    static const QHash<QString, int> table = [] {
        const QList<std::pair<int, const char16_t*>> names{
            {kName, u"姓名|name|全名|fullname|displayname|显示名称|显示名|联系人|联系人姓名|名称"},
            {kFamily, u"姓|姓氏|lastname|familyname|surname"},
            {kGiven, u"名|名字|firstname|givenname"},
            {kEMail, u"电子邮件地址|电子邮件|邮箱|电子邮箱|email|e-mail|emailaddress|e-mailaddress|email1value|"
                     u"e-mail1value|primaryemail|邮件地址|个人电子邮件"},
            {kHomePhone, u"住宅电话|家庭电话|宅电|homephone|家庭电话1|个人电话"},
            {kCellPhone, u"移动电话|手机|手机号|手机号码|mobilephone|mobile|cellphone|phone1value|移动电话1"},
            {kAddress, u"公司所在街道|商务地址街道|商务街道|单位地址|公司地址|地址|工作地址|businessstreet|"
                       u"businessaddress|address|address1street|address1formatted|街道"},
            {kZipCode, u"公司所在地的邮政编码|商务地址邮政编码|商务邮编|邮政编码|邮编|businesspostalcode|"
                       u"postalcode|zipcode|zip|address1postalcode|公司邮编"},
            {kHomePage, u"业务网页|网页|网站|个人网页|主页|businesswebpage|webpage|website|website1value|homepage"},
            {kPhone, u"业务电话|商务电话|办公电话|工作电话|公司电话|单位电话|电话|businessphone|workphone|"
                     u"phone|telephone|phone2value"},
            {kFax, u"业务传真|商务传真|传真|公司传真|businessfax|fax|workfax|phone3value"},
            {kCompany, u"公司|单位|公司名称|工作单位|单位名称|company|organization|organization1name|organisation"},
            {kJob, u"职务|职位|头衔|职称|jobtitle|organization1title"},
            {kDepartment, u"部门|department|organization1department"},
        };
        QHash<QString, int> t;
        for (const auto& [field, list] : names)
            for (const QString& name : QString::fromUtf16(list).split(u'|'))
                t.insert(headingKey(name), field);
        return t;
    }();
    return table;
}

} // namespace

// Inverts kContactFieldOf: kHomePhone stands at index 2 there, so column[kHomePhone] becomes 2.
CsvColumnMap CsvColumnMap::byPosition() {
    CsvColumnMap map;
    for (int i = 0; i < CsvColumns::kFieldCount; ++i)
        map.column[CsvColumns::kContactFieldOf[i]] = i;
    return map;
}

CsvColumnMap CsvColumnMap::forHeadings(const QStringList& headings) {
    CsvColumnMap map;
    // The array starts as zeros, which would make every field without a heading read column 0.
    map.column.fill(kNone);
    int found = 0;
    for (int i = 0; i < headings.size(); ++i) {
        const auto known = knownHeadings().constFind(headingKey(headings.at(i)));
        if (known == knownHeadings().cend())
            continue;
        // The two name parts are tested first because their values are out of range for column.
        int* slot = *known == kFamily ? &map.familyColumn
                    : *known == kGiven ? &map.givenColumn
                                       : &map.column[*known];
        if (*slot != kNone)
            continue; // the first column of a heading counts ("E-mail 2" and the like come later)
        *slot = i;
        // Counts filled slots, so a repeated heading adds nothing.
        ++found;
    }
    // Family and given name together already make two, so a header of just 姓,名 is read by heading.
    const bool named = map.column[kName] != kNone || map.familyColumn != kNone || map.givenColumn != kNone;
    // A name and one more known column make a header; anything less is read as today.
    if (!named || found < 2)
        return byPosition();
    // The program's own header reads the same either way.
    map.byHeading = !(map.column == byPosition().column && map.familyColumn == kNone && map.givenColumn == kNone);
    return map;
}

// With the highest index at 4 this gives 5; kNone being -1, a map without columns gives 0.
int CsvColumnMap::columnsUsed() const {
    int used = qMax(familyColumn, givenColumn);
    for (const int c : column)
        used = qMax(used, c);
    return used + 1;
}

#pragma once

#include "core/Cp936.h"

#include <QString>
#include <array>

// The twelve fields of a contact, always in this order; it is also the order of the contact
// list's columns (column 0 is the row text).
enum ContactField {
    kName = 0,
    kCompany,
    kDepartment,
    kJob,
    kAddress,
    kHomePage,
    kEMail,
    kZipCode,
    kPhone,
    kCellPhone,
    kFax,
    kHomePhone,
};

inline constexpr int kContactFieldCount = 12;
inline constexpr int kContactRecordSize = 250;

using ContactRecord = std::array<QString, kContactFieldCount>;

struct ContactFieldInfo {
    const char16_t* caption; // contact list column caption
    int width;               // bytes in the file, characters in the table
    int offset;              // byte offset in the record
    int columnTwips;         // contact list column width
};

inline constexpr std::array<ContactFieldInfo, kContactFieldCount> kContactFields{{
    {u"姓名", 20, 0, 1000},
    {u"公司", 30, 20, 1500},
    {u"部门", 10, 50, 800},
    {u"职务", 10, 60, 800},
    {u"地址", 40, 70, 2000},
    {u"网站", 40, 110, 1500},
    {u"Email", 30, 150, 1800},
    {u"邮编", 6, 180, 1200},
    {u"电话", 16, 186, 1200},
    {u"手机", 16, 202, 1500},
    {u"传真", 16, 218, 1200},
    {u"宅电", 16, 234, 1200},
}};

inline QString contactCaption(int field) {
    return QString::fromUtf16(kContactFields[field].caption);
}

// The text as the contact file keeps it: cut to the field's width in code page 936 bytes (a
// Chinese character counts two), never inside a character. Whatever fills the record panel or
// the contact list goes through this, so that the panel, the list and the file agree.
inline QString fitToField(int field, const QString& text) {
    return Cp936::cutText(text, kContactFields[field].width);
}

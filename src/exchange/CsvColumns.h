#pragma once

#include "store/ContactRecord.h"

#include <QString>
#include <array>

// The column set of the address-book CSV files that are imported and exported: twelve fields in
// the order of the Outlook Express address-book export, taken by position, never by heading.
namespace CsvColumns {

inline constexpr int kFieldCount = 12;

// The contact field (and contact list column) that each CSV field holds, CSV field 1 first.
inline constexpr std::array<ContactField, kFieldCount> kContactFieldOf{
    kName,     kEMail, kHomePhone, kCellPhone, kAddress, kZipCode,
    kHomePage, kPhone, kFax,       kCompany,   kJob,     kDepartment,
};

inline QString headerLine() {
    return QStringLiteral(
        "姓名,电子邮件地址,住宅电话,移动电话,公司所在街道,公司所在地的邮政编码,业务网页,业务电话,"
        "业务传真,公司,职务,部门");
}

} // namespace CsvColumns

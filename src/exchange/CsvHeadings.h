#pragma once

#include "store/ContactRecord.h"

#include <QStringList>
#include <array>

// Which column of an address-book file goes to which contact field. Files whose first line
// holds known headings (the program's own header; Outlook and Outlook Express in Chinese and
// English; Foxmail; Google Contacts; the files phone contact apps and WPS write) are read by
// heading, unknown columns left out; any other file by position, the first line being a header
// all the same.
struct CsvColumnMap {
    static constexpr int kNone = -1;
    // The column (from 0) of each contact field, kNone when the file has none.
    std::array<int, kContactFieldCount> column{};
    // When there is no name column: the columns whose values make up the name (PersonName::Join).
    int familyColumn = kNone;
    int givenColumn = kNone;
    bool byHeading = false;

    // The twelve fields of the CSV column set, by position.
    static CsvColumnMap byPosition();
    // The map for a file whose first line holds these headings.
    static CsvColumnMap forHeadings(const QStringList& headings);

    // Columns a data line must keep to fill the contact: one past the highest used.
    int columnsUsed() const;
    bool operator==(const CsvColumnMap&) const = default;
};

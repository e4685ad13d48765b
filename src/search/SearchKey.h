#pragma once

#include "store/ContactRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How the search compares a field. Every field matches its exact substring (case-sensitive);
// beyond that, the name, company, department, job and address match as Chinese users type them
// (pinyin, traditional or simplified characters, full-width or half-width forms) and the four
// telephone numbers match by the one rule for numbers (ComparableNumber).
enum class FieldMatch { Exact, Chinese, Number };
FieldMatch fieldMatch(int field);

// A text with each traditional character in its simplified form and each full-width form in its
// half-width one: the key on which 張三 and 张三, １３９ and 139 are the same.
QString SimplifiedHalfWidth(QStringView text);

// The search keys of one cell, made once per contact and kept while the contact is unchanged.
struct CellKey {
    // One character of a cell with Chinese characters: its readings, and the first letters of
    // them as a bit mask (bit 0 for "a"), which rules most start positions out at once.
    struct Slot {
        std::span<const std::uint16_t> readings;
        std::uint32_t initials = 0;
    };

    QString exact;           // the cell trimmed of blanks: the plain substring rule
    QString simplified;      // SimplifiedHalfWidth of it; empty when the cell has no Chinese character
    std::vector<Slot> chars; // per character of `simplified`; empty without a Chinese character
    QString number;          // for a telephone field: ComparableNumber of the cell

    CellKey() = default;
    CellKey(int field, const QString& trimmedCell, const QString& ownAreaCode);

    // Whether `letters` (lower-case a-z) are, within one run of consecutive characters, each
    // character's whole reading or its first letter, the last one possibly cut ("zs", "zsf",
    // "zhangsan", "zhangs", "sanfeng").
    bool pinyinContains(std::string_view letters) const;
};

// The keys of a contact's twelve cells, with the row as the results show it.
struct ContactKeys {
    QStringList shown; // the name trimmed of blanks, the other cells without trailing blanks
    std::array<CellKey, kContactFieldCount> cells;

    ContactKeys() = default;
    ContactKeys(const QStringList& listRow, const QString& ownAreaCode);
};

// The twelve criteria as typed, prepared once per search.
class SearchCriteria {
public:
    // A missing criterion counts as empty. Each is trimmed of blanks (U+0020 only) and is active
    // when something is left.
    explicit SearchCriteria(const QStringList& typed, const QString& ownAreaCode = {});

    bool isEmpty() const { return active_.isEmpty(); }
    // Every active criterion is found in its cell.
    bool matches(const ContactKeys& contact) const;

private:
    struct Criterion {
        int field = 0;
        FieldMatch how = FieldMatch::Exact;
        QString exact;
        QString simplified;
        std::string pinyin;  // lower-case letters when the criterion is nothing but Latin letters
        QStringList numbers; // comparable forms, with and without the own area code
    };
    static bool cellMatches(const Criterion& criterion, const CellKey& cell);

    QList<Criterion> active_;
};

/*
 * Decides whether a contact meets the criteria of a search by comparing prepared keys instead of
 * raw cells. ContactKeys turns the cells of a row into CellKeys, and SearchCriteria puts the typed
 * texts through the same conversions, so that both sides can be compared as plain substrings. When
 * that finds nothing in a Chinese field, a criterion of Latin letters is walked over the readings
 * of the cell's characters. Both sides choose their conversion through fieldMatch, so a conversion
 * changed on one side must be changed on the other.
 */
#include "search/SearchKey.h"

#include "core/ComparableNumber.h"
#include "core/TextUtil.h"
#include "search/HanCharacters.h"

#include <QStringView>
#include <algorithm>

FieldMatch fieldMatch(int field) {
    switch (field) {
    case kName:
    case kCompany:
    case kDepartment:
    case kJob:
    case kAddress:
        return FieldMatch::Chinese;
    case kPhone:
    case kCellPhone:
    case kFax:
    case kHomePhone:
        return FieldMatch::Number;
    default:
        return FieldMatch::Exact;
    }
}

namespace {

char32_t halfWidth(char32_t c) {
    // Full-width forms lie at a fixed distance from ASCII: U+FF21 less 0xFEE0 is 0x41, the letter
    // A. The ideographic space U+3000 is outside that range and needs its own case.
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    return c == 0x3000 ? U' ' : c;
}

void appendCodePoint(QString& text, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        text.append(QChar(QChar::highSurrogate(c)));
        text.append(QChar(QChar::lowSurrogate(c)));
    } else {
        text.append(QChar(static_cast<char16_t>(c)));
    }
}

template <typename Each> void forEachCodePoint(QStringView text, Each each) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate without its partner is handed on by itself, so broken text neither stops the
        // loop nor makes it read past the end.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        each(c);
    }
}

// Lower-case letters when the text is nothing but Latin letters; empty otherwise.
std::string latinLetters(QStringView text) {
    std::string letters;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            letters.push_back(static_cast<char>(u));
        else if (u >= u'A' && u <= u'Z')
            letters.push_back(static_cast<char>(u - u'A' + u'a'));
        else
            return {};
    }
    return letters;
}

// Failed (slot, letter position) pairs of one pinyin walk, so that no pair is tried twice.
class WalkMemo {
public:
    WalkMemo(std::size_t characters, std::size_t letters) : characters_(characters) {
        // One bit per pair, with letters + 1 rows because `at` runs from 0 to letters. Three
        // characters and four letters take 15 bits, which fit the 1024 of small_; a larger walk
        // fills large_, and its being non-empty is what switches words() over.
        const std::size_t bits = characters * (letters + 1);
        if (bits > small_.size() * 64)
            large_.assign((bits + 63) / 64, 0);
    }
    bool failed(std::size_t slot, std::size_t at) const {
        const std::size_t bit = at * characters_ + slot;
        return (words()[bit / 64] >> (bit % 64)) & 1U;
    }
    void markFailed(std::size_t slot, std::size_t at) {
        const std::size_t bit = at * characters_ + slot;
        words()[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }

private:
    std::uint64_t* words() { return large_.empty() ? small_.data() : large_.data(); }
    const std::uint64_t* words() const { return large_.empty() ? small_.data() : large_.data(); }

    std::size_t characters_;
    std::array<std::uint64_t, 16> small_{};
    std::vector<std::uint64_t> large_;
};

// Spends the letters from `at` on the characters from `slot` onward, without skipping a character.
// On 张三, "zs" takes the z of zhang and then finds "s" at the start of san, while "zhangs" takes
// zhang whole first. Each reading of a character is a branch of its own.
bool walk(const std::vector<CellKey::Slot>& chars, std::size_t slot, std::string_view letters, std::size_t at,
          WalkMemo& memo) {
    if (at == letters.size())
        return true;
    // The end of chars is tested first, as neither chars nor the memo has an entry for it. A
    // character without readings ends the run.
    if (slot == chars.size() || chars[slot].readings.empty() || memo.failed(slot, at))
        return false;
    const std::string_view rest = letters.substr(at);
    for (std::uint16_t reading : chars[slot].readings) {
        const std::string_view syllable = HanCharacters::syllable(reading);
        if (syllable.empty() || syllable[0] != rest[0])
            continue;
        // The last character may be cut anywhere (its initial is the shortest cut).
        if (syllable.starts_with(rest))
            return true;
        if (rest.starts_with(syllable) && walk(chars, slot + 1, letters, at + syllable.size(), memo))
            return true;
        if (walk(chars, slot + 1, letters, at + 1, memo))
            return true;
    }
    // Success depends on nothing but slot and at, so a failure also holds for a later route to the
    // same pair, even one from another start.
    memo.markFailed(slot, at);
    return false;
}

} // namespace

QString SimplifiedHalfWidth(QStringView text) {
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text,
                     [&out](char32_t c) { appendCodePoint(out, halfWidth(HanCharacters::simplified(c))); });
    return out;
}

CellKey::CellKey(int field, const QString& trimmedCell, const QString& ownAreaCode) : exact(trimmedCell) {
    switch (fieldMatch(field)) {
    case FieldMatch::Exact:
        return;
    case FieldMatch::Number:
        number = ComparableNumber(exact, ownAreaCode);
        return;
    case FieldMatch::Chinese:
        break;
    }
    // A cell of Latin letters, digits and signs only is told apart without building anything.
    if (std::none_of(trimmedCell.begin(), trimmedCell.end(), [](QChar c) { return c.unicode() >= 0x3000; }))
        return;
    std::vector<Slot> keySlots;
    keySlots.reserve(static_cast<std::size_t>(trimmedCell.size()));
    QString key;
    key.reserve(trimmedCell.size());
    bool anyReading = false;
    forEachCodePoint(trimmedCell, [&](char32_t c) {
        const char32_t s = halfWidth(HanCharacters::simplified(c));
        appendCodePoint(key, s);
        Slot slot;
        slot.readings = HanCharacters::readings(s);
        // A simplified form without readings must not cost the character its pinyin, so the
        // original is asked too.
        if (slot.readings.empty())
            slot.readings = HanCharacters::readings(c);
        // Readings that begin with c and z set bits 2 and 25.
        for (std::uint16_t reading : slot.readings)
            slot.initials |= std::uint32_t{1} << (HanCharacters::syllable(reading)[0] - 'a');
        anyReading = anyReading || !slot.readings.empty();
        keySlots.push_back(slot);
    });
    // A cell without Chinese characters keeps to the plain rule.
    if (!anyReading)
        return;
    // Both are filled together or not at all; an empty simplified stops cellMatches after the
    // exact rule.
    simplified = std::move(key);
    chars = std::move(keySlots);
}

bool CellKey::pinyinContains(std::string_view letters) const {
    // Criteria that are not purely Latin arrive with empty letters, which walk would count as
    // found.
    if (letters.empty() || chars.empty())
        return false;
    // Relies on lower-case a-z, as latinLetters delivers; another character would give a wrong
    // shift.
    const std::uint32_t first = std::uint32_t{1} << (letters[0] - 'a');
    WalkMemo memo(chars.size(), letters.size());
    for (std::size_t start = 0; start < chars.size(); ++start)
        if ((chars[start].initials & first) && walk(chars, start, letters, 0, memo))
            return true;
    return false;
}

ContactKeys::ContactKeys(const QStringList& listRow, const QString& ownAreaCode) {
    shown.reserve(kContactFieldCount);
    for (int k = 0; k < kContactFieldCount; ++k) {
        // QStringList::value gives an empty string past the end, so a short row yields empty
        // cells.
        const QString cell = listRow.value(k);
        shown.append(k == kName ? TextUtil::TrimBlanks(cell) : TextUtil::TrimTrailing(cell));
        cells[k] = CellKey(k, TextUtil::TrimBlanks(cell), ownAreaCode);
    }
}

SearchCriteria::SearchCriteria(const QStringList& typed, const QString& ownAreaCode) {
    for (int k = 0; k < kContactFieldCount && k < typed.size(); ++k) {
        const QStringView trimmed = TextUtil::TrimBlanksView(typed[k]);
        if (trimmed.isEmpty())
            continue;
        Criterion c;
        c.field = k;
        c.how = fieldMatch(k);
        c.exact = trimmed.toString();
        if (c.how == FieldMatch::Chinese) {
            c.simplified = SimplifiedHalfWidth(trimmed);
            // Taken from the converted text, so letters typed full-width search by pinyin as well.
            c.pinyin = latinLetters(c.simplified);
        } else if (c.how == FieldMatch::Number) {
            // A cell may match either form. Without an own area code both passes give the same
            // one, which is kept once.
            for (const QString& area : {ownAreaCode, QString()}) {
                const QString number = ComparableNumber(c.exact, area);
                if (!number.isEmpty() && !c.numbers.contains(number))
                    c.numbers.append(number);
            }
        }
        active_.append(std::move(c));
    }
}

bool SearchCriteria::cellMatches(const Criterion& criterion, const CellKey& cell) {
    // Comes first for each kind of field, so a text that gives no comparable number can still be
    // found as typed.
    if (cell.exact.contains(criterion.exact))
        return true;
    switch (criterion.how) {
    case FieldMatch::Exact:
        return false;
    case FieldMatch::Number:
        if (cell.number.isEmpty())
            return false;
        for (const QString& number : criterion.numbers)
            if (cell.number.contains(number))
                return true;
        return false;
    case FieldMatch::Chinese:
        if (cell.simplified.isEmpty())
            return false;
        return cell.simplified.contains(criterion.simplified) || cell.pinyinContains(criterion.pinyin);
    }
    return false;
}

// Without active criteria nothing is rejected and each contact matches.
bool SearchCriteria::matches(const ContactKeys& contact) const {
    for (const Criterion& c : active_)
        if (!cellMatches(c, contact.cells[c.field]))
            return false;
    return true;
}

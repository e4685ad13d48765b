/*
 * Looks up a character's readings and its simplified form in the generated tables. Both lookups
 * take the same three ways: below U+3000 there is nothing to find, up to U+9FFF an index gives the
 * position at once, and above that a binary search runs. readings returns numbers, which syllable
 * turns into letters.
 */
#include "search/HanCharacters.h"

#include <algorithm>
#include <array>

namespace {

// firstReading and readingCount select a slice of kReadings. The generated rows fill both structs
// by position, so the member order must match what the generator writes, and both must be declared
// before the include.
struct HanEntry {
    char32_t codePoint;
    std::uint32_t firstReading;
    std::uint8_t readingCount;
};
struct SimplifiedEntry {
    char32_t traditional;
    char32_t simplified;
};

#include "HanTable.inc"

// The characters a Chinese text is made of lie between U+3000 and U+9FFF: for them both
// lookups are one index, made once from the sorted tables; the rest are searched.
constexpr char32_t kDenseFirst = 0x3000;
constexpr char32_t kDenseLast = 0x9FFF;
constexpr std::size_t kDenseSize = kDenseLast - kDenseFirst + 1;
// The index stores position + 1 in 16 bits with 0 meaning none, so the tables must stay small
// enough for that to fit.
static_assert(std::size(kHan) < 0xFFFF && std::size(kSimplified) < 0xFFFF);

// Two arrays of 0x7000 (28672) two-byte slots, 112 KiB together; U+4E00 has slot 0x1E00.
struct DenseIndex {
    // Position + 1 in kHan and in kSimplified; 0 for none.
    std::array<std::uint16_t, kDenseSize> han{};
    std::array<std::uint16_t, kDenseSize> simplified{};

    DenseIndex() {
        for (std::size_t i = 0; i < std::size(kHan); ++i)
            if (kHan[i].codePoint >= kDenseFirst && kHan[i].codePoint <= kDenseLast)
                han[kHan[i].codePoint - kDenseFirst] = static_cast<std::uint16_t>(i + 1);
        for (std::size_t i = 0; i < std::size(kSimplified); ++i)
            if (kSimplified[i].traditional >= kDenseFirst && kSimplified[i].traditional <= kDenseLast)
                simplified[kSimplified[i].traditional - kDenseFirst] = static_cast<std::uint16_t>(i + 1);
    }
};

const DenseIndex& denseIndex() {
    // Built at the first lookup and only once, even if several threads arrive together.
    static const DenseIndex index;
    return index;
}

const HanEntry* findHan(char32_t c) {
    if (c < kDenseFirst)
        return nullptr;
    if (c <= kDenseLast) {
        const std::uint16_t at = denseIndex().han[c - kDenseFirst];
        return at != 0 ? &kHan[at - 1] : nullptr;
    }
    // The search needs kHan sorted by code point, which the generator gets from its ordered map.
    // lower_bound may stop at a larger character, hence the equality test.
    const auto* it =
        std::lower_bound(std::begin(kHan), std::end(kHan), c,
                         [](const HanEntry& e, char32_t wanted) { return e.codePoint < wanted; });
    return it != std::end(kHan) && it->codePoint == c ? it : nullptr;
}

} // namespace

namespace HanCharacters {

std::span<const std::uint16_t> readings(char32_t c) {
    const HanEntry* entry = findHan(c);
    if (entry == nullptr)
        return {};
    return std::span<const std::uint16_t>(kReadings).subspan(entry->firstReading, entry->readingCount);
}

std::string_view syllable(std::uint16_t reading) {
    // A number beyond the table gives an empty view instead of reading past its end.
    return reading < std::size(kSyllables) ? kSyllables[reading] : std::string_view();
}

char32_t simplified(char32_t c) {
    if (c < kDenseFirst)
        return c;
    if (c <= kDenseLast) {
        const std::uint16_t at = denseIndex().simplified[c - kDenseFirst];
        return at != 0 ? kSimplified[at - 1].simplified : c;
    }
    const auto* it =
        std::lower_bound(std::begin(kSimplified), std::end(kSimplified), c,
                         [](const SimplifiedEntry& e, char32_t wanted) { return e.traditional < wanted; });
    return it != std::end(kSimplified) && it->traditional == c ? it->simplified : c;
}

} // namespace HanCharacters

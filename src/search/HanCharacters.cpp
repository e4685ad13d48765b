#include "search/HanCharacters.h"

#include <algorithm>

namespace {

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

} // namespace

namespace HanCharacters {

std::span<const std::uint16_t> readings(char32_t c) {
    const auto* it = std::lower_bound(std::begin(kHan), std::end(kHan), c,
                                      [](const HanEntry& e, char32_t wanted) { return e.codePoint < wanted; });
    if (it == std::end(kHan) || it->codePoint != c)
        return {};
    return std::span<const std::uint16_t>(kReadings).subspan(it->firstReading, it->readingCount);
}

std::string_view syllable(std::uint16_t reading) {
    return reading < std::size(kSyllables) ? kSyllables[reading] : std::string_view();
}

char32_t simplified(char32_t c) {
    const auto* it = std::lower_bound(std::begin(kSimplified), std::end(kSimplified), c,
                                      [](const SimplifiedEntry& e, char32_t wanted) { return e.traditional < wanted; });
    return it != std::end(kSimplified) && it->traditional == c ? it->simplified : c;
}

} // namespace HanCharacters

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// What search knows of a Chinese character, from a table made when the program is built: its
// Mandarin readings without tones (every reading, a surname's own reading among them) and its
// simplified form.
namespace HanCharacters {

// Reading numbers of the character; empty when it is no Chinese character the table knows.
std::span<const std::uint16_t> readings(char32_t c);
// The reading with that number, lower-case letters ("zhang", "lv").
std::string_view syllable(std::uint16_t reading);
// OpenCC's simplified form of a traditional character; any other character as it is.
char32_t simplified(char32_t c);

} // namespace HanCharacters

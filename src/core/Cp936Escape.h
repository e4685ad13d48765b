#pragma once

// A byte that is not valid code page 936 decodes to a code unit of its own, U+DC80 to U+DCFF, so
// that it is written back unchanged; the decoding table never gives one of these for a character.
inline constexpr char16_t kEscapeBase = 0xDC00;

inline constexpr bool isEscapedByte(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

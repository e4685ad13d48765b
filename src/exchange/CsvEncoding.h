#pragma once

#include <QByteArray>

// Which encoding an address-book file to import is written in. Outlook Express and Chinese
// Windows tools write code page 936; newer tools write UTF-8, with or without a byte-order mark.
namespace CsvEncoding {

enum class Kind { Cp936, Utf8, Utf16LE, Utf16BE };

struct Guess {
    Kind kind = Kind::Cp936;
    qsizetype bomLength = 0; // bytes of the byte-order mark to skip
};

// A byte-order mark decides first. Otherwise the whole file goes to uchardet, and its answer
// UTF-8 is taken only when the bytes are valid UTF-8 holding at least one character of three or
// more bytes; everything else is code page 936 (see the source for why).
Guess guess(const QByteArray& bytes);

} // namespace CsvEncoding

#pragma once

#include <QByteArray>

// Which encoding an address-book file to import is written in. Outlook Express and Chinese
// Windows tools write code page 936 (GBK), newer ones GB18030; online address books write
// UTF-8, Excel and WPS UTF-8 with a byte-order mark or, as "Unicode text", UTF-16.
namespace CsvEncoding {

enum class Kind { Cp936, Gb18030, Utf8, Utf16LE, Utf16BE, Other };

struct Guess {
    Kind kind = Kind::Cp936;
    qsizetype bomLength = 0; // bytes of the byte-order mark to skip
    QByteArray charset;      // for Other: the character set uchardet named
};

// A byte-order mark decides first. Bytes that are valid UTF-8 are UTF-8 when they hold a
// character of three bytes (every Chinese character) or when every word they spell is
// plausible (see PlausibleUtf8Words); else valid code page 936 is code page 936, valid GB18030
// is GB18030, and what uchardet names (when iconv reads the file in it) is that; the rest is
// code page 936, whose reading keeps unknown bytes as they are.
Guess guess(const QByteArray& bytes);

// Whether text read as UTF-8 without characters of three bytes spells words a person writes:
// GBK Chinese read as UTF-8 becomes two-byte characters such as "¬ë" (卢毛) or "лʯ" (谢石).
// A word (a run of letters) with accented Latin letters must hold a plain ASCII letter too
// ("José", "Müller"); a word of Greek, Cyrillic, Armenian, Hebrew or Arabic letters must be of
// that one script alone; C1 control characters and IPA letters are never plausible.
bool PlausibleUtf8Words(const QString& text);

} // namespace CsvEncoding

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Stored files hold text in code page 936 (GBK), where a Chinese character takes two bytes.
// Bytes that are not valid GBK decode to U+DC80..U+DCFF ("escaped bytes") and encode back to
// the same byte, so a field read and written unchanged stays byte-identical.
namespace Cp936 {

// Text to code page 936; characters the code page cannot hold become "?".
QByteArray encode(const QString& text);

// Code page 936 to text; never fails.
QString decode(const QByteArray& bytes);
QString decode(const char* data, qsizetype size);

// Length in bytes of one character starting at bytes[pos] (1 or 2).
qsizetype charLength(const QByteArray& bytes, qsizetype pos);

// Longest prefix of whole characters that takes at most maxBytes bytes.
QByteArray cutBytes(const QByteArray& bytes, qsizetype maxBytes);

// The text cut so that its code page form takes at most maxBytes bytes.
QString cutText(const QString& text, qsizetype maxBytes);

// A fixed-width field: encoded, cut to whole characters, padded with blanks to width bytes.
QByteArray fixedField(const QString& text, qsizetype width);

// The characters of the text that the code page cannot hold (and encode would turn into "?"),
// each once, in the order they first appear; a character outside the Basic Multilingual Plane
// is one entry. Escaped bytes are not listed: they go back to the bytes they came from.
QStringList unencodable(const QString& text);

// The sentence that names such characters for the user, in Chinese, each with its code
// (U+20000): a character the font lacks shows as an empty box.
QString unencodableSentence(const QStringList& characters);

// A box of a window and the text it holds; name is what the window calls the box ("姓 名").
struct Box {
    QString name;
    QString text;
};
// Empty when the code page holds the text of every box; otherwise the sentence that names, box
// by box, the characters it cannot hold, each with its code.
QString unencodableInBoxes(const QList<Box>& boxes);

} // namespace Cp936

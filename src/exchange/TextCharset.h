#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Texts in the character sets other programs write (GB18030, BIG5, ISO-8859-1, UTF-16 …),
// converted through iconv.
namespace TextCharset {

// Whether iconv knows the character set of that name.
bool known(const QByteArray& charset);

// The bytes converted from the character set to UTF-8; nullopt when the character set is
// unknown or the bytes are not valid in it.
std::optional<QByteArray> toUtf8(const QByteArray& charset, QByteArrayView bytes);

// Whether the bytes are valid in the character set (converted a slice at a time, nothing kept).
bool valid(const QByteArray& charset, QByteArrayView bytes);

// The same as text.
std::optional<QString> decode(const QByteArray& charset, QByteArrayView bytes);

} // namespace TextCharset

#pragma once

#include "telephony/NumberFacts.h"

#include <QString>
#include <optional>

// The numbering plan's answers about numbers, from the number module beside the program
// (../lib/velmora/velmora-phonenumbers.so), loaded when a number first needs it, once per
// process. Without the module (a broken installation) nothing is known about any number and
// callers go on with what they have.
namespace PhoneNumbers {

QString pathFor(const QString& executableFolder);

// Loads the module at path, for this process, when none is loaded yet. False when it cannot be
// used; error says why, for the user.
bool load(const QString& path, QString* error = nullptr);
bool loaded();

// The facts of text (a number as a caller ID or a box holds it); nullopt when the module cannot
// be loaded.
std::optional<NumberFacts> facts(const QString& text);

// The place and kind of a number in Chinese, for showing: "江苏 常州 手机", "北京 固定电话",
// "全国 400 电话", "服务号码"; empty when the numbering plan does not know it.
QString placeText(const NumberFacts& facts);
QString placeText(const QString& number);

} // namespace PhoneNumbers

#pragma once

#include <QString>

// A person's name in its family and given parts, as address books outside the program keep it.
namespace PersonName {

struct Parts {
    QString family;
    QString given;
};

// Whether the text holds Chinese characters and nothing else (blanks around it aside).
bool IsChinese(const QString& text);

// A Chinese name of two to four characters as family and given name: a compound surname (欧阳,
// 司马, 诸葛 …) when the name begins with one and leaves a given name, else the first character.
// Any other name comes back whole as the given name, with no family name.
Parts Split(const QString& name);

// The parts as one name: family first without a blank when both are Chinese (张 + 三 is 张三),
// given name first with a blank otherwise (John + Smith is "John Smith"); a missing part leaves
// the other alone.
QString Join(const QString& family, const QString& given);

} // namespace PersonName

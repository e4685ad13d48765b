#pragma once

#include "gui/AppLook.h"

#include <QFont>
#include <QRect>

// Shared look of the desktop-integration windows.
namespace WindowLook {

// Twips to pixels (15 twips per pixel at 96 dots per inch).
constexpr int tw(int twips) {
    return (twips + 7) / 15;
}
constexpr QRect twRect(int left, int top, int width, int height) {
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

// "宋体" 9 pt, with the installed CJK fonts as the fallback.
inline QFont songTi(const QFont& base, int pointSize = 9) {
    return AppLook::songTi(base, pointSize);
}

} // namespace WindowLook

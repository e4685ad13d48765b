#pragma once

#include "gui/GuiLayer.h"

#include <QRect>

// Window geometry is laid out in twips; 15 twips make one pixel at 96 dots per inch (Qt scales
// the pixels on high-DPI screens).
constexpr int tw(int twips) {
    return (twips + 7) / 15;
}

constexpr QRect twRect(int left, int top, int width, int height) {
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

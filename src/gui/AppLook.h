#pragma once

#include "gui/GuiLayer.h"

#include <QFont>
#include <QStringList>

class QApplication;

// What every window of the program shares: its font and the application-wide settings made
// once at start (names, icon, focus drawing, window placement).
class AppLook {
public:
    // "宋体" first, then the Song/Ming faces a Debian desktop offers, then a sans-serif face
    // so Chinese always renders.
    static QStringList fontFamilies();
    // "宋体" at the given size (9 pt unless stated).
    static QFont songTi(int pointSize = 9);
    static QFont songTi(const QFont& base, int pointSize = 9);

    // The application's name, icon, font and look. Titles stay exactly as each window sets
    // them: no display name is set, since window systems would append it to every caption.
    static void apply(QApplication& app);
};

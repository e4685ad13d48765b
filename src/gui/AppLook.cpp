/*
 * Builds the Song-face font and applies it with the program's name, icon and style in one pass,
 * which needs an existing QApplication.
 */
#include "gui/AppLook.h"

#include "gui/FocusStyle.h"
#include "gui/WindowPlacement.h"
#include "gui/ProgramIcon.h"

#include <QApplication>

QStringList AppLook::fontFamilies() {
    return {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

QFont AppLook::songTi(int pointSize) {
    return songTi(QFont(), pointSize);
}

QFont AppLook::songTi(const QFont& base, int pointSize) {
    QFont font(base);
    font.setFamilies(fontFamilies());
    font.setPointSize(pointSize);
    return font;
}

void AppLook::apply(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(ProgramIcon::icon());
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    // Only family and size are replaced; weight and other attributes of the current application
    // font carry over.
    QApplication::setFont(songTi(QApplication::font()));
    // QApplication takes ownership of the style object, so nothing here deletes it.
    QApplication::setStyle(new FocusStyle);
    app.installEventFilter(new WindowPlacement(&app));
}

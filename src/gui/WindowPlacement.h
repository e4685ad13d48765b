#pragma once

#include "gui/GuiLayer.h"

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

// Where windows go on the screen. Every window is kept inside the screen's available area
// (with its title and menu bar on screen, whatever the scale factor or screen size); windows
// that belong to an owner are centred on it.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Top-left corner of a frame of the given size centred on `owner`, moved inside `available`.
    static QPoint centred(QSize frame, const QRect& owner, const QRect& available);
    // Top-left corner that keeps `frame` inside `available`. A frame larger than the area keeps
    // its top-left corner (the title and the menu bar) on screen.
    static QPoint keptInside(const QRect& frame, const QRect& available);
    // `wanted` cut down to what fits in `available` once the frame is added.
    static QSize fitted(QSize wanted, QSize available, const QMargins& frame);

    // The available area of the screen the window is on.
    static QRect availableArea(const QWidget* window);
    // The window system's frame around a window. Before its first showing that frame is not
    // known yet; another window's frame stands in for it (they share one decoration).
    static QMargins frameMargins(const QWidget* window);

    static void centreOnOwner(QWidget* window, QWidget* owner);
    static void centreOnScreen(QWidget* window);
    // Gives a fixed-size window the size it wants, or as much of it as the screen holds.
    static void fitToScreen(QWidget* window, QSize wanted);

protected:
    // Installed on the application: a window being shown is moved inside the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/*
 * Turns window sizes, frame margins and screen areas into positions, then moves or sizes the
 * windows. The calculations in centred, keptInside and fitted touch no widget; the other functions
 * supply their input and apply the result. Positions refer to the outer frame, while a widget's
 * size() leaves the frame out, so the margins are added before placing and taken off before
 * sizing. The event filter corrects whatever position a window has when its Show event arrives.
 */
#include "gui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// The near edge is settled last, so it wins when the length does not fit. In an area from 0 to
// 1920, start 1800 with length 300 gives 1620; with length 2000 it gives -80, then 0.
int clampedStart(int start, int length, int areaStart, int areaLength) {
    if (start + length > areaStart + areaLength)
        start = areaStart + areaLength - length;
    return std::max(start, areaStart);
}

QMargins marginsOf(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// Windows the user moves about: not menus, tool tips, or windows the window manager leaves
// alone (the notification-area icon's).
bool placeable(const QWidget* w) {
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    // Compared as whole values: popups and tool tips also contain the Qt::Window bit, so a bit
    // test would let them through.
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !(w->windowFlags() & (Qt::BypassWindowManagerHint | Qt::FramelessWindowHint));
}

} // namespace

QPoint WindowPlacement::centred(QSize frame, const QRect& owner, const QRect& available) {
    const QPoint topLeft(owner.left() + (owner.width() - frame.width()) / 2,
                         owner.top() + (owner.height() - frame.height()) / 2);
    return keptInside(QRect(topLeft, frame), available);
}

QPoint WindowPlacement::keptInside(const QRect& frame, const QRect& available) {
    // availableArea returns an invalid rectangle when there is no screen; the position then stays
    // as it is.
    if (!available.isValid())
        return frame.topLeft();
    return QPoint(clampedStart(frame.left(), frame.width(), available.left(), available.width()),
                  clampedStart(frame.top(), frame.height(), available.top(), available.height()));
}

QSize WindowPlacement::fitted(QSize wanted, QSize available, const QMargins& frame) {
    if (!available.isValid())
        return wanted;
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // The floor of 1 by 1 keeps margins larger than the area from giving a negative size.
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

QRect WindowPlacement::availableArea(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins WindowPlacement::frameMargins(const QWidget* window) {
    if (window->testAttribute(Qt::WA_WState_Created) && window->isVisible())
        return marginsOf(window);
    // Visible windows without margins are passed over, since they tell nothing about the
    // decoration.
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && placeable(other) && !marginsOf(other).isNull())
            return marginsOf(other);
    return QMargins();
}

void WindowPlacement::centreOnOwner(QWidget* window, QWidget* owner) {
    if (!owner || !owner->window()->isVisible()) {
        centreOnScreen(window);
        return;
    }
    window->ensurePolished();
    // A size set explicitly is kept; otherwise the polished layout decides it, and this must
    // happen before the size is used for centring.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QMargins m = frameMargins(window);
    const QSize frame = window->size().grownBy(m);
    window->move(centred(frame, owner->window()->frameGeometry(), availableArea(owner)));
}

void WindowPlacement::centreOnScreen(QWidget* window) {
    const QRect area = availableArea(window);
    const QSize frame = window->size().grownBy(frameMargins(window));
    window->move(centred(frame, area, area));
}

void WindowPlacement::fitToScreen(QWidget* window, QSize wanted) {
    window->setFixedSize(fitted(wanted, availableArea(window).size(), frameMargins(window)));
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (placeable(window)) {
            const QRect frame(window->pos(), window->size().grownBy(frameMargins(window)));
            const QPoint inside = keptInside(frame, availableArea(window));
            if (inside != frame.topLeft())
                window->move(inside);
        }
    }
    return QObject::eventFilter(watched, event);
}

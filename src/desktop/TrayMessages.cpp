/*
 * Translates Qt mouse events and icon activations into numbered mouse messages, and those messages
 * into the icon's events. The functions keep no state, and every message the two producers return
 * has an entry in eventForMessage.
 */
#include "desktop/TrayMessages.h"

namespace TrayMessages {

std::optional<TrayEvent> eventForMessage(int message) {
    switch (message) {
    case WM_MOUSEMOVE:
        return TrayEvent{Event::MouseMove, 0};
    case WM_LBUTTONDOWN:
        return TrayEvent{Event::MouseDown, 1};
    case WM_LBUTTONUP:
        return TrayEvent{Event::MouseUp, 1};
    case WM_LBUTTONDBLCLK:
        return TrayEvent{Event::MouseDblClick, 1};
    case WM_RBUTTONDOWN:
        return TrayEvent{Event::MouseDown, 2};
    case WM_RBUTTONUP:
        return TrayEvent{Event::MouseUp, 2};
    case WM_RBUTTONDBLCLK:
        return TrayEvent{Event::MouseDblClick, 2};
    default:
        return std::nullopt;
    }
}

std::optional<int> messageForMouseEvent(QEvent::Type type, Qt::MouseButton button) {
    // Tested before the button, since a move carries Qt::NoButton and would otherwise end as
    // nullopt below.
    if (type == QEvent::MouseMove)
        return WM_MOUSEMOVE;
    int base = 0;
    if (button == Qt::LeftButton)
        base = WM_LBUTTONDOWN;
    else if (button == Qt::RightButton)
        base = WM_RBUTTONDOWN;
    else
        return std::nullopt;
    // Relies on each button's messages being consecutive as down, up, double click: a right
    // release gives 516 + 1 = 517.
    switch (type) {
    case QEvent::MouseButtonPress:
        return base;
    case QEvent::MouseButtonRelease:
        return base + 1;
    case QEvent::MouseButtonDblClick:
        return base + 2;
    default:
        return std::nullopt;
    }
}

QList<int> messagesForActivation(Activation activation) {
    switch (activation) {
    case Activation::Trigger:
        return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case Activation::DoubleClick:
        // Only the second half of the click: 515 then 514, without the first press and release.
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case Activation::Context:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case Activation::MiddleClick:
    case Activation::Unknown:
        return {};
    }
    return {};
}

} // namespace TrayMessages

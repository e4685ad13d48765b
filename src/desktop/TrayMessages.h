#pragma once

#include <QEvent>
#include <QList>
#include <Qt>
#include <optional>

// What the notification-area icon reports, turned into the icon control's events.
//
// The icon's mouse activity is first expressed as the window message the control's table is
// written in (mouse move 512, left down 513 ... right double click 518), then looked up in that
// table. Qt delivers a double click as press, release, double click, release, which is the
// same order as that table's messages.
namespace TrayMessages {

enum Message : int {
    WM_MOUSEMOVE = 512,
    WM_LBUTTONDOWN = 513,
    WM_LBUTTONUP = 514,
    WM_LBUTTONDBLCLK = 515,
    WM_RBUTTONDOWN = 516,
    WM_RBUTTONUP = 517,
    WM_RBUTTONDBLCLK = 518,
};

enum class Event { MouseMove, MouseDown, MouseUp, MouseDblClick };

struct TrayEvent {
    Event event;
    int button; // 1 left, 2 right; 0 for MouseMove
    friend bool operator==(const TrayEvent&, const TrayEvent&) = default;
};

// The control's table: the event for a mouse message, or none.
std::optional<TrayEvent> eventForMessage(int message);

// The message for a mouse event seen on the icon; none for the middle button and the others.
std::optional<int> messageForMouseEvent(QEvent::Type type, Qt::MouseButton button);

// Desktops that only report activations (the StatusNotifierItem protocol) give no presses and
// releases; each activation stands for the messages of the click it reports.
enum class Activation { Trigger, DoubleClick, Context, MiddleClick, Unknown };
QList<int> messagesForActivation(Activation activation);

} // namespace TrayMessages

/*
 * Adds focus drawing on top of the base style by raising a state flag during each draw call and
 * painting extra marks for item views and push buttons. The three draw methods share one scope
 * guard that changes the caller's option and puts it back on return. Labels are handled through
 * events instead: polish() installs this style as their event filter, and unpolish() takes it
 * away.
 */
#include "gui/FocusStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>

namespace {

// A disabled control gets no extra mark, even if its option still carries the focus flag.
bool focused(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_Enabled);
}

// The base style draws the focus only after the user has moved it with the keyboard in that
// window; here the focus shows from the start (the first control of a window has it at once).
class KeyboardFocusShown {
public:
    // The caller's option is changed in place, since a copy as plain QStyleOption would lose the
    // fields of its derived type. The full state is saved first; nested guards on one option
    // unwind in reverse order, so each restores what it found.
    explicit KeyboardFocusShown(const QStyleOption* option)
        : option_(const_cast<QStyleOption*>(option)), saved_(option->state) {
        if (option_->state & QStyle::State_HasFocus)
            option_->state |= QStyle::State_KeyboardFocusChange;
    }
    ~KeyboardFocusShown() { option_->state = saved_; }
    // A copy would restore the state a second time, possibly after the option is gone.
    KeyboardFocusShown(const KeyboardFocusShown&) = delete;
    KeyboardFocusShown& operator=(const KeyboardFocusShown&) = delete;

private:
    QStyleOption* option_;
    QStyle::State saved_;
};

bool hasKeyboardLinks(const QLabel* label) {
    return (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard) &&
           label->text().contains(QStringLiteral("<a "), Qt::CaseInsensitive);
}

} // namespace

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    const KeyboardFocusShown shown(option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The frame is painted after the base style, which would otherwise cover it.
    if (element == PE_Frame && focused(option) && qobject_cast<const QAbstractItemView*>(widget)) {
        painter->save();
        painter->setPen(option->palette.color(QPalette::Highlight));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // -1: a width of 100 becomes 99 and covers pixels 0 to 99. The second, inset rectangle
        // makes the border two pixels thick.
        const QRect outer = option->rect.adjusted(0, 0, -1, -1);
        painter->drawRect(outer);
        painter->drawRect(outer.adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const KeyboardFocusShown shown(option);
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && focused(option)) {
        QStyleOptionFocusRect focus;
        // Copied before the next two assignments, because it also brings the button's whole
        // rectangle. The copied state still has the keyboard flag raised by the guard, so the base
        // style does not hold the focus rectangle back.
        focus.QStyleOption::operator=(*option);
        focus.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
        focus.backgroundColor = option->palette.color(QPalette::Button);
        QProxyStyle::drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    const KeyboardFocusShown shown(option);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void FocusStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // Installing the same filter again does not double it, so a repeated polish does no harm.
    if (qobject_cast<QLabel*>(widget))
        widget->installEventFilter(this);
}

void FocusStyle::unpolish(QWidget* widget) {
    if (qobject_cast<QLabel*>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool FocusStyle::eventFilter(QObject* watched, QEvent* event) {
    // Tab into a label with links: the label itself would show nothing until a second Tab
    // reaches its first link, so that link takes the focus at once.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason) {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && hasKeyboardLinks(label)) {
            // sendEvent delivers at once, so an event on the stack is enough. The label handles
            // this Tab before the focus event itself, which is passed on below.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(label, &tab);
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

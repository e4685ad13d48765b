/*
 * Turns a plain text label into a link that mouse and keyboard can both activate, each ending in
 * clicked(). The look is fixed in the constructor; the handlers add the click logic and a focus
 * frame.
 */
#include "desktop/LinkLabel.h"

#include "gui/ProgramIcon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

LinkLabel::LinkLabel(const QString& text, const QColor& colour, bool underline, QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    QPalette palette = this->palette();
    // Setting all three groups keeps the colour the same when the window loses activation or the
    // label is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, colour);
    setPalette(palette);
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    setCursor(ProgramIcon::handCursor());
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("链接"));
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left button pressed and released on the label; dragging off before release
    // cancels it. It is worked out before pressed_ is cleared.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    // These keys stop here; passed on, Enter could reach a surrounding dialog and press its
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

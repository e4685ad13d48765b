#pragma once

#include "gui/GuiLayer.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The input box: a prompt, one line of text and 确定 / 取消. It is wide enough to show its
// default text whole (an entry being changed must be readable at both ends), up to the width
// of the screen, and wraps a long prompt.
class InputBox : public QDialog {
    Q_OBJECT
public:
    InputBox(QWidget* parent, const QString& title, const QString& prompt, const QString& defaultText);

    QString text() const;
    QLineEdit* edit() const { return edit_; }
    QLabel* promptLabel() const { return prompt_; }

    // The narrowest input box, in pixels.
    static constexpr int kMinimumWidth = 400;
    // Width of an input box that wants `wanted` pixels to show its text whole, on a screen
    // with `screenWidth` pixels of room (0: unknown).
    static int widthFor(int wanted, int screenWidth);

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};

#pragma once

#include "gui/GuiLayer.h"

#include <QLineEdit>

// A box whose input is masked, each character shown as "*" (whatever the style would draw).
inline void MaskWithStars(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

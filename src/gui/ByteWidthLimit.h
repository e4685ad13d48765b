#pragma once

#include "gui/GuiLayer.h"

#include <QString>
#include <QValidator>

class QLineEdit;

// Keeps a box within the width of the stored field it fills, counted in code page 936 bytes (a
// Chinese character takes two), so that the box never shows more than the file keeps. Whatever
// arrives (typed, pasted, dropped, committed by an input method or set by the program) is cut
// to the room left; the text that was there before stays as it was.
class ByteWidthLimit : public QValidator {
public:
    ByteWidthLimit(int widthBytes, QLineEdit* box);

    State validate(QString& input, int& pos) const override;

private:
    int width_;
    QString previous_;
};

/*
 * Cuts new text to the bytes left in a line edit by comparing each input with the text held
 * before, which the textChanged connection keeps current. validate() rewrites its arguments and
 * answers Acceptable, so input is shortened rather than refused.
 */
#include "gui/ByteWidthLimit.h"

#include "core/Cp936.h"

#include <QLineEdit>

ByteWidthLimit::ByteWidthLimit(int widthBytes, QLineEdit* box) : QValidator(box), width_(widthBytes) {
    connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { previous_ = text; });
}

QValidator::State ByteWidthLimit::validate(QString& input, int& pos) const {
    if (Cp936::encode(input).size() <= width_)
        return Acceptable;
    // What arrived lies between the longest start and end the input shares with the text
    // before; a shared part never ends inside a surrogate pair.
    const qsizetype shared = qMin(input.size(), previous_.size());
    qsizetype head = 0;
    while (head < shared && input.at(head) == previous_.at(head))
        ++head;
    if (head > 0 && input.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    // Stopping at shared - head keeps the two ends from overlapping when characters repeat.
    while (tail < shared - head &&
           input.at(input.size() - 1 - tail) == previous_.at(previous_.size() - 1 - tail))
        ++tail;
    if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
        --tail;
    const QString kept = input.left(head) + input.right(tail);
    const qsizetype room = width_ - Cp936::encode(kept).size();
    // The shared text alone is too wide, so the input is cut as a whole.
    if (room < 0) {
        input = Cp936::cutText(input, width_);
        pos = qMin<int>(pos, static_cast<int>(input.size()));
        return Acceptable;
    }
    // With width 4, typing x in the middle of "abcd" gives head 2, tail 2 and room 0: x is dropped
    // and the cursor goes back to 2.
    const QString arrived = Cp936::cutText(input.mid(head, input.size() - head - tail), room);
    input = input.left(head) + arrived + input.right(tail);
    pos = static_cast<int>(head + arrived.size());
    return Acceptable;
}

/*
 * Splits the byte stream while keeping its state between calls, so a line may arrive in any number
 * of pieces.
 */
#include "telephony/ModemLineAssembler.h"

std::optional<QByteArray> ModemLineAssembler::push(char c) {
    if (c == '\r' || c == '\n') {
        if (discarding_) {
            discarding_ = false;
            return std::nullopt;
        }
        // After CR LF the CR has already returned the line, so the LF ends here.
        if (buffer_.isEmpty())
            return std::nullopt;
        QByteArray line = buffer_;
        buffer_.clear();
        return line;
    }
    if (discarding_)
        return std::nullopt;
    if (buffer_.size() >= maxLineLength_) {
        buffer_.clear();
        discarding_ = true;
        return std::nullopt;
    }
    buffer_.append(c);
    return std::nullopt;
}

void ModemLineAssembler::clear() {
    buffer_.clear();
    discarding_ = false;
}

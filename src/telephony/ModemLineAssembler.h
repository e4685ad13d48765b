#pragma once

#include <QByteArray>
#include <optional>

// Cuts what a modem sends into lines. A line ends at CR or LF; empty lines are dropped. A line
// longer than the limit is a flood or a line fault: it is dropped up to its end, so a modem that
// never ends its line cannot grow the buffer without bound.
class ModemLineAssembler {
public:
    explicit ModemLineAssembler(int maxLineLength) : maxLineLength_(maxLineLength) {}

    // Takes one byte; the line it completes, if any.
    std::optional<QByteArray> push(char c);
    void clear();

private:
    int maxLineLength_;
    QByteArray buffer_;
    bool discarding_ = false; // inside a line that was too long
};

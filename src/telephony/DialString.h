#pragma once

#include <QString>
#include <optional>

struct DialString {
    QString number; // the box's text without the blanks around it, as logged
    QString dial;   // what the modem dials: the IP prefix in front of numbers starting with "0"
};

// nullopt refuses the text: empty, or not a plain number (optional sign, digits, at most one
// decimal point, blanks only around it). Thousands separators, exponents and currency signs
// are refused like dashes and brackets.
std::optional<DialString> BuildDialString(const QString& text, const QString& ipPrefix);

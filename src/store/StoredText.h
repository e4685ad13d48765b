#pragma once

#include "core/Cp936.h"

#include <QString>

// What a customer book keeps of a text: the book's files are code page 936, so a character
// they cannot hold is kept as the files keep it, in every kind of book alike (a book moved from
// one kind to the other then reads the same).
inline QString BookText(const QString& text) {
    return Cp936::decode(Cp936::encode(text));
}

// A history entry as one line: a line break inside it would split it into two entries.
inline QString HistoryLine(const QString& entry) {
    QString line = entry;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return BookText(line);
}

// The name as the contact list shows it: without the blanks before it (the trailing ones are
// gone already).
inline QString shownName(const QString& nameWithoutTrailingBlanks) {
    qsizetype lead = 0;
    while (lead < nameWithoutTrailingBlanks.size() && nameWithoutTrailingBlanks.at(lead) == u' ')
        ++lead;
    return nameWithoutTrailingBlanks.mid(lead);
}

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// How a customer's history file is named inside the History folder. The backup needs the same
// rule as the history itself: a file it stores must come back as the same customer's.
struct HistoryFileName {
    // The file name for a name already trimmed of blanks. A name that could leave the folder or
    // that the file system cannot hold ("/", "\", ":", "*", "?", '"', "<", ">", "|", a control
    // character, an unpaired surrogate, or being "", "." or "..") becomes ":" followed by the
    // name with each such character and each "%" written as "%" and four hex digits. No plain
    // name holds ":", so such a file name never belongs to another customer. Every other name
    // is its own file name, as existing history files are named.
    static QString fileNameFor(const QString& trimmedName);
    // The name whose file this is, or nullopt when no name maps to it.
    static std::optional<QString> nameForFileName(const QString& fileName);
    // A folder copied from Windows with a zip tool or a Samba share may name a history file in
    // code page 936 bytes rather than UTF-8. That name, when the name needs it (not ASCII, not
    // mapped, every character in the code page); empty otherwise.
    static QByteArray gbkFileName(const QString& trimmedName);
};

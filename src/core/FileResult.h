#pragma once

#include <QString>

// What a read or write of a stored file reports: ok, or the message that names the file
// (StoredFile::readError / writeError) for the user.
struct FileResult {
    bool ok = true;
    QString error;
};

#pragma once

#include "core/DataDir.h"

#include <QLockFile>
#include <memory>

// Only one running copy of the program may own a data folder: two copies would each rewrite
// the contact and reminder files from their own tables and lose the other's changes.
class DataLock {
public:
    explicit DataLock(const DataDir& data);

    // True when this process now owns the folder. The folder itself is created when missing.
    bool acquire();
    // What to tell the user when acquire() failed.
    QString refusal() const;

    // Removes the lock file at path when it holds nothing and no process holds it: a process
    // killed between creating it and writing its id left it, and an empty lock never reads as
    // stale, so the folder would stay locked for good. True when it was removed.
    static bool removeAbandoned(const QString& path);

private:
    DataDir data_;
    std::unique_ptr<QLockFile> lock_;
    bool folderFailed_ = false;
};

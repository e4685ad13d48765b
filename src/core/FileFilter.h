#pragma once

#include <QString>

// One entry of a file dialog's type list. The import and export formats name their own, without
// standing on the dialog that shows them.
struct FileFilter {
    QString description; // "逗号分隔 (*.csv)"
    QString pattern;     // "*.csv"
};

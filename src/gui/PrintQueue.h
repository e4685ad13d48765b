#pragma once

#include "gui/GuiLayer.h"

#include <QString>
#include <QStringList>

// Hands a text to the desktop's print system (CUPS) as a named job and tells what became of it:
// a printer that refuses jobs, or one that is stopped and holds them, is never passed over in
// silence.
namespace PrintQueue {

struct Outcome {
    // The job reached the print system.
    bool queued = false;
    // What the user must be told: why nothing was printed, or that the printer holds the job.
    // Empty when the job went through without remark.
    QString text;
};

// On the default printer, or on the only printer there is.
Outcome printLines(const QStringList& lines, const QString& jobName);

} // namespace PrintQueue

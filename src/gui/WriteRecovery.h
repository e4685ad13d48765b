#pragma once

#include "gui/GuiLayer.h"

#include <QByteArray>
#include <QString>

class QWidget;

// A write at the end of the program that failed loses nothing: what it could not write is kept
// as a recovery copy beside the settings, and the next start offers to put it in place.
namespace WriteRecovery {

// Reports the failed write (error names the file) on standard error, keeps the bytes, and, when
// the user ends the program (not a signal or the end of the session, where nobody would
// answer), tells them in a message box too.
void failedAtExit(QWidget* parent, const QString& target, const QByteArray& bytes, const QString& error);

// Offers each copy kept for a file in the data folder: put it in place, keep it for later, or
// drop it. True when a copy was put in place (what was read of the folder is out of date).
bool offerAtStart(QWidget* parent, const QString& dataFolder);

} // namespace WriteRecovery

#pragma once

#include "gui/GuiLayer.h"

#include <QString>
#include <QUrl>

class QWidget;

// Hands a file, a folder or an address to the user's preferred program (Dialogs::openUrl). When
// the desktop has no program for it, the user is told so in a message that names it, rather
// than left waiting for a window that never comes. False when nothing was opened.
bool openWithDesktop(QWidget* parent, const QUrl& url);

// That message.
QString noProgramMessage(const QUrl& url);

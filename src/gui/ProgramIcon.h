#pragma once

#include "gui/GuiLayer.h"

#include <QCursor>
#include <QIcon>

// Pictures the program carries: its icon (windows and the notification area) and the hand
// pointer shown over links.
namespace ProgramIcon {

QIcon icon();
QCursor handCursor();

} // namespace ProgramIcon

#pragma once

// Included by every header of gui/: window-independent code (the core library) must not stand
// on widgets, so only targets that link the gui library may include these headers.
#ifndef VELMORA_GUI_LAYER
#error "gui/ headers are for windows: link velmora_gui, or keep this file free of widgets"
#endif

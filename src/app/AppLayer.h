#pragma once

// Included by every header of app/: the main window and the wiring stand on all subsystems, so
// a subsystem that included them would close a circle. Only the program and its tests may.
#ifndef VELMORA_APP_LAYER
#error "app/ is the top layer: pass what a subsystem needs to it instead of including app/"
#endif

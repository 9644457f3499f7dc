// What the desktop reports of the window (its size, maximised, minimised, the activation)
// turned into the window's state and the messages the platform sends for it.
#ifndef PLOTVANE_WIN32_USER_WINDOW_STATE_H
#define PLOTVANE_WIN32_USER_WINDOW_STATE_H

#include "win32/host/host.h"

namespace win32::user {

struct Window;

void route_resize(Window& window, const host::Event& event);
// Minimised, the window reports a 0 x 0 SIZE_MINIMIZED; shown again, its size as it was.
void route_minimized(Window& window, bool minimized);
// Activation as the platform sends it; losing it ends a menu loop without a command.
void route_focus(Window& window, const host::Event& event);

}  // namespace win32::user

#endif

// Update regions and the paint cycle.
#ifndef PLOTVANE_WIN32_USER_PAINT_H
#define PLOTVANE_WIN32_USER_PAINT_H

#include <windows.h>

namespace win32::user {

struct Window;

// Adds `rect` (client coordinates; nullptr for the whole client area) to the update region.
void invalidate(Window& window, const RECT* rect, bool erase);

// Whether the loop owes this window a WM_PAINT.
bool needs_paint(const Window& window);

}  // namespace win32::user

#endif

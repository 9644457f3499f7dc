// The window menu (Restore, Move, Size, Minimize, Maximize, Close): built at its first use,
// greyed by the window's state and by what the desktop can do, and shown as a popup.
#ifndef PLOTVANE_WIN32_USER_WINDOW_MENU_H
#define PLOTVANE_WIN32_USER_WINDOW_MENU_H

#include <windows.h>

#include "win32/geometry.h"
#include "win32/user/popup_menu.h"

namespace win32::user {

struct Window;

// Opens the window menu at `screen`; returns once it is closed, the command chosen posted as
// WM_SYSCOMMAND. Opened by the keys, Left and Right leave it for the menu bar: -1 or +1 says
// which way, the bar's loop then runs on (0: the loop is over).
int track_window_menu(Window& window, Point screen, MenuLoop loop);
// Where Alt+Space opens the window menu: below the caption's left end (where the menu bar
// starts), in screen coordinates.
Point window_menu_origin(const Window& window);

}  // namespace win32::user

// The documented entry point, for programs and tests.
HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);

#endif

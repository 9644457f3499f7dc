// The menu bar's loop, entered by WM_SYSCOMMAND SC_MOUSEMENU and SC_KEYMENU, and the one place
// where the running menu loop (the bar's or a popup's) takes its input: while one runs, the
// queue hands it every key message and the pointer's messages, which go to the menu loop's own
// window as the platform's menu window captures the pointer.
#ifndef PLOTVANE_WIN32_USER_MENU_LOOP_H
#define PLOTVANE_WIN32_USER_MENU_LOOP_H

#include <windows.h>

#include "win32/geometry.h"

namespace win32::user {

struct Window;

// Where the pointer's messages go while a menu loop runs; no window answers to it, so what is
// left of them when the loop ends goes nowhere. Their lParam is the point on the screen.
HWND menu_loop_window();

// From the mouse, on the bar's item at `point` (window coordinates).
void begin_mouse_menu(Window& window, Point point);
// From the keyboard, `first` highlighted; not `entering` when the loop already runs (back from
// the window menu).
void begin_keyboard_menu(Window& window, int first = 0, bool entering = true);
// Alt with a letter: the item it underlines runs; with none, the owner's WM_MENUCHAR decides.
void begin_menu_by_letter(Window& window, char letter);
// Ends a running menu loop without a command (WM_CANCELMODE).
void cancel_menu_loop(Window& window);

// Whether a menu loop runs and took the message (`character`: what the key types).
bool menu_loop_takes(const MSG& msg, char character);

}  // namespace win32::user

#endif

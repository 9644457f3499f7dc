// The window menu's Move and Size where the desktop has no keyboard move or size of its own
// (Wayland): the platform's modal loop, over the one queue. The arrows steer, Enter keeps what
// they did, Esc takes it back, a click or the keyboard leaving ends it; no key of the loop
// reaches the window.
#ifndef PLOTVANE_WIN32_USER_SIZE_MOVE_LOOP_H
#define PLOTVANE_WIN32_USER_SIZE_MOVE_LOOP_H

#include <windows.h>

namespace win32::user {

struct Window;

void begin_keyboard_size_move(Window& window, bool size);
// Ends the loop if one runs: kept, or the window's size before it given back.
void end_keyboard_size_move(bool keep);
bool keyboard_size_move_running();
// The queue's hook: whether the loop took the message (every key message while it runs).
bool size_move_loop_takes(const MSG& msg);
void reset_size_move_loop();

}  // namespace win32::user

#endif

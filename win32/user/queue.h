// The thread's message queue: posted messages, the quit flag, and synthesised WM_PAINT.
#ifndef PLOTVANE_WIN32_USER_QUEUE_H
#define PLOTVANE_WIN32_USER_QUEUE_H

#include <windows.h>

#include "win32/geometry.h"
#include "win32/host/host.h"

namespace win32::user {

struct Window;

void post_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// What TranslateMessage makes of a key press: its character (0 for none), a dead key's own
// character (WM_DEADCHAR), or, where a dead key before it did not compose with it, that dead
// key's character first.
struct Typed {
    char character = 0;
    bool dead = false;
    char dead_before = 0;
};
// A key message, and what it types; a release of Alt or F10 pressed alone says so.
void post_key_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Typed typed, bool released_alone = false);
// Whether the key release retrieved last is this one and released Alt or F10 pressed alone.
bool key_released_alone(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// What TranslateMessage does: posts the character of the key press taken last; false when the
// message types none.
bool translate_key(const MSG& msg);
// The next message due, without waiting; false when nothing is. A modal loop passes `ended`:
// once it says so, no more input is taken in.
bool next_due_message(MSG& msg, HWND filter, UINT first, UINT last, bool (*ended)() = nullptr);
// Hands the host what was drawn since the last present.
void present_pending();
// The window as it is told to the host.
host::Surface surface_of(const Window& window);
// Presents what was drawn, then waits for one input event and turns it into messages.
void wait_for_input();

void set_pointer(Point screen);  // for MSG.pt
Point pointer_position();        // the latest, in screen coordinates
void reset_queue();

}  // namespace win32::user

#endif

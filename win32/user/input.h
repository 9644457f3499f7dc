// Host input turned into the messages the platform would post or send.
#ifndef PLOTVANE_WIN32_USER_INPUT_H
#define PLOTVANE_WIN32_USER_INPUT_H

#include <windows.h>

#include "win32/host/host.h"

namespace win32::user {

void route_event(const host::Event& event);

// The keyboard as the key messages so far have told it.
bool key_down(unsigned vk);
bool other_key_down(unsigned vk);  // any key but `vk`
bool key_toggled(unsigned vk);
// The keys released where they are not told (the keyboard went elsewhere); the toggles stay.
void release_keys();
void reset_keys();  // all of it, toggles and buttons too
// A menu loop took the key: Alt or F10 pressed in it opens nothing on its release.
void forget_menu_key();

}  // namespace win32::user

// The documented entry points, for programs and tests.
SHORT WINAPI GetKeyState(int nVirtKey);
SHORT WINAPI GetAsyncKeyState(int vKey);

#endif

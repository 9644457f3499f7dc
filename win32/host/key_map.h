// Keysyms to virtual keys, for every host whose input speaks keysyms (X11 and xkbcommon share
// the same values), and evdev key codes to the scan codes key messages carry.
#ifndef PLOTVANE_WIN32_HOST_KEY_MAP_H
#define PLOTVANE_WIN32_HOST_KEY_MAP_H

#include <cstdint>

#include "win32/virtual_keys.h"

namespace win32::host {

// The virtual-key code of a keysym, or 0 for keys the layer does not know.
unsigned virtual_key_for_keysym(std::uint32_t keysym);

// The set-1 scan code of an evdev key code, with 0xE000 added for the extended keys (the
// arrows and the block above them, right Ctrl and Alt, keypad Enter and slash, the logo and
// Menu keys); 0 for keys without one.
unsigned scan_code_for_evdev(unsigned code);

// The single-byte character a key types: the keysym's Latin-1 character, or the control
// character Enter, Esc, Tab, Backspace and Ctrl with a letter give; 0 for none.
char character_for_keysym(std::uint32_t keysym, bool ctrl);

// What a key of the US layout, named by its virtual key, sends: for scripted input.
struct TypedKey {
    unsigned scan = 0;
    char character = 0;
};
TypedKey typed_key_for_virtual_key(unsigned vk, bool shift, bool ctrl);

}  // namespace win32::host

#endif

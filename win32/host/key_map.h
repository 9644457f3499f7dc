// Keys as the platform names them, from what the hosts read: evdev key codes and keysyms (X11
// and xkbcommon share the same values). Pure rules, for every host and the tests.
#ifndef PLOTVANE_WIN32_HOST_KEY_MAP_H
#define PLOTVANE_WIN32_HOST_KEY_MAP_H

#include <cstdint>

#include "win32/virtual_keys.h"

namespace win32::host {

// The virtual-key code of the key with evdev code `code`, from the symbol it gives now (`sym`:
// with the modifiers and Num Lock held) and the one it gives alone in the active layout
// (`plain`):
// - the keypad by what it gives now: with Num Lock VK_NUMPAD0-9 and VK_DECIMAL, without it the
//   navigation keys; its operators as VK_ADD and so on;
// - the named keys (Enter, the arrows, F1-F24, the modifiers, the locks, Pause, Print Screen);
// - a letter key by the Latin letter it gives alone;
// - any other key by where it is: the US layout's key there (a letter on a layout without Latin
//   letters, the digit row's digits, the punctuation keys' VK_OEM_ codes), but for a US
//   punctuation symbol where the US layout has a letter, named by that symbol;
// - VK_UNNAMED for a key with none of these.
unsigned virtual_key_for(unsigned code, std::uint32_t plain, std::uint32_t sym);

// The set-1 scan code of an evdev key code, with 0xE000 added for the extended keys (the
// arrows and the block above them, right Ctrl and Alt, keypad Enter and slash, Num Lock, Print
// Screen, the logo and Menu keys); `sym` tells Ctrl+Pause (Break) and Alt+Print Screen (SysRq)
// apart, which have codes of their own. 0 for a key without one.
unsigned scan_code_for(unsigned code, std::uint32_t sym = 0);

// Whether the key is AltGr (the third level's shift): the platform's AltGr is Ctrl with Alt,
// never the menu key.
bool is_alt_gr(std::uint32_t sym);

// The byte an ANSI window reads for a Unicode character: Windows-1252, the layer's code page.
// A character outside it gives '?', as WideCharToMultiByte's default character.
char ansi_character(std::uint32_t utf32);

// The single-byte character a key types, from its symbol and the Unicode character of that
// symbol: Enter, Esc, Tab and Backspace their control characters; Ctrl with a letter its control
// character, Ctrl with anything else nothing; otherwise the ANSI character; 0 for none.
char character_for(std::uint32_t sym, std::uint32_t utf32, bool ctrl);
// The same for a keysym of Latin-1 (its value is its character), for the scripted keys.
char character_for_keysym(std::uint32_t keysym, bool ctrl);

// What a key of the US layout, named by its virtual key, sends: for scripted input.
struct TypedKey {
    unsigned scan = 0;
    char character = 0;
};
TypedKey typed_key_for_virtual_key(unsigned vk, bool shift, bool ctrl);

}  // namespace win32::host

#endif

// Keysyms to virtual keys, for every host whose input speaks keysyms (X11 and xkbcommon share
// the same values).
#ifndef PLOTVANE_WIN32_HOST_KEY_MAP_H
#define PLOTVANE_WIN32_HOST_KEY_MAP_H

#include <cstdint>

namespace win32::host {

inline constexpr unsigned kVkReturn = 0x0D;
inline constexpr unsigned kVkMenu = 0x12;
inline constexpr unsigned kVkEscape = 0x1B;
inline constexpr unsigned kVkSpace = 0x20;

// The virtual-key code of a keysym, or 0 for keys the layer does not know.
unsigned virtual_key_for_keysym(std::uint32_t keysym);

}  // namespace win32::host

#endif

// A keyboard read through an XKB keymap, for both display hosts: the compositor's keymap on
// Wayland, the X server's on X11. Each key becomes the host event the layer reads: its virtual
// key by the active layout and its level (AltGr included), its scan code, the character it types
// for an ANSI window and its text for the screen reader. Dead keys and Compose sequences follow
// the user's Compose table: a dead key types its own character as a dead character, the key
// after it the composed one, or both characters where they do not compose.
#ifndef PLOTVANE_WIN32_HOST_KEYBOARD_LAYOUT_H
#define PLOTVANE_WIN32_HOST_KEYBOARD_LAYOUT_H

#include <cstdint>
#include <string>

#include "win32/host/host.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace win32::host {

class KeyboardLayout {
public:
    KeyboardLayout() = default;
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // The library's context, loaded and made on first use; nullptr when libxkbcommon cannot serve.
    xkb_context* context();
    // A keymap from its text (the compositor's); false, keeping the keymap before, when it
    // does not compile.
    bool use_keymap_text(const char* text, std::size_t size);
    // A keymap and its state made elsewhere (the X server's); this keyboard owns both.
    void adopt(xkb_keymap* keymap, xkb_state* state);
    bool ready() const { return state_ != nullptr; }

    // The modifiers and layout as the desktop reports them.
    void set_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t layout);
    // The event for a key (an XKB keycode: evdev + 8), pressed or released, in the state before it.
    Event key(std::uint32_t keycode, bool down);

private:
    bool compose_ready();
    // A dead key's own character, as it types before a space.
    std::string spacing_text(std::uint32_t dead);
    void type(Event& event, std::uint32_t sym);

    xkb_context* context_ = nullptr;
    bool context_tried_ = false;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_compose_table* compose_table_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    bool compose_tried_ = false;
    std::uint32_t pending_dead_ = 0;  // the dead key a sequence began with
};

// The UTF-8 of one Unicode character; empty for none.
std::string utf8_of(std::uint32_t utf32);
// The first character of UTF-8 text; 0 for none or bad text.
std::uint32_t first_character(const std::string& utf8);

}  // namespace win32::host

#endif

#include "win32/host/keyboard_layout.h"

#include <cstdlib>
#include <iterator>

#include "win32/host/key_map.h"
#include "win32/host/xkb_calls.h"

namespace win32::host {
namespace {

constexpr std::uint32_t kSymSpace = 0x20;
constexpr std::uint32_t kSymMultiKey = 0xFF20;  // Compose

bool is_dead(std::uint32_t sym) { return sym >= 0xFE50 && sym <= 0xFE8F; }

// The locale whose Compose table the user's programs read.
const char* compose_locale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    }
    return "C";
}

}  // namespace

std::string utf8_of(std::uint32_t c)
{
    std::string out;
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::uint32_t first_character(const std::string& text)
{
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(0);
    int more = 0;
    std::uint32_t c = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) more = 1, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) more = 2, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) more = 3, c = lead & 0x07;
    else return 0;
    for (int i = 1; i <= more; ++i) {
        if ((byte(static_cast<std::size_t>(i)) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(static_cast<std::size_t>(i)) & 0x3F);
    }
    return c;
}

KeyboardLayout::~KeyboardLayout()
{
    if (compose_ != nullptr) xkb.xkb_compose_state_unref(compose_);
    if (compose_table_ != nullptr) xkb.xkb_compose_table_unref(compose_table_);
    if (state_ != nullptr) xkb.xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb.xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb.xkb_context_unref(context_);
}

xkb_context* KeyboardLayout::context()
{
    if (!context_tried_) {
        context_tried_ = true;
        if (load_xkb_calls()) context_ = xkb.xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    }
    return context_;
}

bool KeyboardLayout::use_keymap_text(const char* text, std::size_t size)
{
    if (context() == nullptr) return false;
    // The text may end in its NUL; the length given is what is read.
    const std::string copy(text, size);
    xkb_keymap* keymap = xkb.xkb_keymap_new_from_string(context_, copy.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    xkb_state* state = xkb.xkb_state_new(keymap);
    if (state == nullptr) {
        xkb.xkb_keymap_unref(keymap);
        return false;
    }
    adopt(keymap, state);
    return true;
}

void KeyboardLayout::adopt(xkb_keymap* keymap, xkb_state* state)
{
    if (state_ != nullptr) xkb.xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb.xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
}

void KeyboardLayout::set_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t layout)
{
    if (state_ != nullptr) xkb.xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, layout);
}

bool KeyboardLayout::compose_ready()
{
    if (!compose_tried_ && context() != nullptr) {
        compose_tried_ = true;
        compose_table_ = xkb.xkb_compose_table_new_from_locale(context_, compose_locale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (compose_table_ != nullptr) compose_ = xkb.xkb_compose_state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    return compose_ != nullptr;
}

std::string KeyboardLayout::spacing_text(std::uint32_t dead)
{
    // A dead key stands for its accent: the spacing accent is its character, as the platform's
    // layouts give it (´ for the acute, ¨ for the diaeresis), though a Compose table may type
    // another with a space (an apostrophe). Dead keys without one here take the table's.
    static constexpr std::uint32_t kAccents[] = {
        0x60, 0xB4, 0x5E, 0x7E, 0xAF, 0x2D8, 0x2D9, 0xA8, 0xB0, 0x2DD, 0x2C7, 0xB8, 0x2DB,  // dead_grave to dead_ogonek
    };
    if (dead >= 0xFE50 && dead - 0xFE50 < std::size(kAccents)) return utf8_of(kAccents[dead - 0xFE50]);
    std::string text;
    xkb_compose_state* scratch = xkb.xkb_compose_state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
    if (scratch == nullptr) return text;
    xkb.xkb_compose_state_feed(scratch, dead);
    xkb.xkb_compose_state_feed(scratch, kSymSpace);
    if (xkb.xkb_compose_state_get_status(scratch) == XKB_COMPOSE_COMPOSED) {
        char buffer[64];
        if (xkb.xkb_compose_state_get_utf8(scratch, buffer, sizeof buffer) > 0) text = buffer;
    }
    xkb.xkb_compose_state_unref(scratch);
    return text;
}

// What a pressed key types: its own character, or what a Compose sequence makes of it.
void KeyboardLayout::type(Event& event, std::uint32_t sym)
{
    const auto plain_text = [&] {
        const std::uint32_t c = xkb.xkb_keysym_to_utf32(sym);
        event.character = character_for(sym, c, event.ctrl);
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) event.text = utf8_of(c);
    };
    const bool sequence = compose_ != nullptr && xkb.xkb_compose_state_get_status(compose_) == XKB_COMPOSE_COMPOSING;
    if (!sequence && !is_dead(sym) && sym != kSymMultiKey) return plain_text();
    if (!compose_ready() || xkb.xkb_compose_state_feed(compose_, sym) == XKB_COMPOSE_FEED_IGNORED) return plain_text();
    switch (xkb.xkb_compose_state_get_status(compose_)) {
    case XKB_COMPOSE_COMPOSING:
        // A dead key types its character as a dead one; Compose itself types nothing.
        if (is_dead(sym)) {
            if (!sequence) pending_dead_ = sym;
            const std::string spacing = spacing_text(sym);
            event.character = ansi_character(first_character(spacing));
            event.dead = event.character != 0;
        }
        return;
    case XKB_COMPOSE_COMPOSED: {
        char buffer[64];
        const int length = xkb.xkb_compose_state_get_utf8(compose_, buffer, sizeof buffer);
        xkb.xkb_compose_state_reset(compose_);
        pending_dead_ = 0;
        if (length <= 0) return;
        event.text = buffer;
        event.character = ansi_character(first_character(event.text));
        return;
    }
    case XKB_COMPOSE_CANCELLED: {
        // As the platform's dead keys: the dead key's character, then the key's own.
        xkb.xkb_compose_state_reset(compose_);
        const std::uint32_t dead = pending_dead_;
        pending_dead_ = 0;
        if (is_dead(sym) || sym == kSymMultiKey) {
            type(event, sym);
        } else {
            plain_text();
        }
        // (A second dead key that does not compose with the first waits in its turn.)
        if (dead != 0 && event.character != 0) {
            const std::string spacing = spacing_text(dead);
            event.dead_before = ansi_character(first_character(spacing));
            event.text = spacing + event.text;
        }
        return;
    }
    default: return plain_text();
    }
}

Event KeyboardLayout::key(std::uint32_t keycode, bool down)
{
    Event event(down ? EventKind::key_down : EventKind::key_up);
    const std::uint32_t sym = xkb.xkb_state_key_get_one_sym(state_, keycode);
    const xkb_layout_index_t layout = xkb.xkb_state_key_get_layout(state_, keycode);
    const xkb_keysym_t* plain = nullptr;
    const int plain_count = layout == XKB_LAYOUT_INVALID ? 0 : xkb.xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &plain);
    const std::uint32_t plain_sym = plain_count == 1 ? plain[0] : 0;
    const unsigned code = keycode >= 8 ? keycode - 8 : 0;
    const auto held = [&](const char* name) { return xkb.xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0; };
    event.key = virtual_key_for(code, plain_sym, sym);
    // AltGr is Ctrl with Alt, as on the platform: never the menu key, and its characters plain keys.
    const bool alt_gr = is_alt_gr(plain_sym) || is_alt_gr(sym);
    event.alt = held(XKB_MOD_NAME_ALT) || (event.key == VK_MENU);
    event.shift = held(XKB_MOD_NAME_SHIFT) || event.key == VK_SHIFT;
    event.ctrl = held(XKB_MOD_NAME_CTRL) || event.key == VK_CONTROL || alt_gr;
    event.scan = scan_code_for(code, sym);
    if (down) type(event, sym);
    event.keysym = sym;
    event.keycode = keycode;
    char name[64];
    if (xkb.xkb_keysym_get_name(sym, name, sizeof name) > 0) event.key_name = name;
    event.locks_known = true;
    event.caps_lock = held(XKB_MOD_NAME_CAPS);
    event.num_lock = held(XKB_MOD_NAME_NUM);
    // X's modifier mask: Shift, Lock, Control, Mod1 (Alt), Mod2 (Num Lock), Mod4 (the logo key).
    event.modifiers = (held(XKB_MOD_NAME_SHIFT) ? 1u : 0u) | (event.caps_lock ? 2u : 0u) | (held(XKB_MOD_NAME_CTRL) ? 4u : 0u) |
                      (held(XKB_MOD_NAME_ALT) ? 8u : 0u) | (event.num_lock ? 16u : 0u) | (held(XKB_MOD_NAME_LOGO) ? 64u : 0u);
    return event;
}

}  // namespace win32::host

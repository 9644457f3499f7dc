// The libxkbcommon calls both display hosts make to read keys, through a table filled by dlopen
// at the first key: a first frame never waits for the library, and the headless tool never
// loads it.
#ifndef PLOTVANE_WIN32_HOST_XKB_CALLS_H
#define PLOTVANE_WIN32_HOST_XKB_CALLS_H

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#define PLOTVANE_XKB_CALLS(CALL) \
    CALL(xkb_context_new) \
    CALL(xkb_context_unref) \
    CALL(xkb_keymap_new_from_string) \
    CALL(xkb_keymap_unref) \
    CALL(xkb_keymap_key_get_syms_by_level) \
    CALL(xkb_state_new) \
    CALL(xkb_state_unref) \
    CALL(xkb_state_update_mask) \
    CALL(xkb_state_key_get_one_sym) \
    CALL(xkb_state_key_get_layout) \
    CALL(xkb_state_mod_name_is_active) \
    CALL(xkb_keysym_get_name) \
    CALL(xkb_keysym_to_utf32) \
    CALL(xkb_keysym_to_utf8) \
    CALL(xkb_compose_table_new_from_locale) \
    CALL(xkb_compose_table_unref) \
    CALL(xkb_compose_state_new) \
    CALL(xkb_compose_state_unref) \
    CALL(xkb_compose_state_feed) \
    CALL(xkb_compose_state_reset) \
    CALL(xkb_compose_state_get_status) \
    CALL(xkb_compose_state_get_utf8)

namespace win32::host {

struct XkbCalls {
#define PLOTVANE_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    PLOTVANE_XKB_CALLS(PLOTVANE_CALL_MEMBER)
#undef PLOTVANE_CALL_MEMBER
};

extern XkbCalls xkb;

// Fills `xkb` from libxkbcommon once; false when the library cannot serve.
bool load_xkb_calls();

}  // namespace win32::host

#endif

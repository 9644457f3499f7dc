// Keys on X11 through the server's keyboard extension: libxkbcommon-x11 reads the keymap over
// the display's own connection (libX11-xcb), so the layout's groups and levels, AltGr, dead keys
// and a layout switched while the program runs are read as the server has them.
#include <X11/Xlib-xcb.h>
// xcb's keyboard header names a member `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include "win32/host/key_map.h"
#include "win32/host/library.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"
#include "win32/host/xkb_calls.h"

// XESetWireToEvent, the X library's hook for an extension's events; last, as it defines min
// and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace win32::host::x11 {
namespace {

#define PLOTVANE_XKB_X11_CALLS(CALL) \
    CALL(xkb_x11_setup_xkb_extension) \
    CALL(xkb_x11_get_core_keyboard_device_id) \
    CALL(xkb_x11_keymap_new_from_device) \
    CALL(xkb_x11_state_new_from_device)
#define PLOTVANE_XLIB_XCB_CALLS(CALL) CALL(XGetXCBConnection)
#define PLOTVANE_XCB_XKB_CALLS(CALL) CALL(xcb_xkb_select_events)
#define PLOTVANE_XLIB_EXTENSION_CALLS(CALL) CALL(XESetWireToEvent)

struct XkbX11Calls {
#define PLOTVANE_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    PLOTVANE_XKB_X11_CALLS(PLOTVANE_CALL_MEMBER)
    PLOTVANE_XLIB_XCB_CALLS(PLOTVANE_CALL_MEMBER)
    PLOTVANE_XCB_XKB_CALLS(PLOTVANE_CALL_MEMBER)
    PLOTVANE_XLIB_EXTENSION_CALLS(PLOTVANE_CALL_MEMBER)
#undef PLOTVANE_CALL_MEMBER
};
XkbX11Calls x11_xkb;

bool load_xkb_x11_calls()
{
    // (libxkbcommon-x11 loads libxcb-xkb itself; libX11 is the host's.)
    static Library xkb_x11("libxkbcommon-x11.so.0");
    static Library xlib_xcb("libX11-xcb.so.1");
    static Library xcb_xkb("libxcb-xkb.so.1");
    static Library xlib("libX11.so.6");
    static const bool usable = load_xkb_calls() && PLOTVANE_RESOLVE_CALLS(xkb_x11, PLOTVANE_XKB_X11_CALLS, x11_xkb) &&
                               PLOTVANE_RESOLVE_CALLS(xlib_xcb, PLOTVANE_XLIB_XCB_CALLS, x11_xkb) &&
                               PLOTVANE_RESOLVE_CALLS(xcb_xkb, PLOTVANE_XCB_XKB_CALLS, x11_xkb) &&
                               PLOTVANE_RESOLVE_CALLS(xlib, PLOTVANE_XLIB_EXTENSION_CALLS, x11_xkb);
    return usable;
}

// A new keyboard or a new keymap (a layout set while the program runs): the server tells the
// keyboard extension's clients so, not with a core MappingNotify. The X library, which goes
// without the extension, hands such events here; the keymap is read again at the next key.
bool keymap_changed = false;
Bool on_keyboard_event(Display*, XEvent*, xEvent* wire)
{
    // The extension's event kind is its second byte: 0 a new keyboard, 1 a new map.
    const unsigned kind = reinterpret_cast<const unsigned char*>(wire)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) keymap_changed = true;
    return False;  // nothing for the queue
}

}  // namespace

bool X11Host::keyboard_ready()
{
    if (keymap_changed) {
        keymap_changed = false;
        keymap_stale_ = true;
    }
    if (!keymap_stale_ || keys_unavailable_) return keys_.ready() && !keys_unavailable_;
    keymap_stale_ = false;
    xcb_connection_t* connection = nullptr;
    if (!load_xkb_x11_calls() || keys_.context() == nullptr ||
        (connection = x11_xkb.XGetXCBConnection(display_)) == nullptr) {
        keys_unavailable_ = true;
        return false;
    }
    // Once on the connection: from then on the server tells each key's layout in its state.
    if (keyboard_device_ < 0) {
        std::uint8_t event_base = 0;
        if (x11_xkb.xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &event_base, nullptr) == 0) {
            keys_unavailable_ = true;
            return false;
        }
        keyboard_device_ = x11_xkb.xkb_x11_get_core_keyboard_device_id(connection);
        if (keyboard_device_ >= 0) {
            constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
            constexpr std::uint16_t kMapParts = 0xFF;  // every part of the map
            x11_xkb.XESetWireToEvent(display_, event_base, on_keyboard_event);
            x11_xkb.xcb_xkb_select_events(connection, static_cast<xcb_xkb_device_spec_t>(keyboard_device_), kEvents, 0, kEvents,
                                          kMapParts, kMapParts, nullptr);
        }
    }
    xkb_keymap* keymap = keyboard_device_ < 0 ? nullptr
                                              : x11_xkb.xkb_x11_keymap_new_from_device(keys_.context(), connection, keyboard_device_,
                                                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap == nullptr ? nullptr : x11_xkb.xkb_x11_state_new_from_device(keymap, connection, keyboard_device_);
    if (state == nullptr) {
        if (keymap != nullptr) xkb.xkb_keymap_unref(keymap);
        // A keymap read before still serves; without one the core keysyms do.
        keys_unavailable_ = !keys_.ready();
        return keys_.ready();
    }
    keys_.adopt(keymap, state);
    keys_state_fresh_ = true;
    return true;
}

Event X11Host::key_event(const XKeyEvent& key, bool down)
{
    if (!keyboard_ready()) return core_key_event(key, down);
    // The state the server sends with the key: modifiers, and the layout in bits 13 and 14. The
    // key that made the extension ours came before the server knew to send the layout: for it,
    // the state just read is right.
    if (!keys_state_fresh_) keys_.set_modifiers(key.state & 0xFF, 0, 0, (key.state >> 13) & 3);
    keys_state_fresh_ = false;
    return keys_.key(key.keycode, down);
}

Event X11Host::core_key_event(const XKeyEvent& key, bool down)
{
    Event event(down ? EventKind::key_down : EventKind::key_up);
    auto* native = const_cast<XKeyEvent*>(&key);
    const unsigned code = key.keycode >= 8 ? key.keycode - 8 : 0;
    const auto plain = static_cast<std::uint32_t>(xlib.XLookupKeysym(native, 0));
    const bool shift = (key.state & ShiftMask) != 0;
    // A letter follows Caps Lock, with Shift taking it back, as TranslateMessage does.
    const bool letter = plain >= 'a' && plain <= 'z';
    const bool caps = (key.state & LockMask) != 0;
    event.keysym = static_cast<std::uint32_t>(xlib.XLookupKeysym(native, (letter ? shift != caps : shift) ? 1 : 0));
    event.key = virtual_key_for(code, plain, event.keysym);
    event.alt = (key.state & Mod1Mask) != 0 || event.key == VK_MENU;
    event.shift = shift || event.key == VK_SHIFT;
    event.ctrl = (key.state & ControlMask) != 0 || event.key == VK_CONTROL;
    event.scan = scan_code_for(code, event.keysym);
    if (down) {
        event.character = character_for_keysym(event.keysym, event.ctrl);
        if (event.keysym >= 0x20 && event.keysym <= 0xFF && event.keysym != 0x7F) event.text = utf8_of(event.keysym);
    }
    event.keycode = key.keycode;
    event.modifiers = key.state & 0xFF;
    if (const char* name = xlib.XKeysymToString(static_cast<KeySym>(event.keysym))) event.key_name = name;
    return event;
}

}  // namespace win32::host::x11

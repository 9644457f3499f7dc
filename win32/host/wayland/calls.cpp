#define PLOTVANE_WAYLAND_CALLS_UNREDIRECTED
#include "win32/host/wayland/calls.h"

#include "win32/host/library.h"

namespace win32::host::wayland {

Calls calls;

bool load_calls(std::string& error)
{
    static Library client("libwayland-client.so.0");
    static const bool usable = [] {
        bool resolved = client.loaded();
#define PLOTVANE_RESOLVE(name) resolved = resolved && client.resolve(#name, calls.name);
        PLOTVANE_WAYLAND_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        return resolved;
    }();
    if (!usable) error = client.error();
    return usable;
}

bool load_cursor_calls()
{
    static const bool usable = [] {
        static Library cursor("libwayland-cursor.so.0");
        bool resolved = cursor.loaded();
#define PLOTVANE_RESOLVE(name) resolved = resolved && cursor.resolve(#name, calls.name);
        PLOTVANE_CURSOR_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        return resolved;
    }();
    return usable;
}

bool load_xkb_calls()
{
    static const bool usable = [] {
        static Library xkb("libxkbcommon.so.0");
        bool resolved = xkb.loaded();
#define PLOTVANE_RESOLVE(name) resolved = resolved && xkb.resolve(#name, calls.name);
        PLOTVANE_XKB_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        return resolved;
    }();
    return usable;
}

}  // namespace win32::host::wayland

#define PLOTVANE_WAYLAND_CALLS_UNREDIRECTED
#include "win32/host/wayland/calls.h"

#include "win32/host/library.h"

namespace win32::host::wayland {

Calls calls;

bool load_calls(std::string& error)
{
    static bool tried = false;
    static bool usable = false;
    static std::string reason;
    if (!tried) {
        tried = true;
        static Library client("libwayland-client.so.0");
        static Library cursor("libwayland-cursor.so.0");
        static Library xkb("libxkbcommon.so.0");
        usable = client.loaded() && cursor.loaded() && xkb.loaded();
#define PLOTVANE_RESOLVE_IN(library) [&](const char* name, auto& member) { usable = usable && library.resolve(name, member); }
        const auto from_client = PLOTVANE_RESOLVE_IN(client);
        const auto from_cursor = PLOTVANE_RESOLVE_IN(cursor);
        const auto from_xkb = PLOTVANE_RESOLVE_IN(xkb);
#undef PLOTVANE_RESOLVE_IN
#define PLOTVANE_RESOLVE(name) from_client(#name, calls.name);
        PLOTVANE_WAYLAND_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
#define PLOTVANE_RESOLVE(name) from_cursor(#name, calls.name);
        PLOTVANE_CURSOR_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
#define PLOTVANE_RESOLVE(name) from_xkb(#name, calls.name);
        PLOTVANE_XKB_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        for (const Library* library : {&client, &cursor, &xkb}) {
            if (reason.empty()) reason = library->error();
        }
    }
    if (!usable) error = reason;
    return usable;
}

}  // namespace win32::host::wayland

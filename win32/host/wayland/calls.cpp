/*
 * Fills one table of function pointers from two libraries, each at its own first request, with the
 * names left unredirected.
 */
#define PLOTVANE_WAYLAND_CALLS_UNREDIRECTED
#include "win32/host/wayland/calls.h"

#include "win32/host/library.h"

namespace win32::host::wayland {

Calls calls;

bool load_calls(std::string& error)
{
    static Library client("libwayland-client.so.0");
    static const bool usable = PLOTVANE_RESOLVE_CALLS(client, PLOTVANE_WAYLAND_CALLS, calls);
    // The load is tried once, but each failing call gets the reason.
    if (!usable) error = client.error();
    return usable;
}

bool load_cursor_calls()
{
    static Library cursor("libwayland-cursor.so.0");
    static const bool usable = PLOTVANE_RESOLVE_CALLS(cursor, PLOTVANE_CURSOR_CALLS, calls);
    return usable;
}

}  // namespace win32::host::wayland

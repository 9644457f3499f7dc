#include "win32/host/x11/calls.h"

#include "win32/host/library.h"

namespace win32::host::x11 {

Calls xlib;

bool load_calls(std::string& error)
{
    static bool tried = false;
    static bool usable = false;
    static std::string reason;
    if (!tried) {
        tried = true;
        static Library x11("libX11.so.6");
        usable = x11.loaded();
#define PLOTVANE_RESOLVE(name) usable = usable && x11.resolve(#name, xlib.name);
        PLOTVANE_XLIB_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        reason = x11.error();
    }
    if (!usable) error = reason;
    return usable;
}

bool load_shared_memory_calls()
{
    static const bool usable = [] {
        static Library xext("libXext.so.6");
        bool resolved = xext.loaded();
#define PLOTVANE_RESOLVE(name) resolved = resolved && xext.resolve(#name, xlib.name);
        PLOTVANE_XEXT_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        return resolved;
    }();
    return usable;
}

}  // namespace win32::host::x11

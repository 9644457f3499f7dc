/*
 * Fills one shared table, xlib, with the calls found in two X libraries.
 */
#include "win32/host/x11/calls.h"

#include "win32/host/library.h"

namespace win32::host::x11 {

Calls xlib;

bool load_calls(std::string& error)
{
    static Library x11("libX11.so.6");
    // The static keeps the first outcome, so a failed load is never retried.
    static const bool usable = PLOTVANE_RESOLVE_CALLS(x11, PLOTVANE_XLIB_CALLS, xlib);
    if (!usable) error = x11.error();
    return usable;
}

bool load_shared_memory_calls()
{
    static Library xext("libXext.so.6");
    // Failure yields only false, without any error text.
    static const bool usable = PLOTVANE_RESOLVE_CALLS(xext, PLOTVANE_XEXT_CALLS, xlib);
    return usable;
}

}  // namespace win32::host::x11

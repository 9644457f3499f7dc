/*
 * Holds the one call table and fills it through function-local statics, so a failed first load is
 * never retried.
 */
#include "win32/host/xkb_calls.h"

#include "win32/host/library.h"

namespace win32::host {

XkbCalls xkb;

bool load_xkb_calls()
{
    static Library library("libxkbcommon.so.0");
    static const bool usable = PLOTVANE_RESOLVE_CALLS(library, PLOTVANE_XKB_CALLS, xkb);
    return usable;
}

}  // namespace win32::host

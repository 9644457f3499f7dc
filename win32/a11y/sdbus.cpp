/*
 * Function-local statics open libsystemd and resolve its calls on first use, and later callers
 * share that result.
 */
#include "win32/a11y/sdbus.h"

#include "win32/host/library.h"

namespace win32::a11y {

const SdBus* sdbus()
{
    static SdBus calls;
    static host::Library systemd("libsystemd.so.0");
    static const bool usable = PLOTVANE_RESOLVE_CALLS(systemd, PLOTVANE_SDBUS_CALLS, calls);
    return usable ? &calls : nullptr;
}

}  // namespace win32::a11y

#include "win32/a11y/sdbus.h"

#include "win32/host/library.h"

namespace win32::a11y {

const SdBus* sdbus()
{
    static SdBus calls;
    static const bool usable = [] {
        static host::Library systemd("libsystemd.so.0");
        bool resolved = systemd.loaded();
#define PLOTVANE_RESOLVE(name) resolved = resolved && systemd.resolve(#name, calls.name);
        PLOTVANE_SDBUS_CALLS(PLOTVANE_RESOLVE)
#undef PLOTVANE_RESOLVE
        return resolved;
    }();
    return usable ? &calls : nullptr;
}

}  // namespace win32::a11y

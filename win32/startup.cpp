// main() of plotvane: the start-up code of a GUI program on this layer. It picks the display:
// W32_HOST=x11 or wayland forces one; otherwise a Wayland compositor that answers, then X11.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "win32/control.h"
#include "win32/host/host.h"
#include "win32/host/x11.h"
#if PLOTVANE_WAYLAND
#include "win32/host/wayland.h"
#endif

namespace {

std::unique_ptr<win32::host::Host> open_host()
{
    const char* wanted = std::getenv("W32_HOST");
    const std::string host = wanted != nullptr ? wanted : "";
    if (host == "x11") return win32::host::open_x11_host();
#if PLOTVANE_WAYLAND
    if (host == "wayland") return win32::host::open_wayland_host(true);
    if (host.empty()) {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (display != nullptr && *display != '\0') {
            // A compositor that answers is used; one that does not leaves X11 to try.
            auto wayland = win32::host::open_wayland_host(false);
            if (wayland != nullptr) return wayland;
        }
        return win32::host::open_x11_host();
    }
#else
    if (host.empty()) return win32::host::open_x11_host();
#endif
    std::fprintf(stderr, "%s: unknown W32_HOST %s (known: x11, wayland)\n", win32::program_name(),
                 win32::printable(host, 32).c_str());
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    win32::set_program_name("plotvane");
    win32::guard_standard_streams();
    if (!win32::keep_memory_reserve()) {
        std::fprintf(stderr, "%s: out of memory\n", win32::program_name());
        return 1;
    }
    // No exception leaves the program: one that escapes the layer is one line and status 1.
    try {
        if (!win32::configure_from_environment()) return 1;
        auto host = open_host();
        if (host == nullptr) return 1;
        win32::host::install(std::move(host));
        const int status = win32::run_win_main(argc, argv);
        return win32::finish_standard_output() ? status : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "plotvane: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plotvane: %s\n", e.what());
    }
    return 1;
}

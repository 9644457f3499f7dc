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

bool is_set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::unique_ptr<win32::host::Host> open_host()
{
    const char* wanted = std::getenv("W32_HOST");
    const std::string host = wanted != nullptr ? wanted : "";
    if (host == "x11") return win32::host::open_x11_host();
#if PLOTVANE_WAYLAND
    if (host == "wayland") {
        win32::host::WaylandFailure failure;
        auto wayland = win32::host::open_wayland_host(failure);
        if (wayland == nullptr) std::fprintf(stderr, "%s: %s\n", win32::program_name(), failure.text.c_str());
        return wayland;
    }
    if (host.empty()) {
        if (!is_set("WAYLAND_DISPLAY") && !is_set("DISPLAY")) {
            std::fprintf(stderr, "%s: no display to show the window on: neither WAYLAND_DISPLAY nor DISPLAY is set\n",
                         win32::program_name());
            return nullptr;
        }
        if (is_set("WAYLAND_DISPLAY")) {
            // A compositor that answers is used; one that does not leaves X11 to try, where
            // DISPLAY names one: a compositor that was there but failed is said, a socket that
            // is not there (a name left from another session) is not.
            win32::host::WaylandFailure failure;
            auto wayland = win32::host::open_wayland_host(failure);
            if (wayland != nullptr) return wayland;
            if (!is_set("DISPLAY")) {
                std::fprintf(stderr, "%s: %s, and DISPLAY is not set\n", win32::program_name(), failure.text.c_str());
                return nullptr;
            }
            if (failure.reached) std::fprintf(stderr, "%s: %s; trying X11\n", win32::program_name(), failure.text.c_str());
        }
        return win32::host::open_x11_host();
    }
#else
    if (host.empty()) {
        if (!is_set("DISPLAY")) {
            std::fprintf(stderr, "%s: no display to show the window on: DISPLAY is not set\n", win32::program_name());
            return nullptr;
        }
        return win32::host::open_x11_host();
    }
#endif
    std::fprintf(stderr, "%s: unknown W32_HOST %s (known: x11, wayland)\n", win32::program_name(),
                 win32::printable(host, 32).c_str());
    return nullptr;
}

// --help and --version, as GNU programs take them: anywhere before "--", the first of them wins;
// said on standard output, status 0, and no display is needed. All else goes on to the program.
int answer_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("plotvane %s\n", PLOTVANE_VERSION);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs("Usage: plotvane [--help | --version]\n"
                       "Plots one period of the sine curve in a window; its menu bar has Draw function and\n"
                       "Clear screen. The window opens on the Wayland compositor WAYLAND_DISPLAY names, or on the\n"
                       "X display DISPLAY names.\n"
                       "\n"
                       "  --help     show this help and exit\n"
                       "  --version  show the version and exit\n"
                       "\n"
                       "The manual (man plotvane) tells the environment variables it reads.\n",
                       stdout);
        } else {
            continue;
        }
        return win32::finish_standard_output() ? 0 : 1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    win32::set_program_name("plotvane");
    win32::guard_standard_streams();
    if (const int answered = answer_option(argc, argv); answered >= 0) return answered;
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

// main() of plotvane: the start-up code of a GUI program on this layer.
#include "win32/control.h"
#include "win32/host/host.h"
#include "win32/host/x11.h"

#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv)
{
    win32::set_program_name("plotvane");
    // No exception leaves the program: one that escapes the layer is one line and status 1.
    try {
        if (!win32::configure_from_environment()) return 1;
        auto host = win32::host::open_x11_host();
        if (host == nullptr) return 1;
        win32::host::install(std::move(host));
        return win32::run_win_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "plotvane: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plotvane: %s\n", e.what());
    }
    return 1;
}

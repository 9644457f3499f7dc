// main() of plotvane: the start-up code of a GUI program on this layer.
#include "win32/control.h"
#include "win32/host/host.h"
#include "win32/host/x11.h"

int main(int argc, char** argv)
{
    if (!win32::configure_from_environment()) return 1;
    auto host = win32::host::open_x11_host();
    if (host == nullptr) return 1;
    win32::host::install(std::move(host));
    return win32::run_win_main(argc, argv);
}

// The X11 host: the program's window as a real X window.
#ifndef PLOTVANE_WIN32_HOST_X11_H
#define PLOTVANE_WIN32_HOST_X11_H

#include <memory>

#include "win32/host/host.h"

namespace win32::host {

// Connects to $DISPLAY; nullptr, after one line on stderr, when that is not possible.
std::unique_ptr<Host> open_x11_host();

}  // namespace win32::host

#endif

// The Wayland host: the program's window as an xdg toplevel with the layer's own frame.
#ifndef PLOTVANE_WIN32_HOST_WAYLAND_H
#define PLOTVANE_WIN32_HOST_WAYLAND_H

#include <memory>

#include "win32/host/host.h"

namespace win32::host {

// Connects to $WAYLAND_DISPLAY; nullptr when there is no compositor (one line on stderr if
// `asked_for`) or, after one line, when it lacks what the host needs.
std::unique_ptr<Host> open_wayland_host(bool asked_for);

}  // namespace win32::host

#endif

// The Wayland host: the program's window as an xdg toplevel with the layer's own frame.
#ifndef PLOTVANE_WIN32_HOST_WAYLAND_H
#define PLOTVANE_WIN32_HOST_WAYLAND_H

#include <memory>
#include <string>

#include "win32/host/host.h"

namespace win32::host {

// Connects to $WAYLAND_DISPLAY; nullptr when there is no compositor (one line on stderr if
// `asked_for`) or, after one line, when it lacks what the host needs.
// Why no Wayland host opened: what to say, and whether a socket was there at all (a compositor
// that answered wrongly or not in time) rather than none to connect to.
struct WaylandFailure {
    std::string text;
    bool reached = false;
};
// The host on the compositor WAYLAND_DISPLAY names; nullptr, with `failure` said, when none
// answers as one should.
std::unique_ptr<Host> open_wayland_host(WaylandFailure& failure);

}  // namespace win32::host

#endif

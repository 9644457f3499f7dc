// The accessibility bridge: the layer's windows, menu bar, client areas, message boxes and popup
// menus as AT-SPI objects on the accessibility bus, read from the layer's own live data; actions become
// the messages a click would send. It speaks D-Bus itself, over the bus's socket, from the
// first frame on; no library is loaded for it. No threads: every call is asynchronous, and the
// hosts add the bridge's descriptors to the waits they already have.
//
// Policy: W32_A11Y=0 turns it off. AT_SPI_BUS_ADDRESS is used as it is; otherwise the session
// bus is asked for org.a11y.Bus (never started for us), and its owner's coming and going is
// followed: the program registers again on a new bus. No session bus, no accessibility bus or
// one that never answers: nothing blocks and nothing is printed.
#ifndef PLOTVANE_WIN32_A11Y_BRIDGE_H
#define PLOTVANE_WIN32_A11Y_BRIDGE_H

#include <poll.h>

#include <vector>

namespace win32::a11y {

// Starts the bridge, once, and makes it the layer's follower (user/announce.h: the layer's
// changes, and its keys offered first); a host calls it when it first waits with a frame
// shown, so the first frame never waits for the bridge.
void start();

// What the bridge waits for: descriptors appended to `fds`, and `timeout_ms` (-1: none) lowered
// to the bridge's next deadline.
void add_waits(std::vector<pollfd>& fds, int& timeout_ms);
// Handles whatever the buses have for the bridge; never blocks.
void dispatch();

}  // namespace win32::a11y

#endif

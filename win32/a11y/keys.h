// Keys offered to the screen reader's keystroke listeners, through the registry's device event
// controller: what the bridge needs of it, and it of the bridge.
#ifndef PLOTVANE_WIN32_A11Y_KEYS_H
#define PLOTVANE_WIN32_A11Y_KEYS_H

#include <systemd/sd-bus.h>

#include <cstdint>

#include "win32/a11y/sdbus.h"

namespace win32::a11y {

// The accessibility bus once the program is on the registry's desktop, else nullptr.
sd_bus* bus_if_registered();
const SdBus* bridge_calls();
// CLOCK_MONOTONIC, in microseconds.
std::uint64_t monotonic_us();

// Follows keystroke listeners coming and going on the bus, once per connection.
void watch_key_listeners(sd_bus* bus);
// Learns how many there are, on each registration (a new registry knows its own).
void count_key_listeners(sd_bus* bus);

}  // namespace win32::a11y

#endif

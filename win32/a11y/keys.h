// Keys offered to the screen reader's keystroke listeners, through the registry's device event
// controller: what the bridge needs of it, and it of the bridge.
#ifndef PLOTVANE_WIN32_A11Y_KEYS_H
#define PLOTVANE_WIN32_A11Y_KEYS_H

#include "win32/a11y/connection.h"

namespace win32::a11y {

// The registry's bus name.
inline constexpr const char* kRegistry = "org.a11y.atspi.Registry";

// The accessibility bus once the program is on the registry's desktop, else nullptr.
Connection* bus_if_registered();

// Follows keystroke listeners coming and going on the bus, once per connection.
void watch_key_listeners(Connection& bus);
// Learns how many there are, on each registration (a new registry knows its own).
void count_key_listeners(Connection& bus);

}  // namespace win32::a11y

#endif

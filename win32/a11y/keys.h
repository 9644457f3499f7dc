// Keys offered to the screen reader's keystroke listeners, through the registry's device event
// controller: what the bridge needs of it, and it of the bridge.
#ifndef PLOTVANE_WIN32_A11Y_KEYS_H
#define PLOTVANE_WIN32_A11Y_KEYS_H

#include <cstdint>
#include <functional>
#include <string>

#include "win32/a11y/connection.h"
#include "win32/host/host.h"

namespace win32::a11y {

// The registry's bus name.
inline constexpr const char* kRegistry = "org.a11y.atspi.Registry";

// The accessibility bus once the program is on the registry's desktop, else nullptr.
Connection* bus_if_registered();
// The unique name of the registry the program is registered with; empty when none.
const std::string& registry_owner();

// Follows keystroke listeners coming and going on the bus, once per connection.
void watch_key_listeners(Connection& bus);
// Learns how many there are, on each registration (a new registry knows its own).
void count_key_listeners(Connection& bus);

// Keys go to the screen reader first, while it listens for keys: the registry's listeners may
// take a key for themselves, and it then never reaches the program.
struct KeyOffer {
    bool pressed = true;
    std::uint32_t keysym = 0;
    std::uint32_t keycode = 0;    // the X keycode: the evdev code + 8
    std::uint32_t modifiers = 0;  // X's modifier mask
    std::string text;             // what the key types, or the key's name
    bool is_text = false;
};
KeyOffer offer_for(const host::Event& key);
bool listens_for_keys();
// Offers the key; `answered(taken)` is called once, when the listeners answered or the short
// wait for them ran out (then the key is the program's).
void offer_key(const KeyOffer& key, std::function<void(bool taken)> answered);

}  // namespace win32::a11y

#endif

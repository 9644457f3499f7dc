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

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win32::a11y {

// Starts the bridge, once; a host calls it when it first waits with a frame shown, so the
// first frame never waits for the bridge.
void start();

// What the bridge waits for: descriptors appended to `fds`, and `timeout_ms` (-1: none) lowered
// to the bridge's next deadline.
void add_waits(std::vector<pollfd>& fds, int& timeout_ms);
// Handles whatever the buses have for the bridge; never blocks.
void dispatch();

// What the layer tells the bridge, to be sent as events.
void menu_highlight_changed(int old_item, int new_item);
void window_activation_changed(bool active);
void window_minimized_changed(bool minimized);
void message_box_shown(bool shown);
void box_focus_changed(int old_button, int new_button);
void popup_shown(bool shown);
void popup_highlight_changed(int old_item, int new_item);
// A menu loop ended (the bar's, or a popup's): the keyboard is the drawing area's again.
void menu_loop_ended();
void window_destroyed();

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
bool listens_for_keys();
// Offers the key; `answered(taken)` is called once, when the listeners answered or the short
// wait for them ran out (then the key is the program's).
void offer_key(const KeyOffer& key, std::function<void(bool taken)> answered);
// The same for a loop that cannot go on without the answer (a message box's): waits for it, at
// most that short while, keeping the bus running.
bool key_taken(const KeyOffer& key);

}  // namespace win32::a11y

#endif

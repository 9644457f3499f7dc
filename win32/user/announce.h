// What the layer tells whoever follows it (the accessibility bridge): one list of changes and
// one follower. The layer announces; it never knows who listens. Keys go by the follower first
// while it listens for them (the hold beside the queue asks it).
#ifndef PLOTVANE_WIN32_USER_ANNOUNCE_H
#define PLOTVANE_WIN32_USER_ANNOUNCE_H

#include <functional>

#include "win32/host/host.h"

namespace win32::user {

enum class Change {
    menu_highlight,     // the bar's highlighted item, from `from` to `to` (-1: none)
    popup_highlight,    // the open popup's
    box_focus,          // the message box's focused button
    activation,         // the main window became active (`on`) or inactive
    minimized,          // the main window was minimised (`on`) or shown again
    popup_shown,        // a popup menu opened (`on`) or closed
    message_box_shown,  // a message box opened (`on`) or closed
    message_box_active, // the message box has the keyboard
    menu_loop_ended,    // the keyboard is the client area's again
    window_destroyed,   // the main window left the screen
};

struct Announcement {
    Change change;
    int from = -1;
    int to = -1;
    bool on = false;
};

class Follower {
public:
    virtual ~Follower() = default;
    virtual void changed(const Announcement& announcement) = 0;
    virtual bool listens_for_keys() = 0;
    // `answered(taken)` comes once, when the follower decided or its short wait ran out.
    virtual void offer_key(const host::Event& key, std::function<void(bool taken)> answered) = 0;
};

// One follower at most; nullptr: none.
void set_follower(Follower* follower);
Follower* follower();
void announce(const Announcement& announcement);

}  // namespace win32::user

#endif

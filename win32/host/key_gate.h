// The hosts' events on their way to the layer: while a screen reader listens for keys, each key
// is first offered to it, and it and every event after it wait for the answer (a short, bounded
// wait: painting and the buses run on meanwhile). A key the screen reader takes never arrives.
#ifndef PLOTVANE_WIN32_HOST_KEY_GATE_H
#define PLOTVANE_WIN32_HOST_KEY_GATE_H

#include <deque>
#include <memory>
#include <optional>

#include "win32/host/host.h"

namespace win32::host {

class KeyGate {
public:
    KeyGate();
    ~KeyGate();
    KeyGate(const KeyGate&) = delete;
    KeyGate& operator=(const KeyGate&) = delete;

    void put(const Event& event);
    // The next event the layer may have now.
    std::optional<Event> take();

private:
    void offer_front();

    struct Queue {
        std::deque<Event> held;   // from the key being offered on
        std::deque<Event> ready;  // for the layer
        bool offering = false;
    };
    std::shared_ptr<Queue> queue_;  // shared with the answers still to come
};

// For a loop that needs the answer before it goes on (a message box's): whether the screen
// reader took the key, after a short wait at most.
bool taken_by_screen_reader(const Event& key);

}  // namespace win32::host

#endif

// Host events on their way to the router. While the follower (the screen reader) listens for
// keys, each key is offered to it as it arrives, many at once if they come so; the input behind
// a key waits for that key's answer, at most kKeyWait from the key's arrival, and keeps its
// order. Everything else (exposures, sizes, focus, the popup's news) goes on at once. A key the
// screen reader takes never arrives.
//
// Each event is stamped with the keyboard changes that arrived before it: focus changes, the
// desktop's grabs, and the release of a key whose press never came (the desktop kept the press
// for a binding of its own: mutter's Alt+Space). Alt or F10 pressed alone opens the menu bar
// only when its press and release carry the same count. Since such a release can follow the
// menu key's own release (mutter sends Alt's before Space's), a menu key's release waits for
// the next input, at most kMenuKeyWait.
#ifndef PLOTVANE_WIN32_USER_INPUT_HOLD_H
#define PLOTVANE_WIN32_USER_INPUT_HOLD_H

#include <chrono>
#include <optional>

#include "win32/host/host.h"

namespace win32::user {

inline constexpr std::chrono::milliseconds kKeyWait{250};
inline constexpr std::chrono::milliseconds kMenuKeyWait{100};

// Stamps the event with the focus changes so far, offers it or holds it.
void hold_put(host::Event event);
// The next event the router may have now.
std::optional<host::Event> hold_take();
// How long until something held may go on (-1: nothing is waiting on a clock).
int hold_timeout_ms();
void reset_hold();

}  // namespace win32::user

#endif

// The window's state as the desktop reports it: maximised, minimised, active, and the size the
// host measured. This is the one place that writes them from the host's reports and sends
// WM_SIZE and the activation messages for them; position messages come of move_window.
#include "win32/user/window_state.h"

#include <algorithm>

#include "win32/user/announce.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/input.h"
#include "win32/user/menu_loop.h"
#include "win32/user/paint.h"
#include "win32/user/queue.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

// A size the host reports. A script's client size is programmatic and taken as it is; a size
// the user dragged to is held inside the tracking limits, as the platform's sizing loop holds it.
void resize_as_told(Window& window, const host::Event& event)
{
    if (event.maximized != window.maximized) {
        window.maximized = event.maximized;
        window.frame_dirty = true;
    }
    // (A desktop's client size is a fullscreen window's: the client area is all that shows.)
    if (event.size_of == host::SizeOf::client) {
        set_client_size(window, event.width, event.height);
        return;
    }
    const int caption_part = kFrameWidth + kCaptionHeight;
    const bool below = event.size_of == host::SizeOf::below_caption;
    // The limits as the procedure last gave them; the size change asks again on its way.
    const MINMAXINFO& limits = window.limits;
    if (window.maximized && event.size_of == host::SizeOf::outer) {
        // What the host shows of a maximised window is the screen: the window is the maximised
        // size, its borders just off the screen's edges.
        set_window_size(window, event.width + 2 * kFrameWidth, event.height + 2 * kFrameWidth);
        return;
    }
    if (window.maximized && below) {
        // Maximised, the size is the desktop's: the tracking limits are for a size the user drags.
        set_window_size(window, event.width + 2 * kFrameWidth, event.height + caption_part + kFrameWidth);
        return;
    }
    const int width = std::clamp(event.width + (below ? 2 * kFrameWidth : 0), static_cast<int>(limits.ptMinTrackSize.x),
                                 std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x));
    const int height = std::clamp(event.height + (below ? caption_part + kFrameWidth : 0),
                                  static_cast<int>(limits.ptMinTrackSize.y),
                                  std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y));
    set_window_size(window, width, height);
}

}  // namespace

// WM_SIZE always carries the state the desktop has: a state change that keeps the size still
// sends it, with the new code.
void route_resize(Window& window, const host::Event& event)
{
    const bool state_changes = event.maximized != window.maximized;
    const Rect before = window.rect;
    resize_as_told(window, event);
    if (!state_changes || window.rect != before || window.minimized) return;
    const Rect client = client_area(window);
    send(window.handle, WM_SIZE, window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, make_lparam(client.width(), client.height()));
}

// Minimised, the window reports a 0 x 0 SIZE_MINIMIZED; shown again, its size as it was.
void route_minimized(Window& window, bool minimized)
{
    if (window.minimized == minimized) return;
    window.minimized = minimized;
    announce({Change::minimized, -1, -1, minimized});
    const Rect client = client_area(window);
    const WPARAM kind = minimized ? SIZE_MINIMIZED : window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    send(window.handle, WM_SIZE, kind, minimized ? 0 : make_lparam(client.width(), client.height()));
    if (!minimized) invalidate(window, nullptr, true);
}

// Activation as the platform sends it; losing it ends a menu loop without a command, as
// WM_CANCELMODE does.
void route_focus(Window& window, const host::Event& event)
{
    const bool active = event.kind == host::EventKind::focus_in;
    if (!active) {
        if (window.menu_mode != MenuMode::none) send(window.handle, WM_CANCELMODE, 0, 0);
        release_keys();  // what is released elsewhere is never told
    } else {
        forget_menu_key();  // Alt pressed before the keyboard came opens nothing
    }
    if (window.active == active) return;
    if (active && event.by_click) {
        // Asked before a click activates the window, as on the platform; the desktop has given
        // it the keyboard already, so MA_NOACTIVATE leaves the window told nothing of it.
        const Point at = pointer_position();
        const LRESULT hit = send(window.handle, WM_NCHITTEST, 0, make_lparam(at.x, at.y));
        const LRESULT answer = send(window.handle, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window.handle),
                                    make_lparam(static_cast<int>(hit), static_cast<int>(WM_LBUTTONDOWN)));
        window.eat_press = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
        if (answer == MA_NOACTIVATE || answer == MA_NOACTIVATEANDEAT) return;
    }
    if (active) {
        window.active = true;
        announce({Change::activation, -1, -1, true});
        send(window.handle, WM_ACTIVATEAPP, TRUE, 0);
        send(window.handle, WM_NCACTIVATE, TRUE, 0);
        send(window.handle, WM_ACTIVATE, make_wparam(event.by_click ? WA_CLICKACTIVE : WA_ACTIVE, window.minimized), 0);
        send(window.handle, WM_SETFOCUS, 0, 0);
    } else if (deactivate(window)) {
        announce({Change::activation, -1, -1, false});
    }
}

}  // namespace win32::user

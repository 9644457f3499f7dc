// The window's state as the window manager keeps it. Maximise and restore are asked of it
// through _NET_WM_STATE where it lists that in _NET_SUPPORTED; where it does not (no window
// manager, or one without EWMH), the window does what the platform does alone: it takes the
// whole screen, its place kept for the restore. Either way the layer hears of the state only
// from what comes back: the property's change, or the size the server reports. Iconified is
// read from WM_STATE, for window managers that keep an iconified window mapped.
#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

void X11Host::request_maximized(bool maximized)
{
    intern_later_atoms();
    if (window_manager_supports(net_wm_state_)) {
        constexpr long kRemove = 0;
        constexpr long kAdd = 1;
        // Both maximised states, a normal application asking.
        send_to_window_manager(net_wm_state_, {maximized ? kAdd : kRemove, static_cast<long>(state_maximized_vert_),
                                               static_cast<long>(state_maximized_horz_), 1});
        // Restore leaves fullscreen too, which counts as maximised.
        if (!maximized) send_to_window_manager(net_wm_state_, {kRemove, static_cast<long>(state_fullscreen_), 0, 1});
        return;
    }
    if (maximized == maximized_) return;
    if (maximized) {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        xlib.XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &x, &y, &child);
        restored_ = XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(window_width_),
                               static_cast<unsigned short>(window_height_)};
        maximized_ = true;
        xlib.XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(DisplayWidth(display_, screen_)),
                               static_cast<unsigned>(DisplayHeight(display_, screen_)));
    } else {
        maximized_ = false;
        if (restored_) {
            xlib.XMoveResizeWindow(display_, window_, restored_->x, restored_->y, restored_->width, restored_->height);
        }
        restored_.reset();
    }
    // The size the server reports next carries the new state; a size that does not change
    // still says it.
    pending_state_ = size_event();
}

Event X11Host::size_event() const
{
    Event resized(EventKind::resize);
    resized.size_of = SizeOf::below_caption;
    resized.width = window_width_ / scale_;
    resized.height = window_height_ / scale_;
    resized.maximized = maximized_;
    return resized;
}

// ICCCM's WM_STATE: iconic where the window manager keeps an iconified window mapped (mutter),
// normal once shown again; where it unmaps the window too, the map events say the same.
X11Host::Abilities X11Host::abilities()
{
    intern_later_atoms();
    Atom allowed = 0;
    Atom move = 0;
    Atom minimize = 0;
    intern({{"_NET_WM_ALLOWED_ACTIONS", &allowed}, {"_NET_WM_ACTION_MOVE", &move}, {"_NET_WM_ACTION_MINIMIZE", &minimize}});
    const std::vector<Atom> actions = atom_list(window_, allowed);
    const auto allows = [&](Atom action) {
        return actions.empty() || std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    Abilities can;
    can.move_by_keyboard = window_manager_supports(net_wm_moveresize_) && allows(move);
    can.minimize = window_manager_running() && allows(minimize);
    return can;
}

std::optional<Event> X11Host::iconic_changed()
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (xlib.XGetWindowProperty(display_, window_, wm_state_, 0, 2, False, wm_state_, &type, &format, &count, &after,
                                &data) == Success &&
        data != nullptr && format == 32 && count >= 1) {
        state = reinterpret_cast<const long*>(data)[0];
    }
    if (data != nullptr) xlib.XFree(data);
    constexpr long kNormal = 1;
    constexpr long kIconic = 3;
    if (state != kNormal && state != kIconic) return std::nullopt;
    const bool iconic = state == kIconic;
    if (iconic == iconic_) return std::nullopt;
    iconic_ = iconic;
    return Event(iconic ? EventKind::minimized : EventKind::restored);
}

// A window manager that maximises on request but never writes _NET_WM_STATE (fvwm) is read by
// the window's place: framed (_NET_FRAME_EXTENTS) and filling the screen is maximised.
void X11Host::follow_geometry(Point on_root, int width, int height)
{
    if (net_wm_state_written_) return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long extents[4] = {};  // left, right, top, bottom
    const bool framed = xlib.XGetWindowProperty(display_, window_, net_frame_extents_, 0, 4, False, XA_CARDINAL, &type, &format,
                                                &count, &after, &data) == Success &&
                        data != nullptr && format == 32 && count == 4;
    if (framed) std::copy_n(reinterpret_cast<const long*>(data), 4, extents);
    if (data != nullptr) xlib.XFree(data);
    if (!framed) return;  // not managed by an EWMH window manager: the window keeps its own state
    maximized_ = on_root.x - extents[0] <= 0 && on_root.y - extents[2] <= 0 &&
                 width + extents[0] + extents[1] >= DisplayWidth(display_, screen_) &&
                 height + extents[2] + extents[3] >= DisplayHeight(display_, screen_);
}

std::optional<Event> X11Host::state_changed(const XPropertyEvent& event)
{
    if (event.atom == wm_state_ && wm_state_ != 0) return iconic_changed();
    if (event.atom != net_wm_state_ || net_wm_state_ == 0) return std::nullopt;
    net_wm_state_written_ = true;
    const std::vector<Atom> states = atom_list(window_, net_wm_state_);
    const auto has = [&](Atom wanted) { return std::find(states.begin(), states.end(), wanted) != states.end(); };
    // Fullscreen counts as maximised: the size is the desktop's, not one to hold to the limits.
    const bool maximized = (has(state_maximized_vert_) && has(state_maximized_horz_)) || has(state_fullscreen_);
    if (maximized == maximized_) return std::nullopt;
    maximized_ = maximized;
    return size_event();
}

}  // namespace win32::host::x11

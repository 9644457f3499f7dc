// The window's state as the desktop keeps it, read here and nowhere else: its place, size and
// mapping (the server's ConfigureNotify, MapNotify, UnmapNotify, DestroyNotify), where the
// keyboard is, and the window manager's state. Maximise and restore are asked of it
// through _NET_WM_STATE where it lists that in _NET_SUPPORTED; where it does not (no window
// manager, or one without EWMH), the window does what the platform does alone: it takes the
// whole screen, its place kept for the restore. Either way the layer hears of the state only
// from what comes back: the property's change, or the size the server reports. Iconified is
// read from WM_STATE, for window managers that keep an iconified window mapped.
#include <X11/Xatom.h>

#include <algorithm>
#include <optional>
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
    resized.width = to_logical_length(window_width_, scale_);
    resized.height = to_logical_length(window_height_, scale_);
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
    can.keyboard_size_move_by_desktop = true;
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

// The server's reports of the window's place, size and mapping, and of its end.
Event X11Host::structure_changed(XEvent& event)
{
    switch (event.type) {
    case ConfigureNotify: {
        // A burst is taken at once: what follows in the queue of this window's sizes, the
        // exposures they bring (their union told after the size) and the pointer crossing its
        // moving edges (the last crossing told after it), in order and nothing passed over, so
        // that a flood of sizes costs one look at each event and one size for the layer. Only the
        // server's own events tell the size; a synthetic one (XSendEvent, which any client may
        // send) tells the place alone, in root coordinates, as a window manager that moves the
        // window without resizing it sends it (ICCCM 4.1.5).
        XEvent later;
        std::optional<XConfigureEvent> real;
        std::optional<Rect> exposed;
        std::optional<XEvent> crossing;
        if (event.xconfigure.send_event == False) real = event.xconfigure;
        while (xlib.XEventsQueued(display_, QueuedAfterReading) > 0) {
            xlib.XPeekEvent(display_, &later);
            if (later.xany.window != window_) break;
            if (later.type == ConfigureNotify) {
                event = later;
                if (later.xconfigure.send_event == False) real = later.xconfigure;
            } else if (later.type == Expose && exposed_) {
                const XExposeEvent& e = later.xexpose;
                const Rect area = to_picture_area(surface_.below_caption, e.x, e.y, e.width, e.height);
                exposed = exposed ? bounding_union(*exposed, area) : area;
            } else if (later.type == EnterNotify || later.type == LeaveNotify) {
                crossing = later;
            } else {
                break;
            }
            xlib.XNextEvent(display_, &later);
        }
        if (crossing) xlib.XPutBackEvent(display_, &*crossing);
        if (exposed) {
            if (pending_expose_) exposed = bounding_union(*exposed, pending_expose_->area);
            pending_expose_ = Event(EventKind::expose);
            pending_expose_->area = *exposed;
        }
        // A real event's place is relative to the window's parent (a frame): the server is asked.
        Point on_root{event.xconfigure.x, event.xconfigure.y};
        if (event.xconfigure.send_event == False) {
            ::Window child = 0;
            xlib.XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &on_root.x, &on_root.y, &child);
        }
        const Point placed{to_logical(on_root.x, scale_) - surface_.below_caption.left,
                           to_logical(on_root.y, scale_) - surface_.below_caption.top};
        if (placed != placed_) {
            placed_ = placed;
            pending_move_ = Event(EventKind::moved, placed);
        }
        // A window manager that maximises by a resize and then a move (fvwm, from a window not
        // at the screen's corner) fills the screen only once it has moved it.
        const auto moved_into_place = [&]() -> Event {
            if (net_wm_state_written_ || !state_supported_ || !*state_supported_ || window_width_ == 0) return {};
            const bool was = maximized_;
            follow_geometry(on_root, window_width_, window_height_);
            return maximized_ != was ? size_event() : Event{};
        };
        if (!real) return moved_into_place();
        const int width = real->width;
        const int height = real->height;
        // Sized below the minimum by another client, with no window manager to hold the hints:
        // the window asks back for the minimum, and what the server then says is the size.
        if (const Size minimum = minimum_window_size();
            (width < minimum.width || height < minimum.height) && !window_manager_running()) {
            xlib.XResizeWindow(display_, window_, static_cast<unsigned>(std::max(width, minimum.width)),
                               static_cast<unsigned>(std::max(height, minimum.height)));
            return {};
        }
        if (width == window_width_ && height == window_height_) return moved_into_place();
        if (!net_wm_state_written_) {
            // Asked once per window manager (a new one reparents the window): not at each size.
            if (!state_supported_) {
                intern_later_atoms();
                state_supported_ = window_manager_supports(net_wm_state_);
            }
            if (*state_supported_) follow_geometry(on_root, width, height);
        }
        window_width_ = width;
        window_height_ = height;
        return size_event();
    }
    case ReparentNotify:
        state_supported_.reset();
        return {};
    // What another client sends (XSendEvent) of the window's mapping or end is not believed:
    // only the server's own events change the state.
    case MapNotify:
        if (event.xmap.window != window_ || event.xmap.send_event != False) return {};
        if (mapped_) return {};
        mapped_ = true;
        return exposed_ ? Event(EventKind::restored) : Event{};
    case UnmapNotify:
        // The window manager iconifies by unmapping: the window is minimised until mapped again.
        if (event.xunmap.window != window_ || event.xunmap.send_event != False || !mapped_) return {};
        mapped_ = false;
        return Event(EventKind::minimized);
    case DestroyNotify:
        if (event.xdestroywindow.window != window_ || event.xdestroywindow.send_event != False) return {};
        // Destroyed by another client: nothing of it may be touched again.
        window_ = 0;
        destroyed_ = true;
        return Event(EventKind::destroyed);
    default: return {};
    }
}

// Where the keyboard is: asked of the server at each hint, so that grabs, other clients and a
// focus that follows the pointer are all told as they are.
bool X11Host::button_held_over_window() const
{
    // The pointer is asked first: events come before the reply to a request made after them,
    // so a click quicker than the way here, released by the time of the answer, has its press
    // in the queue once the answer is in.
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!xlib.XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
    const Rect shown = surface_.below_caption;
    const Size device = device_size(shown);
    const bool over = x >= 0 && y >= 0 && x < device.width && y < device.height;
    if (over && (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0) return true;
    XEvent unused;
    struct Look {
        ::Window window;
        bool pressed = false;
    } look{window_};
    xlib.XCheckIfEvent(
        display_, &unused,
        [](Display*, XEvent* queued, XPointer arg) -> Bool {
            auto* l = reinterpret_cast<Look*>(arg);
            if (queued->type == ButtonPress && queued->xbutton.window == l->window) l->pressed = true;
            return False;  // nothing is taken: the queue is only looked at
        },
        reinterpret_cast<XPointer>(&look));
    return look.pressed;
}

bool X11Host::keyboard_is_ours() const
{
    ::Window focus = 0;
    int revert = 0;
    xlib.XGetInputFocus(display_, &focus, &revert);
    if (focus == window_ || (focus != 0 && focus == popup_window_)) return true;
    if (focus != PointerRoot) return false;
    // The focus follows the pointer: the keyboard is ours while our popup holds it, or while
    // the pointer is over our top-level window (or the frame a window manager put round it).
    if (popup_window_ != 0) return true;
    const ::Window root = RootWindow(display_, screen_);
    ::Window pointer_root = 0, under = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!xlib.XQueryPointer(display_, root, &pointer_root, &under, &root_x, &root_y, &x, &y, &mask) || under == 0) return false;
    ::Window top = window_;
    for (;;) {
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!xlib.XQueryTree(display_, top, &pointer_root, &parent, &children, &count)) return false;
        if (children != nullptr) xlib.XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    return under == top;
}

Event X11Host::keyboard_change()
{
    const bool in = keyboard_is_ours();
    if (in == focused_) return {};
    focused_ = in;
    Event focus_event(in ? EventKind::focus_in : EventKind::focus_out);
    // A window manager that focuses on a click does so while the button is still down.
    if (in) focus_event.by_click = button_held_over_window();
    return focus_event;
}

}  // namespace win32::host::x11

// X events as host events, and the wait for them.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "win32/a11y/bridge.h"
#include "win32/host/key_map.h"
#include "win32/host/scale.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

Event X11Host::next_event(int timeout_ms)
{
    for (;;) {
        for (std::optional<Event>* news : {&popup_news_, &pending_state_, &pending_focus_, &pending_move_}) {
            if (*news) {
                const Event told = **news;
                news->reset();
                return told;
            }
        }
        if (xlib.XPending(display_) == 0) {
            if (timeout_ms == 0) {
                a11y::dispatch();
                return {};
            }
            // The wait takes in the accessibility bridge too; what it did (a command posted)
            // is seen by the loop before it waits again.
            wait_for_display(timeout_ms);
            if (xlib.XPending(display_) == 0) return {};
        }
        XEvent event;
        xlib.XNextEvent(display_, &event);
        if (auto translated = translate(event); translated.kind != EventKind::none) return translated;
    }
}

void X11Host::wait_for_display(int timeout_ms)
{
    // Once something is shown: the first frame never waits for the bridge.
    if (exposed_ || box_window_ != 0) a11y::start();
    std::vector<pollfd> fds{{ConnectionNumber(display_), POLLIN, 0}};
    a11y::add_waits(fds, timeout_ms);
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) return;
    a11y::dispatch();
}

Point X11Host::to_framebuffer(int x, int y) const
{
    const Point p = unscale({x, y}, scale_);
    return {p.x + surface_.below_caption.left, p.y + surface_.below_caption.top};
}

bool X11Host::button_held_over_window() const
{
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!xlib.XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
    const Rect shown = surface_.below_caption;
    const bool over = x >= 0 && y >= 0 && x < shown.width() * scale_ && y < shown.height() * scale_;
    return over && (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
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

Event X11Host::key_event(const XKeyEvent& key, bool down)
{
    Event event(down ? EventKind::key_down : EventKind::key_up);
    auto* native = const_cast<XKeyEvent*>(&key);
    event.key = key_of(native);
    if (event.key == 0) return {};
    // The state is the modifiers' before this key: a modifier's own press counts it held.
    event.alt = (key.state & Mod1Mask) != 0 || event.key == VK_MENU;
    event.shift = (key.state & ShiftMask) != 0 || event.key == VK_SHIFT;
    event.ctrl = (key.state & ControlMask) != 0 || event.key == VK_CONTROL;
    event.scan = key.keycode >= 8 ? scan_code_for_evdev(key.keycode - 8) : 0;
    event.keysym = static_cast<std::uint32_t>(xlib.XLookupKeysym(native, event.shift ? 1 : 0));
    event.character = character_for_keysym(event.keysym, event.ctrl);
    event.keycode = key.keycode;
    event.modifiers = key.state;
    if (const char* name = xlib.XKeysymToString(static_cast<KeySym>(event.keysym))) event.key_name = name;
    return event;
}

Event X11Host::translate(XEvent& event)
{
    if (popup_window_ != 0 && event.xany.window == popup_window_) return translate_popup(event);
    if (box_window_ != 0 && event.xany.window == box_window_) return translate_box(event);
    if (window_ == 0 || event.xany.window != window_) return {};
    switch (event.type) {
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        if (!exposed_) {
            // The first exposure shows the picture the layer has already painted, once; the
            // rest of its series asks for nothing more.
            if (e.count == 0) {
                exposed_ = true;
                paint_beyond_picture();
                put(surface_.below_caption);
                flush_after_put();
            }
            return {};
        }
        Event exposed(EventKind::expose);
        const Rect area = unscale_out({e.x, e.y, e.x + e.width, e.y + e.height}, scale_);
        exposed.area = area.offset(surface_.below_caption.left, surface_.below_caption.top);
        paint_beyond_picture();
        return exposed;
    }
    case ConfigureNotify: {
        // A burst is taken at once. Only the server's own events tell the size; a synthetic one
        // (XSendEvent, which any client may send) tells the place alone, in root coordinates, as
        // a window manager that moves the window without resizing it sends it (ICCCM 4.1.5).
        XEvent later;
        std::optional<XConfigureEvent> real;
        if (event.xconfigure.send_event == False) real = event.xconfigure;
        while (xlib.XCheckTypedWindowEvent(display_, window_, ConfigureNotify, &later)) {
            event = later;
            if (later.xconfigure.send_event == False) real = later.xconfigure;
        }
        // A real event's place is relative to the window's parent (a frame): the server is asked.
        Point on_root{event.xconfigure.x, event.xconfigure.y};
        if (event.xconfigure.send_event == False) {
            ::Window child = 0;
            xlib.XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &on_root.x, &on_root.y, &child);
        }
        const Point placed{on_root.x / scale_ - surface_.below_caption.left, on_root.y / scale_ - surface_.below_caption.top};
        if (placed != placed_) {
            placed_ = placed;
            pending_move_ = Event(EventKind::moved, placed);
        }
        if (!real) return {};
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
        if (width == window_width_ && height == window_height_) return {};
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
    // Every mode and detail is a hint that the keyboard moved: the server is asked where it is,
    // so a grab, another client setting the focus while a popup holds the keyboard, or the
    // pointer taking a focus that follows it (crossings: no focus event tells that) are each
    // told as they are.
    case FocusIn:
    case FocusOut:
        // A key binding of the window manager's grabs the keyboard for a moment, and the focus
        // stays: what it took is told, so that Alt released after it opens no menu.
        if (event.type == FocusOut && event.xfocus.mode == NotifyGrab) {
            if (Event change = keyboard_change(); change.kind != EventKind::none) return change;
            return Event(EventKind::keyboard_taken);
        }
        return keyboard_change();
    case EnterNotify: return keyboard_change();
    case MotionNotify: {
        XEvent next;
        while (xlib.XCheckTypedWindowEvent(display_, window_, MotionNotify, &next)) event = next;
        return Event(EventKind::pointer_move, to_framebuffer(event.xmotion.x, event.xmotion.y));
    }
    case ButtonPress:
    case ButtonRelease: {
        if (event.xbutton.button != Button1 && event.xbutton.button != Button3) return {};
        Event pressed(event.type == ButtonPress ? EventKind::button_down : EventKind::button_up,
                      to_framebuffer(event.xbutton.x, event.xbutton.y));
        pressed.button = event.xbutton.button == Button3 ? Button::right : Button::left;
        return pressed;
    }
    case LeaveNotify:
        if (Event change = keyboard_change(); change.kind != EventKind::none) pending_focus_ = change;
        return Event(EventKind::pointer_left);
    case KeyPress: return key_event(event.xkey, true);
    case KeyRelease:
        // A release followed at once by a press of the same key at the same time is
        // auto-repeat, not a new key stroke.
        if (xlib.XEventsQueued(display_, QueuedAfterReading) > 0) {
            XEvent next;
            xlib.XPeekEvent(display_, &next);
            if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time) {
                return {};
            }
        }
        return key_event(event.xkey, false);
    case PropertyNotify:
        if (auto state = state_changed(event.xproperty)) return *state;
        return {};
    case ClientMessage:
        if (is_delete_request(event.xclient)) return Event(EventKind::close);
        return {};
    default: return {};
    }
}

// WM_DELETE_WINDOW comes as WM_PROTOCOLS in format 32; any other form is not the request.
bool X11Host::is_delete_request(const XClientMessageEvent& message) const
{
    return message.message_type == wm_protocols_ && message.format == 32 &&
           static_cast<Atom>(message.data.l[0]) == wm_delete_;
}

}  // namespace win32::host::x11

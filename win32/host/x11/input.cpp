// X events as host events, and the wait for them.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "win32/a11y/bridge.h"
#include "win32/host/scale.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

Event X11Host::next_event(int timeout_ms)
{
    for (;;) {
        for (std::optional<Event>* news : {&popup_news_, &pending_state_, &pending_focus_, &pending_move_,
                                           &pending_expose_}) {
            if (*news) {
                const Event told = **news;
                news->reset();
                // A burst's exposures: beyond the picture at the size the burst left.
                if (news == &pending_expose_) paint_beyond_picture();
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

// A run of motions is told as its last: only those that follow at once, so that no press,
// release or key between them is passed over.
void X11Host::take_following_motions(XEvent& event)
{
    XEvent next;
    while (xlib.XEventsQueued(display_, QueuedAfterReading) > 0) {
        xlib.XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xany.window != event.xany.window) break;
        xlib.XNextEvent(display_, &event);
    }
}

Point X11Host::to_framebuffer(int x, int y) const
{
    return to_picture(surface_.below_caption, x, y);
}

Event X11Host::translate(XEvent& event)
{
    // A new keymap (another layout set, a key remapped) is read at the next key.
    if (event.type == MappingNotify) {
        if (event.xmapping.request != MappingPointer) {
            xlib.XRefreshKeyboardMapping(&event.xmapping);
            keymap_stale_ = true;
        }
        return {};
    }
    if (popup_window_ != 0 && event.xany.window == popup_window_) return translate_popup(event);
    if (box_window_ != 0 && event.xany.window == box_window_) return translate_box(event);
    if (window_ == 0 || event.xany.window != window_) return {};
    switch (event.type) {
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        if (!exposed_) {
            // The first exposure shows the picture the layer has already painted, once; the
            // rest of its series asks for nothing more. Before the first picture is presented
            // there is nothing to show: the present puts it.
            if (e.count == 0) {
                exposed_ = true;
                if (presented_) {
                    paint_beyond_picture();
                    put(surface_.below_caption);
                    flush_after_put();
                }
            }
            return {};
        }
        Event exposed(EventKind::expose);
        exposed.area = to_picture_area(surface_.below_caption, e.x, e.y, e.width, e.height);
        paint_beyond_picture();
        return exposed;
    }
    case ConfigureNotify:
    case ReparentNotify:
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify: return structure_changed(event);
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
        take_following_motions(event);
        return Event(EventKind::pointer_move, to_framebuffer(event.xmotion.x, event.xmotion.y));
    }
    case ButtonPress:
    case ButtonRelease: {
        if (event.xbutton.button != Button1 && event.xbutton.button != Button2 && event.xbutton.button != Button3) return {};
        Event pressed(event.type == ButtonPress ? EventKind::button_down : EventKind::button_up,
                      to_framebuffer(event.xbutton.x, event.xbutton.y));
        pressed.button = event.xbutton.button == Button3   ? Button::right
                         : event.xbutton.button == Button2 ? Button::middle
                                                           : Button::left;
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

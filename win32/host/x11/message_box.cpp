// The modal message box as an X window of its own; the layer's loop takes its input.
#include <algorithm>

#include "win32/host/scale.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

// A modal dialog showing the layer's picture, transient for the main window. The text is also
// kept in the window's _W32_MESSAGE_TEXT property.
void X11Host::show_message_box(const MessageBoxView& box)
{
    box_picture_ = box.picture;
    if (box_window_ != 0) {
        show_box_area(box_shown_);
        xlib.XFlush(display_);
        return;
    }
    intern_later_atoms();
    const gdi::Framebuffer& picture = *box.picture;
    // A window manager frames the box itself; without one the layer's frame and caption show.
    box_shown_ = window_manager_running() ? box.content : picture.bounds();
    const Rect shown = box_shown_;
    const Size device = device_size(shown);
    const Point at = box_position(device.width, device.height);
    const ::Window dialog = make_window(at.x, at.y, device.width, device.height,
                                        ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                                            KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    set_identity(dialog, box.caption, "MessageBox", type_dialog_);
    xlib.XChangeProperty(display_, dialog, message_text_, utf8_, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(box.text.data()), static_cast<int>(box.text.size()));
    if (window_ != 0) xlib.XSetTransientForHint(display_, dialog, window_);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
    hints.x = at.x;
    hints.y = at.y;
    hints.win_gravity = NorthWestGravity;
    hints.min_width = hints.max_width = device.width;
    hints.min_height = hints.max_height = device.height;
    xlib.XSetWMNormalHints(display_, dialog, &hints);
    box_gc_ = xlib.XCreateGC(display_, dialog, 0, nullptr);
    box_window_ = dialog;
    xlib.XMapRaised(display_, dialog);
    xlib.XFlush(display_);
}

void X11Host::close_message_box()
{
    if (box_window_ == 0) return;
    xlib.XFreeGC(display_, box_gc_);
    if (!box_destroyed_) xlib.XDestroyWindow(display_, box_window_);
    box_window_ = 0;
    box_gc_ = nullptr;
    box_destroyed_ = false;
    box_focused_ = false;
    box_picture_.reset();
    xlib.XFlush(display_);
}

void X11Host::show_box_area(const Rect& area)
{
    if (box_window_ == 0 || box_destroyed_ || box_picture_ == nullptr || area.empty()) return;
    const gdi::Framebuffer& picture = *box_picture_;
    const Rect part = intersect(to_device(area, picture.scale), picture.device_bounds());
    const Point corner = to_device(Point{box_shown_.left, box_shown_.top}, picture.scale);
    if (part.empty()) return;
    put_converted(box_window_, box_gc_, picture, part, {part.left - corner.x, part.top - corner.y});
}

// The box's own events: its pictures, the keyboard once it is mapped, its keys and clicks for
// the layer's loop, and its closing by the window manager or by another client.
Event X11Host::translate_box(XEvent& event)
{
    switch (event.type) {
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        show_box_area(intersect(to_picture_area(box_shown_, e.x, e.y, e.width, e.height), box_shown_));
        xlib.XFlush(display_);
        return {};
    }
    case MapNotify:
        if (event.xmap.send_event == False) xlib.XSetInputFocus(display_, box_window_, RevertToParent, CurrentTime);
        return {};
    case FocusIn: {
        if (event.xfocus.send_event != False || box_focused_) return {};
        box_focused_ = true;
        Event focused(EventKind::focus_in);
        focused.on_box = true;
        return focused;
    }
    case KeyPress: return key_event(event.xkey, true);
    case KeyRelease: return key_event(event.xkey, false);
    case ButtonPress:
    case ButtonRelease: {
        if (event.xbutton.button != Button1) return {};
        Event pressed(event.type == ButtonPress ? EventKind::button_down : EventKind::button_up,
                      to_picture(box_shown_, event.xbutton.x, event.xbutton.y));
        pressed.on_box = true;
        return pressed;
    }
    case ClientMessage:
        // The window manager's close button: as the box's own close box.
        return is_delete_request(event.xclient) ? Event(EventKind::box_closed) : Event{};
    case DestroyNotify:
        if (event.xdestroywindow.send_event != False) return {};
        box_destroyed_ = true;
        return Event(EventKind::box_closed);
    default: return {};
    }
}

}  // namespace win32::host::x11

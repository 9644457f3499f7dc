// Popups as override-redirect windows above the main window, holding the pointer and keyboard.
#include <algorithm>

#include "win32/host/scale.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

void X11Host::show_popup(const PopupView& popup, const std::vector<Rect>& dirty)
{
    popup_picture_ = popup.picture;
    if (popup_window_ != 0) {
        for (const Rect& area : dirty) put_popup(area);
        xlib.XFlush(display_);
        return;
    }
    if (window_ == 0) return;
    // The framebuffer's point `at` on the screen, then kept on the screen as a menu is.
    int x = 0;
    int y = 0;
    ::Window child = 0;
    const ::Window root = RootWindow(display_, screen_);
    const Point corner = to_device(Point{surface_.below_caption.left, surface_.below_caption.top}, scale_);
    const Point at = to_device(popup.at, scale_);
    xlib.XTranslateCoordinates(display_, window_, root, at.x - corner.x, at.y - corner.y, &x, &y, &child);
    const int width = popup.picture->device_width;
    const int height = popup.picture->device_height;
    const int wanted_x = x;
    const int wanted_y = y;
    x = std::max(0, std::min(x, DisplayWidth(display_, screen_) - width));
    y = std::max(0, std::min(y, DisplayHeight(display_, screen_) - height));
    if (x != wanted_x || y != wanted_y) {
        // The layer hears where it is, in the window's framebuffer coordinates.
        popup_news_ = Event(EventKind::popup_moved, {popup.at.x + to_logical_length(x - wanted_x, scale_),
                                                     popup.at.y + to_logical_length(y - wanted_y, scale_)});
    }
    popup_window_ = make_window(x, y, width, height,
                                ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                    KeyReleaseMask,
                                true);
    popup_gc_ = xlib.XCreateGC(display_, popup_window_, 0, nullptr);
    xlib.XMapRaised(display_, popup_window_);
    // Every click and key goes to the popup until it closes: a press elsewhere is reported in
    // its coordinates, outside its bounds. Without the grabs (another client holds them) it
    // cannot work as a menu and closes at once.
    const unsigned pointer_events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const bool pointer = xlib.XGrabPointer(display_, popup_window_, False, pointer_events, GrabModeAsync, GrabModeAsync,
                                           None, None, CurrentTime) == GrabSuccess;
    const bool keyboard = pointer && xlib.XGrabKeyboard(display_, popup_window_, False, GrabModeAsync, GrabModeAsync,
                                                        CurrentTime) == GrabSuccess;
    if (!keyboard) {
        close_popup();
        popup_news_ = Event(EventKind::popup_closed);
        return;
    }
    xlib.XFlush(display_);
}

void X11Host::close_popup()
{
    if (popup_window_ == 0) return;
    xlib.XUngrabKeyboard(display_, CurrentTime);
    xlib.XUngrabPointer(display_, CurrentTime);
    xlib.XFreeGC(display_, popup_gc_);
    xlib.XDestroyWindow(display_, popup_window_);
    xlib.XFlush(display_);
    popup_window_ = 0;
    popup_gc_ = nullptr;
    popup_picture_.reset();
    // With the focus following the pointer, the keyboard goes where the pointer went meanwhile.
    if (Event change = keyboard_change(); change.kind != EventKind::none) pending_focus_ = change;
}

void X11Host::put_popup(const Rect& area)
{
    const gdi::Framebuffer& picture = *popup_picture_;
    const Rect part = intersect(to_device(area, picture.scale), picture.device_bounds());
    if (part.empty()) return;
    put_converted(popup_window_, popup_gc_, picture, part, {part.left, part.top});
}

Event X11Host::translate_popup(XEvent& event)
{
    const Scale scale = popup_picture_ != nullptr ? popup_picture_->scale : scale_;
    const auto pointer_event = [scale](EventKind kind, int x, int y) {
        Event e(kind, to_logical(Point{x, y}, scale));
        e.on_popup = true;
        return e;
    };
    switch (event.type) {
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        put_popup(to_logical_out({e.x, e.y, e.x + e.width, e.y + e.height}, scale));
        xlib.XFlush(display_);
        return {};
    }
    case MotionNotify: {
        take_following_motions(event);
        return pointer_event(EventKind::pointer_move, event.xmotion.x, event.xmotion.y);
    }
    case ButtonPress:
    case ButtonRelease: {
        if (event.xbutton.button != Button1 && event.xbutton.button != Button3) return {};
        Event e = pointer_event(event.type == ButtonPress ? EventKind::button_down : EventKind::button_up,
                                event.xbutton.x, event.xbutton.y);
        e.button = event.xbutton.button == Button3 ? Button::right : Button::left;
        return e;
    }
    case KeyPress: return key_event(event.xkey, true);
    case KeyRelease: return key_event(event.xkey, false);
    default: return {};
    }
}

}  // namespace win32::host::x11

// The modal message box as an X window of its own.
#include <algorithm>

#include "win32/a11y/bridge.h"
#include "win32/host/box_input.h"
#include "win32/host/key_map.h"
#include "win32/host/scale.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

// A modal dialog: the layer's picture in its own window, until a button is chosen (box_input.h).
// The text is also kept in the window's _W32_MESSAGE_TEXT property.
int X11Host::message_box(MessageBoxView& box)
{
    intern_later_atoms();
    const gdi::Framebuffer& picture = *box.picture;
    // A window manager frames the box itself; without one the layer's frame and caption show.
    const Rect shown = window_manager_running() ? box.content : picture.bounds();
    const Point at = box_position(shown.width() * scale_, shown.height() * scale_);
    ::Window dialog = make_window(at.x, at.y, shown.width(), shown.height(),
                                  ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                                      KeyReleaseMask | StructureNotifyMask);
    set_identity(dialog, box.caption, "MessageBox", type_dialog_);
    xlib.XChangeProperty(display_, dialog, message_text_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(box.text.data()), static_cast<int>(box.text.size()));
    if (window_ != 0) xlib.XSetTransientForHint(display_, dialog, window_);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
    hints.x = at.x;
    hints.y = at.y;
    hints.win_gravity = NorthWestGravity;
    hints.min_width = hints.max_width = shown.width() * scale_;
    hints.min_height = hints.max_height = shown.height() * scale_;
    xlib.XSetWMNormalHints(display_, dialog, &hints);
    GC gc = xlib.XCreateGC(display_, dialog, 0, nullptr);
    xlib.XMapRaised(display_, dialog);
    const auto in_picture = [&](int x, int y) {
        const Point p = unscale({x, y}, scale_);
        return Point{p.x + shown.left, p.y + shown.top};
    };
    const auto show = [&](const Rect& area) {
        if (!area.empty()) put_converted(dialog, gc, picture, area, {(area.left - shown.left) * scale_, (area.top - shown.top) * scale_});
    };
    BoxInput input(box);
    int chosen = 0;
    bool gone = false;
    std::vector<XEvent> deferred;  // modal: the main window's events wait for the box to go
    box_window_ = dialog;
    box_shown_ = shown;
    while (chosen == 0 && box.pressed_id == 0 && !gone) {
        if (xlib.XPending(display_) == 0) {
            wait_for_display();  // a screen reader may press a button meanwhile
            continue;
        }
        XEvent event;
        xlib.XNextEvent(display_, &event);
        if (event.xany.window != dialog) {
            // The owner is disabled while the box runs: its input is dropped, as the platform
            // drops it, and only the rest (exposures, sizes) waits for the box to go.
            const bool input_event = event.type == ButtonPress || event.type == ButtonRelease ||
                                     event.type == MotionNotify || event.type == KeyPress || event.type == KeyRelease;
            if (!input_event) deferred.push_back(event);
            continue;
        }
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            show(intersect(unscale_out({e.x, e.y, e.x + e.width, e.y + e.height}, scale_).offset(shown.left, shown.top), shown));
            break;
        }
        case MapNotify: xlib.XSetInputFocus(display_, dialog, RevertToParent, CurrentTime); break;
        case KeyPress:
        case KeyRelease: {
            const Event key = key_event(event.xkey, event.type == KeyPress);
            if (key.kind != EventKind::none && a11y::key_taken(key)) break;
            if (key.kind != EventKind::none) chosen = input.key(key.key, event.type == KeyPress, key.shift, key.character);
            break;
        }
        case ButtonPress: chosen = input.press(in_picture(event.xbutton.x, event.xbutton.y)); break;
        case ButtonRelease: chosen = input.release(in_picture(event.xbutton.x, event.xbutton.y)); break;
        case ClientMessage:
            // The window manager's close button: as the box's own close box.
            if (is_delete_request(event.xclient)) chosen = box.escape_id;
            break;
        case DestroyNotify: gone = true; break;
        default: break;
        }
        if (input.changed()) {
            show(shown);
            xlib.XFlush(display_);
        }
    }
    box_window_ = 0;
    xlib.XFreeGC(display_, gc);
    xlib.XDestroyWindow(display_, dialog);
    xlib.XFlush(display_);
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) xlib.XPutBackEvent(display_, &*it);
    if (box.pressed_id != 0) return box.pressed_id;
    // Destroyed from outside: as the close box would, or the default button where that does nothing.
    if (gone) return box.escape_id != 0 ? box.escape_id : box.buttons[static_cast<std::size_t>(box.default_button)].id;
    return chosen;
}

}  // namespace win32::host::x11

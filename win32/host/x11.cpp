// X11 host (Xlib, MIT-SHM where the server offers it).
//
// What it is: presents the menu bar and client area of the program's one top-level window in an
// X window of their size, at (0, 0); the window manager draws the caption and the frame. Input
// becomes host events: pointer and button 1, keys as virtual keys (with Alt), resizes, exposes,
// and WM_DELETE_WINDOW as a close request. Message boxes are modal X windows.
// Limits: one top-level window; a 24-bit TrueColor visual with 8-bit red, green and blue (what
// every X server today offers); only button 1 counts; no clipboard, no input methods.
// Dependencies: libX11, libXext (MIT-SHM).
// Configuration: DISPLAY; W32_X11_SHM=0 turns shared memory off and presents with XPutImage.
// Faults: no display -> one line on stderr and no host; the display lost while running, reading
// or writing -> one line on stderr and the process ends with status 1 (SIGPIPE is ignored).
#include "win32/host/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace win32::host {
namespace {

constexpr unsigned kVkReturn = 0x0D;
constexpr unsigned kVkMenu = 0x12;
constexpr unsigned kVkEscape = 0x1B;

// Display lost: Xlib calls this and would exit after it returns; one line and a clean exit.
int on_io_error(Display*)
{
    std::fprintf(stderr, "w32: lost the connection to the X display; ending\n");
    std::fflush(stderr);
    _exit(1);
}

bool x_error_seen = false;
int on_x_error(Display*, XErrorEvent*)
{
    x_error_seen = true;
    return 0;
}

unsigned virtual_key(KeySym sym)
{
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter: return kVkReturn;
    case XK_Escape: return kVkEscape;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L: return kVkMenu;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_space: return 0x20;
    case XK_Tab: return 0x09;
    default: break;
    }
    if (sym >= XK_F1 && sym <= XK_F24) return 0x70 + static_cast<unsigned>(sym - XK_F1);
    if (sym >= XK_a && sym <= XK_z) return 'A' + static_cast<unsigned>(sym - XK_a);
    if ((sym >= XK_A && sym <= XK_Z) || (sym >= XK_0 && sym <= XK_9)) return static_cast<unsigned>(sym);
    return 0;
}

// An XImage over pixels someone else owns.
XImage* wrap_pixels(Display* display, Visual* visual, const gdi::Framebuffer& fb)
{
    XImage* image = XCreateImage(display, visual, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<gdi::Pixel*>(fb.pixels.data())),
                                 static_cast<unsigned>(fb.width), static_cast<unsigned>(fb.height), 32,
                                 fb.width * 4);
    return image;
}

void release_wrapped(XImage* image)
{
    if (image == nullptr) return;
    image->data = nullptr;
    XDestroyImage(image);
}

class X11Host final : public Host {
public:
    explicit X11Host(Display* display)
        : display_(display), screen_(DefaultScreen(display)), visual_(DefaultVisual(display, screen_))
    {
        XSetIOErrorHandler(on_io_error);
        // A write to a dead connection must reach that handler, not end the process by SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        const char* shm = std::getenv("W32_X11_SHM");
        use_shm_ = XShmQueryExtension(display_) && !(shm != nullptr && std::strcmp(shm, "0") == 0);
    }

    ~X11Host() override
    {
        destroy_window();
        XCloseDisplay(display_);
    }

    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    void present(const Surface& surface, const std::vector<Rect>& dirty) override
    {
        surface_ = surface;
        const Rect shown = surface.below_caption;
        if (window_ == 0) create_window(surface);
        const bool resized = shown.width() != image_width_ || shown.height() != image_height_;
        if (resized) resize_shm(shown.width(), shown.height());
        for (const Rect& area : dirty) put(intersect(area, shown));
        // Waiting for the server keeps the shared image safe to rewrite and never lets frames
        // pile up in the connection.
        XSync(display_, False);
    }

    Event next_event(bool wait) override
    {
        for (;;) {
            if (!wait && XPending(display_) == 0) return {};
            XEvent event;
            XNextEvent(display_, &event);
            if (auto translated = translate(event); translated.kind != EventKind::none) return translated;
        }
    }

    void message_box(const MessageBoxView& box) override;

    void destroy(std::uintptr_t) override { destroy_window(); }

private:
    Point to_framebuffer(int x, int y) const
    {
        return {x + surface_.below_caption.left, y + surface_.below_caption.top};
    }

    void set_titles(::Window window, const std::string& title, const std::string& class_name)
    {
        XStoreName(display_, window, title.c_str());
        XChangeProperty(display_, window, net_wm_name_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        std::string res_name = "plotvane";
        std::string res_class = class_name;
        XClassHint hint{res_name.data(), res_class.data()};
        XSetClassHint(display_, window, &hint);
        XSetWMProtocols(display_, window, &wm_delete_, 1);
    }

    ::Window make_window(int x, int y, int width, int height, long events)
    {
        XSetWindowAttributes attributes{};
        // No background: the server never clears the window, so no unpainted frame flickers.
        attributes.background_pixmap = None;
        attributes.bit_gravity = NorthWestGravity;
        attributes.event_mask = events;
        return XCreateWindow(display_, RootWindow(display_, screen_), x, y, static_cast<unsigned>(std::max(width, 1)),
                             static_cast<unsigned>(std::max(height, 1)), 0, 24, InputOutput, visual_,
                             CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
    }

    void create_window(const Surface& surface)
    {
        const Rect shown = surface.below_caption;
        window_ = make_window(0, 0, shown.width(), shown.height(),
                              ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                                  ButtonReleaseMask | KeyPressMask | KeyReleaseMask | LeaveWindowMask);
        set_titles(window_, surface.title, surface.class_name);
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        XSetWMNormalHints(display_, window_, &hints);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        window_width_ = shown.width();
        window_height_ = shown.height();
        XMapWindow(display_, window_);
    }

    void destroy_window()
    {
        free_shm();
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        if (window_ != 0) XDestroyWindow(display_, window_);
        gc_ = nullptr;
        window_ = 0;
        XFlush(display_);
    }

    void free_shm()
    {
        if (shm_image_ == nullptr) return;
        XShmDetach(display_, &shm_info_);
        XDestroyImage(shm_image_);
        shmdt(shm_info_.shmaddr);
        shm_image_ = nullptr;
    }

    // One shared image the size of the shown area; on any failure the host falls back to XPutImage.
    void resize_shm(int width, int height)
    {
        image_width_ = width;
        image_height_ = height;
        if (!use_shm_) return;
        free_shm();
        if (width <= 0 || height <= 0) return;
        shm_image_ = XShmCreateImage(display_, visual_, 24, ZPixmap, nullptr, &shm_info_,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (shm_image_ == nullptr) {
            use_shm_ = false;
            return;
        }
        const std::size_t bytes = static_cast<std::size_t>(shm_image_->bytes_per_line) * static_cast<std::size_t>(height);
        shm_info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        shm_info_.shmaddr = shm_info_.shmid < 0 ? nullptr : static_cast<char*>(shmat(shm_info_.shmid, nullptr, 0));
        shm_info_.readOnly = False;
        x_error_seen = false;
        XErrorHandler previous = XSetErrorHandler(on_x_error);
        const bool attached = shm_info_.shmaddr != nullptr && shm_info_.shmaddr != reinterpret_cast<char*>(-1) &&
                              XShmAttach(display_, &shm_info_) && (XSync(display_, False), !x_error_seen);
        XSetErrorHandler(previous);
        if (shm_info_.shmid >= 0) shmctl(shm_info_.shmid, IPC_RMID, nullptr);  // gone once both detach
        if (!attached) {
            if (shm_info_.shmaddr != nullptr && shm_info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_info_.shmaddr);
            XDestroyImage(shm_image_);
            shm_image_ = nullptr;
            use_shm_ = false;
            return;
        }
        shm_image_->data = shm_info_.shmaddr;
    }

    void put(const Rect& area)
    {
        if (area.empty() || window_ == 0) return;
        const gdi::Framebuffer& fb = *surface_.framebuffer;
        const Rect shown = surface_.below_caption;
        const int dst_x = area.left - shown.left;
        const int dst_y = area.top - shown.top;
        const auto width = static_cast<unsigned>(area.width());
        const auto height = static_cast<unsigned>(area.height());
        if (use_shm_ && shm_image_ != nullptr) {
            for (int y = area.top; y < area.bottom; ++y) {
                auto* target = reinterpret_cast<gdi::Pixel*>(shm_image_->data + (y - shown.top) * shm_image_->bytes_per_line);
                std::copy_n(fb.row(y) + area.left, area.width(), target + dst_x);
            }
            XShmPutImage(display_, window_, gc_, shm_image_, dst_x, dst_y, dst_x, dst_y, width, height, False);
            return;
        }
        XImage* image = wrap_pixels(display_, visual_, fb);
        XPutImage(display_, window_, gc_, image, area.left, area.top, dst_x, dst_y, width, height);
        release_wrapped(image);
    }

    Event key_event(const XKeyEvent& key, bool down)
    {
        Event event(down ? EventKind::key_down : EventKind::key_up);
        event.key = virtual_key(XLookupKeysym(const_cast<XKeyEvent*>(&key), 0));
        event.alt = (key.state & Mod1Mask) != 0 || event.key == kVkMenu;
        if (event.key == 0) return {};
        return event;
    }

    Event translate(XEvent& event)
    {
        if (event.xany.window != window_) return {};
        switch (event.type) {
        case Expose: {
            Event exposed(EventKind::expose);
            const Point at = to_framebuffer(event.xexpose.x, event.xexpose.y);
            exposed.area = {at.x, at.y, at.x + event.xexpose.width, at.y + event.xexpose.height};
            return exposed;
        }
        case ConfigureNotify: {
            const int width = event.xconfigure.width;
            const int height = event.xconfigure.height;
            if (width == window_width_ && height == window_height_) return {};
            window_width_ = width;
            window_height_ = height;
            Event resized(EventKind::resize);
            const int menu_height = surface_.client.top - surface_.below_caption.top;
            resized.width = width;
            resized.height = std::max(height - menu_height, 0);
            return resized;
        }
        case MotionNotify: {
            XEvent next;
            while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &next)) event = next;
            return Event(EventKind::pointer_move, to_framebuffer(event.xmotion.x, event.xmotion.y));
        }
        case ButtonPress:
        case ButtonRelease:
            if (event.xbutton.button != Button1) return {};
            return Event(event.type == ButtonPress ? EventKind::button_down : EventKind::button_up,
                         to_framebuffer(event.xbutton.x, event.xbutton.y));
        case LeaveNotify: return Event(EventKind::pointer_left);
        case KeyPress: return key_event(event.xkey, true);
        case KeyRelease:
            // A release followed at once by a press of the same key at the same time is
            // auto-repeat, not a new key stroke.
            if (XEventsQueued(display_, QueuedAfterReading) > 0) {
                XEvent next;
                XPeekEvent(display_, &next);
                if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time) {
                    return {};
                }
            }
            return key_event(event.xkey, false);
        case ClientMessage:
            if (event.xclient.message_type == wm_protocols_ &&
                static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_) {
                return Event(EventKind::close);
            }
            return {};
        default: return {};
        }
    }

    Display* display_;
    int screen_;
    Visual* visual_;
    Atom wm_protocols_ = 0;
    Atom wm_delete_ = 0;
    Atom net_wm_name_ = 0;
    Atom utf8_ = 0;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    int window_width_ = 0;
    int window_height_ = 0;
    int image_width_ = -1;
    int image_height_ = -1;
    bool use_shm_ = false;
    XShmSegmentInfo shm_info_{};
    XImage* shm_image_ = nullptr;
    Surface surface_;
};

// A modal dialog: the layer's picture in its own window, until Enter, Esc, the close box or a
// click on OK dismisses it. The text is also kept in the window's _W32_MESSAGE_TEXT property.
void X11Host::message_box(const MessageBoxView& box)
{
    const gdi::Framebuffer& picture = *box.picture;
    ::Window dialog = make_window(0, 0, picture.width, picture.height,
                                  ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask);
    set_titles(dialog, box.caption, "MessageBox");
    const Atom text_atom = XInternAtom(display_, "_W32_MESSAGE_TEXT", False);
    XChangeProperty(display_, dialog, text_atom, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(box.text.data()), static_cast<int>(box.text.size()));
    if (window_ != 0) XSetTransientForHint(display_, dialog, window_);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = picture.width;
    hints.min_height = hints.max_height = picture.height;
    XSetWMNormalHints(display_, dialog, &hints);
    GC gc = XCreateGC(display_, dialog, 0, nullptr);
    XMapRaised(display_, dialog);
    XImage* image = wrap_pixels(display_, visual_, picture);
    bool pressed_ok = false;
    std::vector<XEvent> deferred;  // modal: the main window's events wait for the box to go
    for (bool open = true; open;) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.xany.window != dialog) {
            deferred.push_back(event);
            continue;
        }
        switch (event.type) {
        case Expose:
            XPutImage(display_, dialog, gc, image, event.xexpose.x, event.xexpose.y, event.xexpose.x, event.xexpose.y,
                      static_cast<unsigned>(event.xexpose.width), static_cast<unsigned>(event.xexpose.height));
            break;
        case MapNotify: XSetInputFocus(display_, dialog, RevertToParent, CurrentTime); break;
        case KeyPress: {
            const unsigned key = virtual_key(XLookupKeysym(&event.xkey, 0));
            open = key != kVkReturn && key != kVkEscape;
            break;
        }
        case ButtonPress: pressed_ok = box.ok_button.contains({event.xbutton.x, event.xbutton.y}); break;
        case ButtonRelease: open = !(pressed_ok && box.ok_button.contains({event.xbutton.x, event.xbutton.y})); break;
        case ClientMessage:
            open = !(event.xclient.message_type == wm_protocols_ &&
                     static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_);
            break;
        default: break;
        }
    }
    release_wrapped(image);
    XFreeGC(display_, gc);
    XDestroyWindow(display_, dialog);
    XFlush(display_);
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) XPutBackEvent(display_, &*it);
}

}  // namespace

std::unique_ptr<Host> open_x11_host()
{
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "plotvane: cannot open display '%s'\n", name != nullptr ? name : "");
        return nullptr;
    }
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (DefaultDepth(display, DefaultScreen(display)) != 24 || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) {
        std::fprintf(stderr, "plotvane: display '%s' has no 24-bit RGB visual\n", DisplayString(display));
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Host>(display);
}

}  // namespace win32::host

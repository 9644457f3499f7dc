// X11 host (Xlib, MIT-SHM where the server offers it).
//
// What it is: presents the menu bar and client area of the program's one top-level window in an
// X window of their size, at (0, 0); the window manager draws the caption and the frame. Input
// becomes host events: pointer and button 1, keys as virtual keys (with Alt), resizes (the
// latest of a burst), exposes, focus in and out, WM_DELETE_WINDOW as a close request and the
// window's destruction by another client. Message boxes are modal X windows, transient for the
// main window; without a window manager the box shows the layer's own frame and caption.
// Limits: one top-level window; TrueColor visuals only (the default one, else the best the
// screen offers), at depths 15, 16, 24, 30 and 32; only button 1 counts; no clipboard, no input
// methods. The window manager is given the tracking limits as WM_NORMAL_HINTS; a window made
// larger anyway shows black beyond the largest client area.
// Dependencies: libX11, libXext (MIT-SHM).
// Configuration: DISPLAY; W32_X11_SHM=0 presents with XPutImage instead of shared memory;
// W32_SCALE=k enlarges the picture k times, else the resource Xft.dpi chooses k (dpi / 96).
// Faults: no display or no TrueColor visual -> one line on stderr and no host; the display lost
// while running, reading or writing -> one line on stderr and the process ends with status 1
// (SIGPIPE is ignored). Protocol errors (a window destroyed under us) are absorbed, never printed.
#include "win32/host/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "win32/control.h"
#include "win32/host/key_map.h"
#include "win32/host/pixel_format.h"
#include "win32/host/scale.h"

namespace win32::host {
namespace {

// Display lost: Xlib calls this and would exit after it returns; one line and a clean exit.
int on_io_error(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the X display; ending\n", program_name());
    std::fflush(stderr);
    _exit(1);
}

// Requests on a window another client destroyed fail; nothing to report, nothing to end.
bool x_error_seen = false;
int on_x_error(Display*, XErrorEvent*)
{
    x_error_seen = true;
    return 0;
}

unsigned key_of(XKeyEvent* key)
{
    return virtual_key_for_keysym(static_cast<std::uint32_t>(XLookupKeysym(key, 0)));
}

// At most this much of DISPLAY goes into a message.
std::string shown_display_name(const char* name) { return printable(name != nullptr ? name : "", 64); }

struct VisualChoice {
    Visual* visual = nullptr;
    int depth = 0;
};

int depth_preference(int depth)
{
    switch (depth) {
    case 24: return 5;
    case 32: return 4;
    case 30: return 3;
    case 16: return 2;
    case 15: return 1;
    default: return 0;
    }
}

// The default visual when it is TrueColor, else the screen's best TrueColor visual.
std::optional<VisualChoice> choose_visual(Display* display, int screen)
{
    Visual* fallback = DefaultVisual(display, screen);
    if (fallback->c_class == TrueColor && depth_preference(DefaultDepth(display, screen)) > 0) {
        return VisualChoice{fallback, DefaultDepth(display, screen)};
    }
    XVisualInfo wanted{};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
    std::optional<VisualChoice> best;
    int best_rank = 0;
    for (int i = 0; i < count; ++i) {
        const int rank = depth_preference(found[i].depth);
        if (rank > best_rank) {
            best_rank = rank;
            best = VisualChoice{found[i].visual, found[i].depth};
        }
    }
    if (found != nullptr) XFree(found);
    return best;
}

PixelFormat format_of(Display* display, const VisualChoice& choice)
{
    PixelFormat format;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = choice.depth > 16 ? 32 : 16;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == choice.depth) bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) XFree(formats);
    format.bytes_per_pixel = bits / 8;
    format.red_mask = static_cast<std::uint32_t>(choice.visual->red_mask);
    format.green_mask = static_cast<std::uint32_t>(choice.visual->green_mask);
    format.blue_mask = static_cast<std::uint32_t>(choice.visual->blue_mask);
    const std::uint32_t depth_bits = choice.depth >= 32 ? 0xFFFFFFFFu : ((1u << choice.depth) - 1);
    format.fill = depth_bits & ~(format.red_mask | format.green_mask | format.blue_mask);  // alpha: opaque
    const bool little = std::endian::native == std::endian::little;
    format.swap_bytes = (ImageByteOrder(display) == LSBFirst) != little;
    return format;
}

int scale_from_resources(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) return 1;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return 1;
    char* type = nullptr;
    XrmValue value{};
    int k = 1;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        k = scale_for_dpi(std::strtod(value.addr, nullptr));
    }
    XrmDestroyDatabase(database);
    return k;
}

class X11Host final : public Host {
public:
    X11Host(Display* display, VisualChoice visual)
        : display_(display), screen_(DefaultScreen(display)), visual_(visual), format_(format_of(display, visual))
    {
        XSetIOErrorHandler(on_io_error);
        XSetErrorHandler(on_x_error);
        // A write to a dead connection must reach that handler, not end the process by SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        // Every atom in one round trip: start-up is mostly waiting for the server.
        char* names[] = {const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                         const_cast<char*>("_NET_WM_NAME"), const_cast<char*>("_NET_WM_PID"),
                         const_cast<char*>("_NET_WM_WINDOW_TYPE"), const_cast<char*>("_NET_WM_WINDOW_TYPE_NORMAL"),
                         const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"), const_cast<char*>("UTF8_STRING"),
                         const_cast<char*>("_W32_MESSAGE_TEXT")};
        Atom atoms[9] = {};
        XInternAtoms(display_, names, 9, False, atoms);
        wm_protocols_ = atoms[0];
        wm_delete_ = atoms[1];
        net_wm_name_ = atoms[2];
        net_wm_pid_ = atoms[3];
        net_wm_window_type_ = atoms[4];
        type_normal_ = atoms[5];
        type_dialog_ = atoms[6];
        utf8_ = atoms[7];
        message_text_ = atoms[8];
        const char* shm = std::getenv("W32_X11_SHM");
        shm_allowed_ = !(shm != nullptr && std::strcmp(shm, "0") == 0);
        scale_ = scale_from_environment().value_or(0);
        if (scale_ == 0) scale_ = scale_from_resources(display_);
        own_colormap_ = visual_.visual != DefaultVisual(display_, screen_);
        colormap_ = own_colormap_ ? XCreateColormap(display_, RootWindow(display_, screen_), visual_.visual, AllocNone)
                                  : DefaultColormap(display_, screen_);
    }

    ~X11Host() override
    {
        release_wrapped();
        destroy_window();
        free_shm();
        if (own_colormap_) XFreeColormap(display_, colormap_);
        XCloseDisplay(display_);
    }

    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    void present(const Surface& surface, const std::vector<Rect>& dirty) override
    {
        surface_ = surface;
        const Rect shown = surface.below_caption;
        if (window_ == 0 && !destroyed_) create_window(surface);
        if (window_ == 0) return;
        if (shown.width() != image_width_ || shown.height() != image_height_) {
            resize_image(shown.width(), shown.height());
            update_size_hints();
            paint_beyond_picture();
        }
        for (const Rect& area : dirty) put(intersect(area, shown));
        // Waiting for the server keeps the shared image safe to rewrite and never lets frames
        // pile up in the connection; XPutImage's pixels are in the request, so sending is enough.
        if (shm_image_ != nullptr) {
            XSync(display_, False);
        } else {
            XFlush(display_);
        }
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

    bool shows_frames() const override { return true; }
    // The window manager draws the frame the user works here; the layer's is never shown.
    void frame_request(std::uintptr_t, FrameRequest) override {}

    Size screen_size() const override
    {
        return {DisplayWidth(display_, screen_) / scale_, DisplayHeight(display_, screen_) / scale_};
    }

private:
    Point to_framebuffer(int x, int y) const
    {
        const Point p = unscale({x, y}, scale_);
        return {p.x + surface_.below_caption.left, p.y + surface_.below_caption.top};
    }

    void set_identity(::Window window, const std::string& title, const std::string& class_name, Atom type)
    {
        XStoreName(display_, window, title.c_str());
        XChangeProperty(display_, window, net_wm_name_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        std::string res_name = "plotvane";
        std::string res_class = class_name;
        XClassHint hint{res_name.data(), res_class.data()};
        XSetClassHint(display_, window, &hint);
        XSetWMProtocols(display_, window, &wm_delete_, 1);
        const long pid = static_cast<long>(getpid());
        XChangeProperty(display_, window, net_wm_pid_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XChangeProperty(display_, window, net_wm_window_type_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        char host[HOST_NAME_MAX + 1] = {};
        if (gethostname(host, sizeof host - 1) == 0) {
            char* names[] = {host};
            XTextProperty machine{};
            if (XStringListToTextProperty(names, 1, &machine) != 0) {
                XSetWMClientMachine(display_, window, &machine);
                XFree(machine.value);
            }
        }
    }

    ::Window make_window(int x, int y, int width, int height, long events)
    {
        XSetWindowAttributes attributes{};
        // No background: the server never clears the window, so no unpainted frame flickers.
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.colormap = colormap_;
        attributes.bit_gravity = NorthWestGravity;
        attributes.event_mask = events;
        return XCreateWindow(display_, RootWindow(display_, screen_), x, y,
                             static_cast<unsigned>(std::max(width * scale_, 1)),
                             static_cast<unsigned>(std::max(height * scale_, 1)), 0, visual_.depth, InputOutput,
                             visual_.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask,
                             &attributes);
    }

    void create_window(const Surface& surface)
    {
        const Rect shown = surface.below_caption;
        window_ = make_window(0, 0, shown.width(), shown.height(),
                              ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                                  ButtonReleaseMask | KeyPressMask | KeyReleaseMask | LeaveWindowMask |
                                  FocusChangeMask);
        set_identity(window_, surface.title, surface.class_name, type_normal_);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        window_width_ = shown.width() * scale_;
        window_height_ = shown.height() * scale_;
        update_size_hints();
        XMapWindow(display_, window_);
    }

    // The tracking limits are outer sizes; the window manager's frame takes the place of ours.
    void update_size_hints()
    {
        if (window_ == 0) return;
        const int frame_width = surface_.framebuffer->width - surface_.below_caption.width();
        const int frame_height = surface_.framebuffer->height - surface_.below_caption.height();
        XSizeHints hints{};
        hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
        hints.min_width = std::max(surface_.min_size.width - frame_width, 1) * scale_;
        hints.min_height = std::max(surface_.min_size.height - frame_height, 1) * scale_;
        hints.max_width = std::max(surface_.max_size.width - frame_width, 1) * scale_;
        hints.max_height = std::max(surface_.max_size.height - frame_height, 1) * scale_;
        hints.max_width = std::max(hints.max_width, hints.min_width);
        hints.max_height = std::max(hints.max_height, hints.min_height);
        XSetWMNormalHints(display_, window_, &hints);
    }

    // Where the X window is larger than the picture (held at the maximum client size), black.
    void paint_beyond_picture()
    {
        if (window_ == 0) return;
        const int width = surface_.below_caption.width() * scale_;
        const int height = surface_.below_caption.height() * scale_;
        XSetForeground(display_, gc_, 0);
        if (window_width_ > width) {
            XFillRectangle(display_, window_, gc_, width, 0, static_cast<unsigned>(window_width_ - width),
                           static_cast<unsigned>(window_height_));
        }
        if (window_height_ > height) {
            XFillRectangle(display_, window_, gc_, 0, height, static_cast<unsigned>(window_width_),
                           static_cast<unsigned>(window_height_ - height));
        }
    }

    void destroy_window()
    {
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        if (window_ != 0) XDestroyWindow(display_, window_);
        gc_ = nullptr;
        window_ = 0;
        XFlush(display_);
    }

    // The image header goes; the segment under it stays for the next size.
    void drop_shm_image()
    {
        if (shm_image_ == nullptr) return;
        shm_image_->data = nullptr;
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
    }

    void free_shm()
    {
        drop_shm_image();
        if (shm_bytes_ == 0) return;
        XShmDetach(display_, &shm_info_);
        XSync(display_, False);
        shmdt(shm_info_.shmaddr);
        shm_bytes_ = 0;
    }

    // A shared segment that only grows (and shrinks back once the picture is under a quarter of
    // it), with a new image header over it for each size; on any failure, XPutImage.
    bool attach_segment(std::size_t bytes)
    {
        free_shm();
        shm_info_ = {};
        shm_info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm_info_.shmid < 0) return false;
        void* address = shmat(shm_info_.shmid, nullptr, 0);
        shm_info_.shmaddr = address == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(address);
        shm_info_.readOnly = False;
        x_error_seen = false;
        const bool attached = shm_info_.shmaddr != nullptr && XShmAttach(display_, &shm_info_) &&
                              (XSync(display_, False), !x_error_seen);
        shmctl(shm_info_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (!attached) {
            if (shm_info_.shmaddr != nullptr) shmdt(shm_info_.shmaddr);
            return false;
        }
        shm_bytes_ = bytes;
        return true;
    }

    // Shared memory pays once pictures are large; a small one goes faster by XPutImage than the
    // round trips that attaching a segment takes, which matters most for the first frame.
    static constexpr long kSharedMemoryPixels = 512 * 512;

    void resize_image(int width, int height)
    {
        image_width_ = width;
        image_height_ = height;
        const long pixels = static_cast<long>(width) * height * scale_ * scale_;
        if (!shm_checked_ && shm_allowed_ && pixels >= kSharedMemoryPixels) {
            shm_checked_ = true;
            use_shm_ = XShmQueryExtension(display_) != False;
        }
        if (!use_shm_) return;
        drop_shm_image();
        if (width <= 0 || height <= 0) return;
        const auto w = static_cast<unsigned>(width * scale_);
        const auto h = static_cast<unsigned>(height * scale_);
        // The header only points at the segment record, so it is made before the segment.
        XImage* header = XShmCreateImage(display_, visual_.visual, static_cast<unsigned>(visual_.depth), ZPixmap,
                                         nullptr, &shm_info_, w, h);
        if (header == nullptr) {
            use_shm_ = false;
            return;
        }
        const std::size_t bytes = static_cast<std::size_t>(header->bytes_per_line) * h;
        if ((bytes > shm_bytes_ || bytes < shm_bytes_ / 4) && !attach_segment(bytes)) {
            XDestroyImage(header);
            use_shm_ = false;
            return;
        }
        header->data = shm_info_.shmaddr;
        shm_image_ = header;
    }

    void put(const Rect& area)
    {
        if (area.empty() || window_ == 0) return;
        const gdi::Framebuffer& fb = *surface_.framebuffer;
        const Rect shown = surface_.below_caption;
        const int k = scale_;
        const int dst_x = (area.left - shown.left) * k;
        const int dst_y = (area.top - shown.top) * k;
        const auto width = static_cast<unsigned>(area.width() * k);
        const auto height = static_cast<unsigned>(area.height() * k);
        if (use_shm_ && shm_image_ != nullptr) {
            convert_area(format_, fb, area, k, shm_image_->data, static_cast<std::size_t>(shm_image_->bytes_per_line),
                         {dst_x, dst_y});
            XShmPutImage(display_, window_, gc_, shm_image_, dst_x, dst_y, dst_x, dst_y, width, height, False);
            return;
        }
        if (format_.is_native() && k == 1) {
            if (XImage* image = wrapped(fb)) {
                XPutImage(display_, window_, gc_, image, area.left, area.top, dst_x, dst_y, width, height);
            }
            return;
        }
        put_converted(window_, gc_, fb, area, {dst_x, dst_y});
    }

    // The framebuffer itself as an image, no copy; made again only when its memory or size moves.
    XImage* wrapped(const gdi::Framebuffer& fb)
    {
        char* data = reinterpret_cast<char*>(const_cast<gdi::Pixel*>(fb.pixels.data()));
        if (wrapped_ != nullptr && wrapped_->data == data && wrapped_->width == fb.width && wrapped_->height == fb.height) {
            return wrapped_;
        }
        release_wrapped();
        wrapped_ = XCreateImage(display_, visual_.visual, static_cast<unsigned>(visual_.depth), ZPixmap, 0, data,
                                static_cast<unsigned>(fb.width), static_cast<unsigned>(fb.height), 32, fb.width * 4);
        return wrapped_;
    }

    void release_wrapped()
    {
        if (wrapped_ == nullptr) return;
        wrapped_->data = nullptr;
        XDestroyImage(wrapped_);
        wrapped_ = nullptr;
    }

    // One XPutImage of `area` converted and scaled into a staging image.
    void put_converted(::Window target, GC gc, const gdi::Framebuffer& fb, const Rect& area, Point at)
    {
        const auto width = static_cast<unsigned>(area.width() * scale_);
        const auto height = static_cast<unsigned>(area.height() * scale_);
        XImage* image = XCreateImage(display_, visual_.visual, static_cast<unsigned>(visual_.depth), ZPixmap, 0,
                                     nullptr, width, height, format_.bytes_per_pixel * 8, 0);
        if (image == nullptr) return;
        const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
        staging_.resize(std::max(staging_.size(), bytes));
        image->data = staging_.data();
        convert_area(format_, fb, area, scale_, image->data, static_cast<std::size_t>(image->bytes_per_line), {0, 0});
        XPutImage(display_, target, gc, image, 0, 0, at.x, at.y, width, height);
        image->data = nullptr;
        XDestroyImage(image);
    }

    Event key_event(const XKeyEvent& key, bool down)
    {
        Event event(down ? EventKind::key_down : EventKind::key_up);
        event.key = key_of(const_cast<XKeyEvent*>(&key));
        event.alt = (key.state & Mod1Mask) != 0 || event.key == kVkMenu;
        if (event.key == 0) return {};
        return event;
    }

    Event translate(XEvent& event)
    {
        if (window_ == 0 || event.xany.window != window_) return {};
        switch (event.type) {
        case Expose: {
            Event exposed(EventKind::expose);
            const XExposeEvent& e = event.xexpose;
            const Rect area = unscale_out({e.x, e.y, e.x + e.width, e.y + e.height}, scale_);
            exposed.area = area.offset(surface_.below_caption.left, surface_.below_caption.top);
            paint_beyond_picture();
            return exposed;
        }
        case ConfigureNotify: {
            // Only the latest size of a burst is acted on.
            XEvent later;
            while (XCheckTypedWindowEvent(display_, window_, ConfigureNotify, &later)) event = later;
            const int width = event.xconfigure.width;
            const int height = event.xconfigure.height;
            if (width == window_width_ && height == window_height_) return {};
            window_width_ = width;
            window_height_ = height;
            Event resized(EventKind::resize);
            resized.size_of = SizeOf::below_caption;
            resized.width = width / scale_;
            resized.height = height / scale_;
            return resized;
        }
        case DestroyNotify:
            if (event.xdestroywindow.window != window_) return {};
            // Destroyed by another client: nothing of it may be touched again.
            window_ = 0;
            destroyed_ = true;
            return Event(EventKind::destroyed);
        case FocusIn:
        case FocusOut: {
            const XFocusChangeEvent& focus = event.xfocus;
            if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyPointer ||
                focus.detail == NotifyInferior) {
                return {};
            }
            const bool in = event.type == FocusIn;
            if (in == focused_) return {};
            focused_ = in;
            return Event(in ? EventKind::focus_in : EventKind::focus_out);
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
            if (is_delete_request(event.xclient)) return Event(EventKind::close);
            return {};
        default: return {};
        }
    }

    // Whether a window manager runs: only one client may redirect the root's structure requests.
    bool window_manager_running()
    {
        const ::Window root = RootWindow(display_, screen_);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root, &attributes);
        x_error_seen = false;
        XSelectInput(display_, root, SubstructureRedirectMask);
        XSync(display_, False);
        const bool running = x_error_seen;
        XSelectInput(display_, root, attributes.your_event_mask);
        XSync(display_, False);
        x_error_seen = false;
        return running;
    }

    // Centred on the owner when there is one, else on the screen.
    Point box_position(int width, int height)
    {
        int left = 0;
        int top = 0;
        int area_width = DisplayWidth(display_, screen_);
        int area_height = DisplayHeight(display_, screen_);
        if (window_ != 0) {
            ::Window child = 0;
            XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &left, &top, &child);
            area_width = window_width_;
            area_height = window_height_;
        }
        return {std::max(left + (area_width - width) / 2, 0), std::max(top + (area_height - height) / 2, 0)};
    }

    Display* display_;
    int screen_;
    VisualChoice visual_;
    PixelFormat format_;
    int scale_ = 1;
    Colormap colormap_ = 0;
    bool own_colormap_ = false;
    Atom wm_protocols_ = 0;
    Atom wm_delete_ = 0;

    // WM_DELETE_WINDOW comes as WM_PROTOCOLS in format 32; any other form is not the request.
    bool is_delete_request(const XClientMessageEvent& message) const
    {
        return message.message_type == wm_protocols_ && message.format == 32 &&
               static_cast<Atom>(message.data.l[0]) == wm_delete_;
    }
    Atom net_wm_name_ = 0;
    Atom net_wm_pid_ = 0;
    Atom net_wm_window_type_ = 0;
    Atom type_normal_ = 0;
    Atom type_dialog_ = 0;
    Atom utf8_ = 0;
    Atom message_text_ = 0;
    ::Window window_ = 0;
    bool destroyed_ = false;
    bool focused_ = false;
    GC gc_ = nullptr;
    int window_width_ = 0;
    int window_height_ = 0;
    int image_width_ = -1;
    int image_height_ = -1;
    bool shm_allowed_ = true;  // W32_X11_SHM
    bool shm_checked_ = false;
    bool use_shm_ = false;
    XShmSegmentInfo shm_info_{};
    std::size_t shm_bytes_ = 0;
    XImage* shm_image_ = nullptr;
    std::vector<char> staging_;
    XImage* wrapped_ = nullptr;
    Surface surface_;
};

// A modal dialog: the layer's picture in its own window, until Enter, Esc, Space, the close box
// or a click on OK dismisses it. The text is also kept in the window's _W32_MESSAGE_TEXT property.
void X11Host::message_box(const MessageBoxView& box)
{
    const gdi::Framebuffer& picture = *box.picture;
    // A window manager frames the box itself; without one the layer's frame and caption show.
    const Rect shown = window_manager_running() ? box.content : picture.bounds();
    const Point at = box_position(shown.width() * scale_, shown.height() * scale_);
    ::Window dialog = make_window(at.x, at.y, shown.width(), shown.height(),
                                  ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                                      KeyReleaseMask | StructureNotifyMask);
    set_identity(dialog, box.caption, "MessageBox", type_dialog_);
    XChangeProperty(display_, dialog, message_text_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(box.text.data()), static_cast<int>(box.text.size()));
    if (window_ != 0) XSetTransientForHint(display_, dialog, window_);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
    hints.x = at.x;
    hints.y = at.y;
    hints.win_gravity = NorthWestGravity;
    hints.min_width = hints.max_width = shown.width() * scale_;
    hints.min_height = hints.max_height = shown.height() * scale_;
    XSetWMNormalHints(display_, dialog, &hints);
    GC gc = XCreateGC(display_, dialog, 0, nullptr);
    XMapRaised(display_, dialog);
    const auto in_picture = [&](int x, int y) {
        const Point p = unscale({x, y}, scale_);
        return Point{p.x + shown.left, p.y + shown.top};
    };
    bool pressed_ok = false;
    bool pressed_close = false;
    bool space_down = false;
    std::vector<XEvent> deferred;  // modal: the main window's events wait for the box to go
    for (bool open = true; open;) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.xany.window != dialog) {
            deferred.push_back(event);
            continue;
        }
        switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            const Rect area = intersect(unscale_out({e.x, e.y, e.x + e.width, e.y + e.height}, scale_)
                                            .offset(shown.left, shown.top),
                                        shown);
            if (!area.empty()) {
                put_converted(dialog, gc, picture, area,
                              {(area.left - shown.left) * scale_, (area.top - shown.top) * scale_});
            }
            break;
        }
        case MapNotify: XSetInputFocus(display_, dialog, RevertToParent, CurrentTime); break;
        case KeyPress: {
            const unsigned key = key_of(&event.xkey);
            space_down = space_down || key == kVkSpace;
            open = key != kVkReturn && key != kVkEscape;
            break;
        }
        case KeyRelease:
            // Space presses the focused button, OK; it acts when the key comes up.
            open = !(space_down && key_of(&event.xkey) == kVkSpace);
            break;
        case ButtonPress: {
            const Point p = in_picture(event.xbutton.x, event.xbutton.y);
            pressed_ok = box.ok_button.contains(p);
            pressed_close = box.close_box.contains(p);
            break;
        }
        case ButtonRelease: {
            const Point p = in_picture(event.xbutton.x, event.xbutton.y);
            open = !((pressed_ok && box.ok_button.contains(p)) || (pressed_close && box.close_box.contains(p)));
            break;
        }
        case ClientMessage:
            open = !is_delete_request(event.xclient);
            break;
        case DestroyNotify: open = false; break;
        default: break;
        }
    }
    XFreeGC(display_, gc);
    XDestroyWindow(display_, dialog);
    XFlush(display_);
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) XPutBackEvent(display_, &*it);
}

}  // namespace

std::unique_ptr<Host> open_x11_host()
{
    const char* name = std::getenv("DISPLAY");
    // Xlib reports nothing of its own here: the program says what went wrong.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open display %s\n", program_name(), shown_display_name(name).c_str());
        return nullptr;
    }
    const auto visual = choose_visual(display, DefaultScreen(display));
    if (!visual) {
        std::fprintf(stderr, "%s: display %s offers no TrueColor visual\n", program_name(),
                     shown_display_name(DisplayString(display)).c_str());
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Host>(display, *visual);
}

}  // namespace win32::host

// The X window: its making, identity, size hints and end.
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "win32/host/scale.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

X11Host::X11Host(Display* display, VisualChoice visual)
    : display_(display), screen_(DefaultScreen(display)), visual_(visual), format_(format_of(display, visual))
{
    xlib.XSetIOErrorHandler(on_io_error);
    xlib.XSetErrorHandler(on_x_error);
    // A write to a dead connection must reach that handler, not end the process by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The atoms the window needs before it is mapped, in one round trip: start-up is mostly
    // waiting for the server. The others come with their first use (intern_later_atoms).
    intern({{"WM_PROTOCOLS", &wm_protocols_}, {"WM_DELETE_WINDOW", &wm_delete_}, {"_NET_WM_NAME", &net_wm_name_},
            {"_NET_WM_PID", &net_wm_pid_}, {"_NET_WM_ICON", &net_wm_icon_}, {"_NET_WM_WINDOW_TYPE", &net_wm_window_type_},
            {"_NET_WM_WINDOW_TYPE_NORMAL", &type_normal_}, {"UTF8_STRING", &utf8_}, {"_NET_WM_STATE", &net_wm_state_}, {"WM_STATE", &wm_state_},
            {"_NET_WM_STATE_MAXIMIZED_VERT", &state_maximized_vert_}, {"_NET_WM_STATE_MAXIMIZED_HORZ", &state_maximized_horz_},
            {"_NET_WM_STATE_FULLSCREEN", &state_fullscreen_}});
    const char* shm = std::getenv("W32_X11_SHM");
    shm_allowed_ = !(shm != nullptr && std::strcmp(shm, "0") == 0);
    const std::optional<Scale> forced = scale_from_environment();
    scale_ = forced ? *forced : scale_from_resources(display_);
    own_colormap_ = visual_.visual != DefaultVisual(display_, screen_);
    colormap_ = own_colormap_ ? xlib.XCreateColormap(display_, RootWindow(display_, screen_), visual_.visual, AllocNone)
                              : DefaultColormap(display_, screen_);
}

X11Host::~X11Host()
{
    release_wrapped();
    destroy_window();
    free_shm();
    if (own_colormap_) xlib.XFreeColormap(display_, colormap_);
    xlib.XCloseDisplay(display_);
}

// The window's place on the screen is asked of the server: the accessibility bridge wants it
// seldom, and a window manager may have moved the window at any time.
Placement X11Host::placement(bool message_box) const
{
    const ::Window window = message_box ? box_window_ : window_;
    Placement where{message_box ? box_shown_ : surface_.below_caption, std::nullopt, scale_};
    if (window == 0) return where;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (xlib.XTranslateCoordinates(display_, window, RootWindow(display_, screen_), 0, 0, &x, &y, &child)) {
        where.on_screen = Point{x, y};
    }
    return where;
}

Size X11Host::screen_size() const
{
    return {to_logical_length(DisplayWidth(display_, screen_), scale_), to_logical_length(DisplayHeight(display_, screen_), scale_)};
}

void X11Host::set_identity(::Window window, const std::string& title, const std::string& class_name, Atom type)
{
    xlib.XStoreName(display_, window, title.c_str());
    xlib.XChangeProperty(display_, window, net_wm_name_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // The window takes the keyboard when the window manager gives it (ICCCM's input hint), and
    // starts shown.
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    xlib.XSetWMHints(display_, window, &hints);
    std::string res_name = "plotvane";
    std::string res_class = class_name;
    XClassHint hint{res_name.data(), res_class.data()};
    xlib.XSetClassHint(display_, window, &hint);
    xlib.XSetWMProtocols(display_, window, &wm_delete_, 1);
    const long pid = static_cast<long>(getpid());
    xlib.XChangeProperty(display_, window, net_wm_pid_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    xlib.XChangeProperty(display_, window, net_wm_window_type_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* names[] = {host};
        XTextProperty machine{};
        if (xlib.XStringListToTextProperty(names, 1, &machine) != 0) {
            xlib.XSetWMClientMachine(display_, window, &machine);
            xlib.XFree(machine.value);
        }
    }
}

::Window X11Host::make_window(int x, int y, int width, int height, long events, bool popup)
{
    XSetWindowAttributes attributes{};
    // No background: the server never clears the window, so no unpainted frame flickers.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.colormap = colormap_;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = events;
    // A popup goes past the window manager, and the server keeps what lies under it.
    attributes.override_redirect = popup ? True : False;
    attributes.save_under = popup ? True : False;
    return xlib.XCreateWindow(display_, RootWindow(display_, screen_), x, y,
                         static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)), 0, visual_.depth, InputOutput,
                         visual_.visual,
                         CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask | CWOverrideRedirect |
                             CWSaveUnder,
                         &attributes);
}

void X11Host::create_window(const Surface& surface)
{
    // Where the program put the part shown: a window manager may place it elsewhere and say so.
    const Size shown = device_size(surface.below_caption);
    placed_ = surface.at;
    const Point at = to_device(Point{surface.at.x + surface.below_caption.left, surface.at.y + surface.below_caption.top}, scale_);
    window_ = make_window(at.x, at.y, shown.width, shown.height,
                          ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                              ButtonReleaseMask | KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                              FocusChangeMask | PropertyChangeMask);
    set_identity(window_, surface.title, surface.class_name, type_normal_);
    set_icon(surface);
    gc_ = xlib.XCreateGC(display_, window_, 0, nullptr);
    window_width_ = shown.width;
    window_height_ = shown.height;
    update_size_hints();
    xlib.XMapWindow(display_, window_);
}

// _NET_WM_ICON: each size as its width, height and ARGB rows, in longs as Xlib sends format 32.
void X11Host::set_icon(const Surface& surface)
{
    if (surface.icons == nullptr || surface.icons->empty()) return;
    std::vector<long> data;
    for (const Icon& icon : *surface.icons) {
        data.push_back(icon.size);
        data.push_back(icon.size);
        data.insert(data.end(), icon.argb.begin(), icon.argb.end());
    }
    xlib.XChangeProperty(display_, window_, net_wm_icon_, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// The tracking limits are outer sizes; the window manager's frame takes the place of ours.
Size X11Host::minimum_window_size() const
{
    const int frame_width = surface_.framebuffer->width - surface_.below_caption.width();
    const int frame_height = surface_.framebuffer->height - surface_.below_caption.height();
    return {to_device(std::max(surface_.min_size.width - frame_width, 1), scale_),
            to_device(std::max(surface_.min_size.height - frame_height, 1), scale_)};
}

void X11Host::update_size_hints()
{
    if (window_ == 0) return;
    const int frame_width = surface_.framebuffer->width - surface_.below_caption.width();
    const int frame_height = surface_.framebuffer->height - surface_.below_caption.height();
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
    const Size minimum = minimum_window_size();
    hints.min_width = minimum.width;
    hints.min_height = minimum.height;
    hints.max_width = to_device(std::max(surface_.max_size.width - frame_width, 1), scale_);
    hints.max_height = to_device(std::max(surface_.max_size.height - frame_height, 1), scale_);
    hints.max_width = std::max(hints.max_width, hints.min_width);
    hints.max_height = std::max(hints.max_height, hints.min_height);
    // Limits that reach past the screen (the defaults) limit nothing here: a maximum hint below
    // the screen, less our own caption, would keep a maximised or full-screen window short of it.
    const Size screen = screen_size();
    if (surface_.max_size.width >= screen.width && surface_.max_size.height >= screen.height) hints.flags &= ~PMaxSize;
    xlib.XSetWMNormalHints(display_, window_, &hints);
}

void X11Host::destroy_window()
{
    if (gc_ != nullptr) xlib.XFreeGC(display_, gc_);
    if (window_ != 0) xlib.XDestroyWindow(display_, window_);
    gc_ = nullptr;
    window_ = 0;
    // A window made again (shown after being hidden) starts afresh.
    exposed_ = false;
    presented_ = false;
    focused_ = false;
    xlib.XFlush(display_);
}

// Whether a window manager runs: only one client may redirect the root's structure requests.
bool X11Host::window_manager_running()
{
    const ::Window root = RootWindow(display_, screen_);
    XWindowAttributes attributes{};
    xlib.XGetWindowAttributes(display_, root, &attributes);
    x_error_seen = false;
    xlib.XSelectInput(display_, root, SubstructureRedirectMask);
    xlib.XSync(display_, False);
    const bool running = x_error_seen;
    xlib.XSelectInput(display_, root, attributes.your_event_mask);
    xlib.XSync(display_, False);
    x_error_seen = false;
    return running;
}

// Centred on the owner when there is one, else on the screen.
Point X11Host::box_position(int width, int height)
{
    int left = 0;
    int top = 0;
    int area_width = DisplayWidth(display_, screen_);
    int area_height = DisplayHeight(display_, screen_);
    if (window_ != 0) {
        ::Window child = 0;
        xlib.XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &left, &top, &child);
        area_width = window_width_;
        area_height = window_height_;
    }
    return {std::max(left + (area_width - width) / 2, 0), std::max(top + (area_height - height) / 2, 0)};
}

void X11Host::beep()
{
    xlib.XBell(display_, 0);
    xlib.XFlush(display_);
}

void X11Host::frame_request(std::uintptr_t, FrameRequest request)
{
    if (window_ == 0) return;
    if (request == FrameRequest::minimize) {
        xlib.XIconifyWindow(display_, window_, screen_);
    } else if (request == FrameRequest::move_by_keyboard || request == FrameRequest::size_by_keyboard) {
        // The window menu's Move and Size: the window manager's own keyboard move or size,
        // where it offers them.
        intern_later_atoms();
        if (!window_manager_supports(net_wm_moveresize_)) return;
        constexpr long kSizeKeyboard = 9;
        constexpr long kMoveKeyboard = 10;
        // No pointer place, the direction, no button, a normal application asking.
        send_to_window_manager(net_wm_moveresize_,
                               {0, 0, request == FrameRequest::move_by_keyboard ? kMoveKeyboard : kSizeKeyboard, 0, 1});
    } else if (request == FrameRequest::maximize || request == FrameRequest::restore) {
        request_maximized(request == FrameRequest::maximize);
    } else {
        return;
    }
    xlib.XFlush(display_);
}

// The message box's and the window manager's atoms, in one round trip, the first time one is
// needed.
void X11Host::intern_later_atoms()
{
    if (net_supported_ != 0) return;
    intern({{"_NET_WM_WINDOW_TYPE_DIALOG", &type_dialog_}, {"_W32_MESSAGE_TEXT", &message_text_},
            {"_NET_SUPPORTED", &net_supported_}, {"_NET_WM_MOVERESIZE", &net_wm_moveresize_},
            {"_NET_FRAME_EXTENTS", &net_frame_extents_}});
}

// Atoms by name, all in one round trip.
void X11Host::intern(std::initializer_list<std::pair<const char*, Atom*>> wanted)
{
    std::vector<char*> names;
    for (const auto& [name, atom] : wanted) names.push_back(const_cast<char*>(name));
    std::vector<Atom> atoms(names.size());
    xlib.XInternAtoms(display_, names.data(), static_cast<int>(names.size()), False, atoms.data());
    std::size_t i = 0;
    for (const auto& [name, atom] : wanted) *atom = atoms[i++];
}

std::vector<Atom> X11Host::atom_list(::Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (xlib.XGetWindowProperty(display_, window, property, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                                &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        atoms.assign(values, values + count);
    }
    if (data != nullptr) xlib.XFree(data);
    return atoms;
}

bool X11Host::window_manager_supports(Atom feature)
{
    const std::vector<Atom> supported = atom_list(RootWindow(display_, screen_), net_supported_);
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

void X11Host::send_to_window_manager(Atom message, std::initializer_list<long> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    int i = 0;
    for (const long value : data) event.xclient.data.l[i++] = value;
    xlib.XSendEvent(display_, RootWindow(display_, screen_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                    &event);
}

}  // namespace win32::host::x11

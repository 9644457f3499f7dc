// X11 host (Xlib, MIT-SHM where the server offers it): the class, shared by its files.
//
// What it is: presents the menu bar and client area of the program's one top-level window in an
// X window of their size, at (0, 0); the window manager draws the caption and the frame. Input
// becomes host events: pointer and buttons 1 to 3, keys by the active layout, resizes (the
// latest of a burst), exposes, focus in and out, WM_DELETE_WINDOW as a close request and the
// window's destruction by another client. Message boxes are modal X windows, transient for the
// main window; without a window manager the box shows the layer's own frame and caption.
// Popups are override-redirect windows holding pointer and keyboard grabs.
// Limits: one top-level window; TrueColor visuals only (the default one, else the best the
// screen offers), at depths 15, 16, 24, 30 and 32; only buttons 1 to 3 count; no clipboard, no input
// methods. The window manager is given the tracking limits as WM_NORMAL_HINTS; a window made
// larger anyway shows black beyond the largest client area.
// Dependencies: libX11, libXext (MIT-SHM), loaded when this host is chosen (calls.h);
// libxkbcommon, libxkbcommon-x11 and libX11-xcb at the first key (keyboard.cpp).
// Configuration: DISPLAY; W32_X11_SHM=0 presents with XPutImage instead of shared memory;
// W32_SCALE=k enlarges the picture k times, else the resource Xft.dpi chooses k (dpi / 96).
// Faults: no display or no TrueColor visual -> one line on stderr and no host; the display lost
// while running, reading or writing -> one line on stderr and the process ends with status 1
// (SIGPIPE is ignored). Protocol errors (a window destroyed under us) are absorbed, never printed.
#ifndef PLOTVANE_WIN32_HOST_X11_HOST_H
#define PLOTVANE_WIN32_HOST_X11_HOST_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "win32/host/host.h"
#include "win32/host/pixel_format.h"
#include "win32/host/keyboard_layout.h"

namespace win32::host::x11 {

struct VisualChoice {
    Visual* visual = nullptr;
    int depth = 0;
};

// display.cpp: what the host needs of the display before and beside its window.
extern bool x_error_seen;  // set by the error handler; a request may be checked by XSync
int on_io_error(Display*);
int on_x_error(Display*, XErrorEvent*);
std::optional<VisualChoice> choose_visual(Display* display, int screen);
PixelFormat format_of(Display* display, const VisualChoice& choice);
Scale scale_from_resources(Display* display);

class X11Host final : public Host {
public:
    X11Host(Display* display, VisualChoice visual);

    ~X11Host() override;

    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    void present(const Surface& surface, const std::vector<Rect>& dirty) override;

    Event next_event(int timeout_ms) override;

    void show_message_box(const MessageBoxView& box) override;
    void close_message_box() override;
    // Keyboard moves where the window manager lists _NET_WM_MOVERESIZE; minimising where one
    // runs to iconify; both as far as _NET_WM_ALLOWED_ACTIONS allows, where it is set.
    Abilities abilities() override;

    void destroy(std::uintptr_t) override { destroy_window(); }

    bool shows_frames() const override { return true; }
    // The window manager draws the frame the user works; of the frame's requests only a
    // program's minimise is passed on, as a request to iconify, and the window menu's Move and
    // Size, as _NET_WM_MOVERESIZE's keyboard forms where the window manager supports them.
    void frame_request(std::uintptr_t, FrameRequest request) override;
    void show_popup(const PopupView& popup, const std::vector<Rect>& dirty) override;
    void close_popup() override;

    Size screen_size() const override;
    Placement placement(bool message_box) const override;
    Scale scale() const override { return scale_; }
    // The window is made and mapped while the layer draws its first picture.
    void prepare(const Surface& surface) override;
    // The window shows the menu bar and client area only, under the arrow; the window manager's
    // frame has its sizing cursors.
    void set_cursor(PointerShape) override {}
    void beep() override;  // the server's bell, at its own volume

private:
    Point to_framebuffer(int x, int y) const;
    // Waits for the display's connection or the accessibility bridge, and lets the bridge work.
    void wait_for_display(int timeout_ms);

    void set_identity(::Window window, const std::string& title, const std::string& class_name, Atom type);

    // A window of `width` x `height` screen pixels at (x, y) on the screen.
    ::Window make_window(int x, int y, int width, int height, long events, bool popup = false);

    // The screen pixels a part of a picture takes at the window's scale, and back: a point of the
    // X window showing `shown` is in that picture's logical pixels.
    Size device_size(const Rect& logical) const
    {
        const Rect d = to_device(logical, scale_);
        return {d.width(), d.height()};
    }
    Point to_picture(const Rect& shown, int x, int y) const
    {
        const Point corner = to_device(Point{shown.left, shown.top}, scale_);
        return to_logical(Point{x + corner.x, y + corner.y}, scale_);
    }
    // An area of the X window showing `shown`, as the picture's logical pixels it touches.
    Rect to_picture_area(const Rect& shown, int x, int y, int width, int height) const
    {
        const Point corner = to_device(Point{shown.left, shown.top}, scale_);
        return to_logical_out({x + corner.x, y + corner.y, x + corner.x + width, y + corner.y + height}, scale_);
    }

    void create_window(const Surface& surface);

    // The tracking limits are outer sizes; the window manager's frame takes the place of ours.
    void update_size_hints();
    void set_icon(const Surface& surface);

    // Where the X window is larger than the picture (held at the maximum client size), black.
    void paint_beyond_picture();

    void destroy_window();

    // The image header goes; the segment under it stays for the next size.
    void drop_shm_image();

    void free_shm();

    // A shared segment that only grows (and shrinks back once the picture is under a quarter of
    // it), with a new image header over it for each size; on any failure, XPutImage.
    bool attach_segment(std::size_t bytes);

    // Shared memory pays once pictures are large; a small one goes faster by XPutImage than the
    // round trips that attaching a segment takes, which matters most for the first frame.
    static constexpr long kSharedMemoryPixels = 512 * 512;

    void resize_image(int width, int height);

    void put(const Rect& area);        // logical pixels of the framebuffer
    void put_image(const Rect& area);  // one image of the area in device pixels, shared or sent
    // After puts: the server has the pixels (shared memory) or the requests are sent.
    void flush_after_put();

    // The framebuffer itself as an image, no copy; made again only when its memory or size moves.
    XImage* wrapped(const gdi::Framebuffer& fb);

    void release_wrapped();

    // One XPutImage of `area` (device pixels) converted through a staging image.
    void put_converted(::Window target, GC gc, const gdi::Framebuffer& fb, const Rect& area, Point at);

    // Keys through the server's keyboard extension (keyboard.cpp): the keymap read at the first
    // key, again after a mapping change, with the layout each key event carries.
    Event key_event(const XKeyEvent& key, bool down);
    bool keyboard_ready();
    Event core_key_event(const XKeyEvent& key, bool down);  // where the extension cannot serve
    // Whether a pointer button is down over the window now (one round trip).
    bool button_held_over_window() const;
    // Whether the keyboard is ours now, as the server says (two round trips at most).
    bool keyboard_is_ours() const;
    // The activation change when the keyboard moved to or from the window, else none.
    Event keyboard_change();

    Event translate(XEvent& event);

    // Whether a window manager runs: only one client may redirect the root's structure requests.
    bool window_manager_running();
    // Atoms by name, all in one round trip; those not needed before the map, at their first use.
    void intern(std::initializer_list<std::pair<const char*, Atom*>> wanted);
    void intern_later_atoms();
    // Whether the window manager lists `feature` in _NET_SUPPORTED.
    bool window_manager_supports(Atom feature);
    std::vector<Atom> atom_list(::Window window, Atom property);  // a property of atoms
    // A client message about our window, to the window manager by way of the root.
    void send_to_window_manager(Atom message, std::initializer_list<long> data);
    // A resize event of the window's size now, with the state it is in.
    Event size_event() const;
    Event translate_box(XEvent& event);
    Event structure_changed(XEvent& event);
    // Leaves in `event` the last of the motions that follow it at once in the queue.
    void take_following_motions(XEvent& event);
    void show_box_area(const Rect& area);
    Size minimum_window_size() const;  // in the X window's pixels

    // The window's state as the window manager keeps it (state.cpp): maximise and restore asked
    // through _NET_WM_STATE where it is supported, done by the window itself where it is not;
    // what the window manager did is read back from the property on every change.
    void request_maximized(bool maximized);
    std::optional<Event> state_changed(const XPropertyEvent& event);
    std::optional<Event> iconic_changed();
    // Maximised or not by the window's place, for a window manager that writes no state.
    void follow_geometry(Point on_root, int width, int height);
    // The popup's events: pointer events in its coordinates (the grab reports them all there).
    Event translate_popup(XEvent& event);
    void put_popup(const Rect& area);

    // Centred on the owner when there is one, else on the screen.
    Point box_position(int width, int height);

    Display* display_;
    int screen_;
    VisualChoice visual_;
    PixelFormat format_;
    Scale scale_;
    Colormap colormap_ = 0;
    bool own_colormap_ = false;
    Atom wm_protocols_ = 0;
    Atom wm_delete_ = 0;
    KeyboardLayout keys_;
    bool keymap_stale_ = true;     // read at the first key, and again after a mapping change
    bool keys_unavailable_ = false;  // the extension or its libraries cannot serve: core keysyms
    bool keys_state_fresh_ = false;  // the state was just read from the server
    std::int32_t keyboard_device_ = -1;

    // WM_DELETE_WINDOW comes as WM_PROTOCOLS in format 32; any other form is not the request.
    bool is_delete_request(const XClientMessageEvent& message) const;
    Atom net_wm_name_ = 0;
    Atom net_wm_pid_ = 0;
    Atom net_wm_icon_ = 0;
    Atom net_frame_extents_ = 0;
    Atom state_fullscreen_ = 0;
    Atom net_wm_window_type_ = 0;
    Atom type_normal_ = 0;
    Atom type_dialog_ = 0;
    Atom utf8_ = 0;
    Atom message_text_ = 0;
    Atom net_supported_ = 0;
    Atom net_wm_moveresize_ = 0;
    Atom net_wm_state_ = 0;
    Atom wm_state_ = 0;
    bool iconic_ = false;
    bool net_wm_state_written_ = false;  // the window manager wrote _NET_WM_STATE once
    std::optional<bool> state_supported_;  // the window manager lists _NET_WM_STATE; unknown: not asked yet  // WM_STATE said IconicState last
    Atom state_maximized_vert_ = 0;
    Atom state_maximized_horz_ = 0;
    bool maximized_ = false;  // as the window manager last said, or as the window made itself
    std::optional<XRectangle> restored_;  // where the window was before it maximised itself
    std::optional<Event> pending_state_;  // the state the window gave itself, for the layer
    std::optional<Event> pending_focus_;  // a keyboard change found with another event
    std::optional<Event> pending_move_;   // where a ConfigureNotify put the window, after its size
    std::optional<Event> pending_expose_;  // what a burst of sizes exposed, after them
    Point placed_{0, 0};                  // the picture's corner on the screen, as last told
    ::Window popup_window_ = 0;
    // What the layer hears next of the popup just opened: popup_closed when the grabs failed,
    // popup_moved when it was kept on the screen.
    std::optional<Event> popup_news_;
    GC popup_gc_ = nullptr;
    std::shared_ptr<const gdi::Framebuffer> popup_picture_;
    ::Window window_ = 0;
    ::Window box_window_ = 0;  // the message box while it is shown
    Rect box_shown_;           // the part of its picture the window shows
    GC box_gc_ = nullptr;
    std::shared_ptr<const gdi::Framebuffer> box_picture_;
    bool box_destroyed_ = false;  // by another client: not to be touched again
    bool box_focused_ = false;    // it has had the keyboard
    bool exposed_ = false;
    bool presented_ = false;  // the layer has presented a picture since the window was made
    bool mapped_ = false;  // the window manager shows the window (it unmaps it to iconify)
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

}  // namespace win32::host::x11

#endif

// The seam between the layer and whatever shows its windows. The layer renders every pixel into
// a window's framebuffer; a host only presents those pixels and turns native input into events.
#ifndef PLOTVANE_WIN32_HOST_HOST_H
#define PLOTVANE_WIN32_HOST_HOST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace win32::host {

// A top-level window as a host sees it; all rectangles in framebuffer coordinates.
// The window's icon at one size, straight-alpha ARGB rows: what a desktop shows for the window.
struct Icon {
    int size = 0;
    std::vector<std::uint32_t> argb;
};

struct Surface {
    std::uintptr_t id = 0;
    std::shared_ptr<const gdi::Framebuffer> framebuffer;
    // Where the program placed the framebuffer's (0, 0) on the screen (its window rectangle's
    // corner, logical pixels): a host that places windows itself puts them there.
    Point at;
    Rect below_caption;  // the menu bar and the client area: what a window manager leaves to us
    Rect client;
    // What a host that shows the whole window shows of it: the whole framebuffer, or, maximised,
    // the part inside the screen (the borders lie off it).
    Rect visible;
    Size min_size;  // the outer tracking limits of WM_GETMINMAXINFO
    Size max_size;
    std::string title;
    std::string class_name;
    std::shared_ptr<const std::vector<Icon>> icons;  // the class icon, 16 and 32 pixels; none: null
};

enum class EventKind {
    none,          // nothing, but look at the queue again
    pointer_move,
    pointer_left,  // the pointer left the window
    button_down,
    button_up,
    key_down,
    key_up,
    resize,        // the window was resized by the user: see Event::size_of
    close,         // the user asked to close the window
    focus_in,      // the window became the active one
    focus_out,     // another window became active
    destroyed,     // the native window was destroyed from outside
    minimized,     // the window manager minimised (iconified) the window
    restored,      // and showed it again
    expose,        // `area` must be painted again
    popup_closed,  // the host took the open popup down (the compositor dismissed it)
    popup_moved,   // the host showed the popup elsewhere (a screen's edge): `point` is its corner
    moved,         // the window is elsewhere on the screen: `point` is its picture's corner there
    box_closed,    // the desktop closed the message box (its close button, or it was destroyed)
    keyboard_taken,  // the desktop had the keyboard a moment (a key binding's grab); the focus stayed
    rescaled,      // the window is shown at another scale now (Host::scale): its pictures are drawn again
    ended,         // no input can ever come again (the display is gone)
};

// What a resize event measures: hosts that show the whole window report its outer size, hosts
// whose window manager draws the caption report the part below it, scripts the client area.
enum class SizeOf { client, below_caption, outer };

enum class Button { left, right, middle };

struct Event {
    Event() = default;
    explicit Event(EventKind event_kind, Point at = {}) : kind(event_kind), point(at) {}

    EventKind kind = EventKind::none;
    Point point;       // framebuffer coordinates; the popup's own with on_popup
    Button button = Button::left;
    // While a popup is open: the pointer event is placed on it, in its coordinates (outside its
    // bounds when a grab reports the pointer elsewhere). Pointer events without it are outside.
    bool on_popup = false;
    // While a message box is shown: the pointer event is on it, in its picture's coordinates;
    // with focus_in, the box has the keyboard. Keys while it is shown are its own.
    bool on_box = false;
    unsigned key = 0;  // virtual-key code
    // The set-1 scan code, 0xE000 added for an extended key; 0 where the host has none.
    unsigned scan = 0;
    char character = 0;  // what the key types (for WM_CHAR), or 0
    bool dead = false;   // `character` is a dead key's, waiting for the next key (WM_DEADCHAR)
    // A dead key's character typed first, where the key after it did not compose with it.
    char dead_before = 0;
    std::string text;    // what the key types, as UTF-8, for the screen reader; empty for none
    // Caps Lock and Num Lock on before this key, where the host knows them.
    bool locks_known = false;
    bool caps_lock = false;
    bool num_lock = false;
    // The key as X names it, for the screen reader: keysym, keycode (evdev + 8), modifier mask.
    std::uint32_t keysym = 0;
    std::uint32_t keycode = 0;
    std::uint32_t modifiers = 0;
    std::string key_name;  // the keysym's name ("KP_Enter")
    bool alt = false;    // Alt held with the key
    bool shift = false;
    bool ctrl = false;
    bool by_click = false;  // with focus_in: a click on the window activated it
    // Stamped by the layer as the event arrives: how many times the keyboard was not the
    // window's before it (user/input_hold.h).
    std::uint32_t keyboard_changes = 0;
    int width = 0;
    int height = 0;
    SizeOf size_of = SizeOf::client;
    bool maximized = false;  // with a resize: the window now fills the screen
    Rect area;
};

// What the user asked of the frame the layer draws: only a host that shows that frame gets these.
enum class FrameRequest {
    move,
    resize_left, resize_right, resize_top, resize_top_left, resize_top_right,
    resize_bottom, resize_bottom_left, resize_bottom_right,
    maximize, restore, minimize,
    move_by_keyboard, size_by_keyboard,  // the window menu's Move and Size: the keys steer
};

// The pointer's shapes the layer asks for: the arrow, and the four sizing arrows of the borders
// and corners (left-right, up-down, and the two diagonals).
enum class PointerShape { arrow, size_we, size_ns, size_nwse, size_nesw };

// A message box drawn by the layer; the host shows the picture, and the layer's loop works its
// keys and clicks (user/message_box.h).
struct MessageBoxButton {
    Rect rect;  // in the picture
    int id = 0;  // what MessageBoxA returns for it: IDOK, IDCANCEL, IDYES...
    std::string label;
};
struct MessageBoxView {
    std::string caption;
    std::string text;
    std::vector<std::string> lines;  // the text broken at carriage returns and line feeds
    // The box with its own frame and caption, as it is shown where the layer draws frames; a
    // host whose window manager frames windows shows only `content` of it.
    std::shared_ptr<const gdi::Framebuffer> picture;
    Rect content;
    std::vector<MessageBoxButton> buttons;  // left to right
    int default_button = 0;  // the index that has the focus at first
    int escape_id = 0;  // what Esc and the close box give; 0 where they do nothing (no Cancel)
    Rect close_box;  // in the picture
    Rect text_area;  // the lines of text, in the picture
    // Draws the focus on another button, in `picture`; the host then shows it again.
    std::function<void(int index)> draw_focus;
    // Set while the box is shown when something other than the user's input presses a button
    // (the accessibility bridge): the box's loop then ends with that button's id.
    int pressed_id = 0;
    int focused = 0;  // the button with the focus now, as last drawn
};

// A popup menu drawn by the layer, shown by the host on its own surface above the main window
// with the pointer and the keyboard grabbed, so that every key and click reaches the layer.
struct PopupView {
    std::shared_ptr<const gdi::Framebuffer> picture;
    Point at;  // its top-left corner, in the main window's framebuffer coordinates
};

// Where a host shows a picture, for the accessibility bridge: `shown` is the part of the
// framebuffer that is shown, its top-left corner at the native window's (0, 0); `on_screen` is
// that corner on the screen, when the host can know it (not on Wayland), in the screen's pixels;
// a logical pixel is `scale` of them.
struct Placement {
    Rect shown;
    std::optional<Point> on_screen;
    Scale scale;
};

class Host {
public:
    virtual ~Host() = default;
    // Shows `dirty` (framebuffer coordinates) of the surface; the first call shows the window.
    virtual void present(const Surface& surface, const std::vector<Rect>& dirty) = 0;
    // The window is to be shown and its first picture is being drawn: a host that must hear
    // from the desktop before it can show one (a Wayland toplevel's first configure) asks now,
    // so that the answer comes while the layer draws. Nothing is shown before `present`.
    virtual void prepare(const Surface& surface) { (void)surface; }
    // The next input event, waiting for one at most `timeout_ms` (0: not at all, -1: for as
    // long as it takes); a none event when there is none, or when the bridge did its work.
    virtual Event next_event(int timeout_ms) = 0;
    // Shows the modal message box's picture, or shows it again once it was drawn anew; its keys
    // and clicks (on_box) and its closing (box_closed) come as events, until it is closed.
    virtual void show_message_box(const MessageBoxView& box) = 0;
    virtual void close_message_box() = 0;
    virtual void destroy(std::uintptr_t id) = 0;
    // Shows the popup, or `dirty` of its picture again; the first call opens it. A host whose
    // screen the popup does not fit moves it as a screen's edge asks, and says where with a
    // popup_moved event.
    virtual void show_popup(const PopupView& popup, const std::vector<Rect>& dirty) = 0;
    virtual void close_popup() = 0;
    virtual void frame_request(std::uintptr_t id, FrameRequest request) = 0;
    // The size of the screen windows are shown on, for the maximised and tracking sizes.
    virtual Size screen_size() const = 0;
    // The pointer's shape over the main window, as WM_SETCURSOR's default handling chose it.
    virtual void set_cursor(PointerShape shape) = 0;
    // Where the main window's picture, or the open message box's, is shown.
    virtual Placement placement(bool message_box) const = 0;
    // The scale the main window is shown at now, known before its first picture: pictures are
    // drawn at it, and a rescaled event says when it changes. A host shows each picture at the
    // scale of its framebuffer.
    virtual Scale scale() const { return {}; }
    // Whether a display shows the frames: then a picture is presented at least once a display
    // frame even while input keeps coming. A scripted host takes its input first, always.
    virtual bool shows_frames() const = 0;
    // Whether a caption press asks for the move at once: a compositor that moves from where the
    // pointer is when asked would otherwise leave the window behind by the drag threshold. The
    // others are asked once the pointer leaves the drag rectangle.
    virtual bool moves_from_press() const { return false; }
    // What the desktop can do of the window menu's requests; what it cannot is greyed there.
    // The platform's MessageBeep for a key nothing answers (a letter no menu item has).
    virtual void beep() {}
    struct Abilities {
        bool move_by_keyboard = true;  // and size by keyboard
        // The desktop runs that move and size itself (_NET_WM_MOVERESIZE's keyboard directions);
        // where it does not, the layer's loop runs them (user/size_move_loop.h).
        bool keyboard_size_move_by_desktop = false;
        bool minimize = true;
        bool maximize = true;
    };
    virtual Abilities abilities() { return {}; }
};

void install(std::unique_ptr<Host> host);
Host& current();

}  // namespace win32::host

#endif

// Window classes and windows: the records behind HWND and the messages of their lifecycle.
#ifndef PLOTVANE_WIN32_USER_WINDOW_H
#define PLOTVANE_WIN32_USER_WINDOW_H

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"
#include "win32/host/host.h"
#include "win32/user/constants.h"
#include "win32/user/window_class.h"

namespace win32::user {

enum class MenuMode { none, mouse, keyboard };

struct Window {
    HWND handle = nullptr;
    WindowClass window_class;
    std::string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    Rect rect;  // the outer rectangle, screen coordinates
    bool visible = false;
    bool active = false;          // the active window
    bool disabled = false;        // takes no input (the owner of a message box while it runs)
    bool caption_active = true;   // the caption drawn in the active colours (WM_NCACTIVATE)
    HMENU menu = nullptr;
    HMENU system_menu = nullptr;  // the window menu, made at its first use
    MINMAXINFO limits{};  // as the procedure last answered WM_GETMINMAXINFO

    // The update region, kept as its bounding rectangle in client coordinates: a paint may then
    // cover a little more than was invalidated, never less.
    Rect update;
    bool erase_pending = false;
    bool frame_dirty = true;
    bool bar_dirty = false;  // the menu bar's highlight changed: drawn again with the next picture

    std::shared_ptr<gdi::Framebuffer> framebuffer;
    std::vector<Rect> dirty;  // framebuffer rectangles not yet presented

    int hot_item = -1;  // the menu-bar item drawn highlighted, or -1
    MenuMode menu_mode = MenuMode::none;
    int pressed_item = -1;
    LRESULT pressed_box = 0;     // HTCLOSE, HTMAXBUTTON or HTMINBUTTON while the button is held on it
    bool box_shown_pressed = false;  // the pointer is still on that box
    bool maximized = false;
    bool minimized = false;  // iconified by the window manager
    bool size_move = false;  // between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE
    // The click that activated the window is not the procedure's (MA_ACTIVATEANDEAT): its press
    // and its release go no further.
    bool eat_press = false;
    bool eat_release = false;
    // What ShowWindow asked of the desktop, asked once the host shows the window.
    std::optional<host::FrameRequest> show_request;
    bool presented = false;  // the host has shown the window since it was last hidden
    // How the procedure's answer to WM_NCCALCSIZE moved each side of the client rectangle from
    // the frame's layout; zero when it kept the default. Kept as offsets, the client area follows
    // later layout changes (a menu bar that wraps) as the procedure's own rectangle would.
    Rect client_adjust;
    // A caption press waits for the pointer to move before the move begins, as the platform's
    // drag threshold does; so a second press can still make a double click.
    bool move_pending = false;
    Point move_from;  // screen coordinates of that press
    // The last single press on the frame, which a second one can make a double click.
    bool frame_press_armed = false;
    Point frame_press_at;
    std::chrono::steady_clock::time_point frame_press_time;
};

Window* find_window(HWND hwnd);
// The program's top-level window, the one a host shows; nullptr when there is none.
Window* main_window();

// Calls the window procedure, tracing the message when asked.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// SetWindowPos without z-order or activation: WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
// WM_WINDOWPOSCHANGED, then invalidation as the class styles ask.
void reposition(Window& window, Rect rect, UINT flags);
// Keeps the client rectangle a procedure answered WM_NCCALCSIZE with (parent coordinates).
void take_client_answer(Window& window, const RECT& answer);

// Where the desktop put the window: its position messages (WM_MOVE among them), nothing repainted.
void move_window(Window& window, Point corner);

// Changes the outer size, sending the messages of a size change and invalidating by class style.
void set_window_size(Window& window, int width, int height);
void set_client_size(Window& window, int width, int height);

// WM_DESTROY, WM_NCDESTROY, then the window and its menu are gone.
void destroy_window(HWND hwnd);

// ShowWindow's two halves: WM_SHOWWINDOW, the position messages and, when asked, the activation.
void show(Window& window, bool activate);
void hide(Window& window);

// A move or size the desktop carries out, bracketed by WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE:
// it ends when the window next has a button, a key or a focus change of its own (chosen: the
// host cannot always say when the desktop's move is over).
void enter_size_move(Window& window);  // WM_ENTERSIZEMOVE, once
void begin_size_move(Window& window, host::FrameRequest request);
void end_size_move(Window& window);

// What losing the activation sends: WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP (FALSE),
// WM_KILLFOCUS. False when the procedure kept the activation (only where it is not `final`).
bool deactivate(Window& window, bool final = false);

// Queues a framebuffer rectangle for the next present.
void mark_dirty(Window& window, const Rect& area);
// The desktop shows the window at another scale: its framebuffer is made at that scale and every
// pixel of it painted again, frame and client; its size and the program's rectangles stay.
void follow_scale(Window& window);

void reset_windows();

}  // namespace win32::user

#endif

#include "win32/user/window.h"


#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <string>

#include "win32/user/announce.h"
#include "win32/control.h"
#include "win32/host/host.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/paint.h"
#include "win32/user/queue.h"
#include "win32/user/trace.h"
#include "win32/user/window_class.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"

namespace win32::user {
namespace {

// Each Window is held by pointer, so a reference to one stays good while other windows are added
// or erased.
std::map<HWND, std::unique_ptr<Window>> windows;
// Handles run 0x10010, 0x10014, 0x10018 and so on. Neither destroying a window nor reset_windows()
// turns the counter back, so an old handle does not come to mean a new window.
std::uintptr_t next_window_id = 0x10010;

// Sizes the framebuffer to the outer rectangle. With `keep` the client pixels stay, so a class
// without the redraw styles repaints only what the size change uncovered; the frame is always
// drawn again. A framebuffer that cannot be had ends the program with one line.
// At `scale`: a new framebuffer at the host's, a resized one at its own until follow_scale makes
// it anew, so that the pixels a resize keeps are never lost to a scale change unseen.
void resize_framebuffer(Window& window, bool keep, Scale scale)
{
    const int width = std::max(window.rect.width(), 0);
    const int height = std::max(window.rect.height(), 0);
    try {
        if (window.framebuffer == nullptr) {
            window.framebuffer = std::make_shared<gdi::Framebuffer>(width, height, scale);
        } else {
            window.framebuffer->resize(width, height, keep, scale);
        }
    } catch (const std::bad_alloc&) {
        fail("out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " window");
    }
    window.dirty.clear();
    window.frame_dirty = true;
}

}  // namespace

void follow_scale(Window& window)
{
    const Scale scale = host::current().scale();
    if (window.framebuffer == nullptr || window.framebuffer->scale == scale) return;
    resize_framebuffer(window, false, scale);
    invalidate(window, nullptr, true);
}

Window* find_window(HWND hwnd)
{
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

// The first visible window in handle order, or the first of all when none is visible. The result
// may therefore be hidden, and callers that draw or present check `visible` themselves.
Window* main_window()
{
    for (const auto& [handle, window] : windows) {
        if (window->visible) return window.get();
    }
    return windows.empty() ? nullptr : windows.begin()->second.get();
}

// An unknown handle gives 0 and no trace line. The trace comes before the call, so messages sent
// from inside the procedure are listed after the one that caused them. `window` is not touched
// after the call, since the procedure may have destroyed it.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = find_window(hwnd);
    if (window == nullptr) return 0;
    trace_message(hwnd, message, wParam, lParam);
    return window->window_class.procedure(hwnd, message, wParam, lParam);
}

// The client rectangle the procedure answered WM_NCCALCSIZE with (in the parent's coordinates),
// kept as its sides' offsets from the frame's layout.
void take_client_answer(Window& window, const RECT& answer)
{
    // The layout is moved by the window's corner to match the answer's coordinates, so window.rect
    // must already be the new one. If the layout's top is 140 and the procedure answers 150, the
    // top offset kept is 10.
    const Rect layout = default_client_area(window).offset(window.rect.left, window.rect.top);
    window.client_adjust = {answer.left - layout.left, answer.top - layout.top, answer.right - layout.right,
                            answer.bottom - layout.bottom};
}

void reposition(Window& window, Rect rect, UINT flags)
{
    WINDOWPOS pos{window.handle, nullptr, rect.left, rect.top, rect.width(), rect.height(), flags};
    send(window.handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // The procedure may change where and how large the window becomes.
    if ((flags & SWP_NOMOVE) == 0) rect = rect.offset(pos.x - rect.left, pos.y - rect.top);
    if ((flags & SWP_NOSIZE) == 0) rect = {rect.left, rect.top, rect.left + std::max(pos.cx, 0), rect.top + std::max(pos.cy, 0)};
    const Rect old_client = client_area(window);
    const Rect old_rect = window.rect;
    window.rect = rect;
    NCCALCSIZE_PARAMS sizes{};
    sizes.rgrc[0] = {rect.left, rect.top, rect.right, rect.bottom};
    sizes.rgrc[1] = {old_rect.left, old_rect.top, old_rect.right, old_rect.bottom};
    sizes.rgrc[2] = {old_rect.left + old_client.left, old_rect.top + old_client.top,
                     old_rect.left + old_client.right, old_rect.top + old_client.bottom};
    sizes.lppos = &pos;
    send(window.handle, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&sizes));
    take_client_answer(window, sizes.rgrc[0]);
    const Rect new_client = client_area(window);
    const bool wider = new_client.width() != old_client.width();
    const bool taller = new_client.height() != old_client.height();
    const UINT class_style = window.window_class.style;
    const bool repaint_all = (wider && (class_style & CS_HREDRAW) != 0) || (taller && (class_style & CS_VREDRAW) != 0) ||
                             new_client.top != old_client.top;
    if (rect.width() != old_rect.width() || rect.height() != old_rect.height()) {
        resize_framebuffer(window, !repaint_all, window.framebuffer->scale);
    }
    window.frame_dirty = true;
    // What was invalid and now lies outside the client area is gone with it.
    window.update = intersect(window.update, {0, 0, new_client.width(), new_client.height()});
    if (window.update.empty()) window.erase_pending = false;
    send(window.handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));

    if (repaint_all) {
        invalidate(window, nullptr, true);
        return;
    }
    // Otherwise only the strips the change uncovered, in client coordinates.
    const int old_width = old_client.width();
    const int old_height = old_client.height();
    const RECT right_strip{old_width, 0, new_client.width(), new_client.height()};
    const RECT bottom_strip{0, old_height, new_client.width(), new_client.height()};
    invalidate(window, &right_strip, true);
    invalidate(window, &bottom_strip, true);
}

// Keeps the top left corner and takes a negative size as 0. An unchanged size returns before any
// message is sent.
void set_window_size(Window& window, int width, int height)
{
    Rect rect{window.rect.left, window.rect.top, window.rect.left + std::max(width, 0),
              window.rect.top + std::max(height, 0)};
    if (rect == window.rect) return;
    reposition(window, rect, SWP_NOMOVE);
}

void set_client_size(Window& window, int width, int height)
{
    // The outer height is worked out from the client width as well as the height.
    set_window_size(window, outer_width_for(width), outer_height_for(window, width, height));
}

void destroy_window(HWND hwnd)
{
    Window* window = find_window(hwnd);
    if (window == nullptr) return;
    // The platform hides the window, then takes the activation away, before it goes: nothing
    // of it is painted again.
    const bool was_shown = window->visible;
    window->visible = false;
    if (window->menu_mode != MenuMode::none) cancel_menu_loop(*window);  // its closing messages first
    if (window->active) deactivate(*window, true);
    if (was_shown && window == main_window()) announce({Change::window_destroyed});
    send(hwnd, WM_DESTROY, 0, 0);
    send(hwnd, WM_NCDESTROY, 0, 0);
    if (window->menu != nullptr) destroy_menu(window->menu);
    if (window->system_menu != nullptr) destroy_menu(window->system_menu);
    host::current().destroy(reinterpret_cast<std::uintptr_t>(hwnd));
    windows.erase(hwnd);
}

// The desktop has already placed the window, so changes the procedure makes to `pos` are not read
// back. The size stays the same, so the framebuffer and client offsets are left alone.
void move_window(Window& window, Point corner)
{
    if (corner.x == window.rect.left && corner.y == window.rect.top) return;
    const Rect r = window.rect.offset(corner.x - window.rect.left, corner.y - window.rect.top);
    WINDOWPOS pos{window.handle, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOSIZE};
    send(window.handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    window.rect = r;
    send(window.handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void show(Window& window, bool activate)
{
    const HWND hwnd = window.handle;
    send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    const Rect r = window.rect;
    WINDOWPOS pos{hwnd, nullptr, r.left, r.top, r.width(), r.height(), SWP_SHOWWINDOW};
    send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    window.visible = true;
    if (activate) {
        window.active = true;
        send(hwnd, WM_ACTIVATEAPP, TRUE, 0);
        send(hwnd, WM_NCACTIVATE, TRUE, 0);
        send(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
        send(hwnd, WM_SETFOCUS, 0, 0);
    }
    send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    window.frame_dirty = true;
    invalidate(window, nullptr, true);
    if (!window.presented && &window == main_window()) host::current().prepare(surface_of(window));
}

// Hidden, the window goes from the screen (the host lets its native window go; showing it again
// makes a new one) and loses the activation.
void hide(Window& window)
{
    const HWND hwnd = window.handle;
    if (window.menu_mode != MenuMode::none) cancel_menu_loop(window);
    send(hwnd, WM_SHOWWINDOW, FALSE, 0);
    const Rect r = window.rect;
    WINDOWPOS pos{hwnd, nullptr, r.left, r.top, r.width(), r.height(), SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE};
    send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    window.visible = false;
    window.presented = false;
    window.dirty.clear();
    if (window.active) deactivate(window, true);
    send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (&window == main_window()) announce({Change::window_destroyed});
    host::current().destroy(reinterpret_cast<std::uintptr_t>(hwnd));
}

void enter_size_move(Window& window)
{
    if (window.size_move) return;
    window.size_move = true;
    send(window.handle, WM_ENTERSIZEMOVE, 0, 0);
}

void begin_size_move(Window& window, host::FrameRequest request)
{
    enter_size_move(window);
    host::current().frame_request(reinterpret_cast<std::uintptr_t>(window.handle), request);
}

void end_size_move(Window& window)
{
    // Harmless when no move is running. The flag is cleared before the send, so a nested call from
    // the procedure cannot send WM_EXITSIZEMOVE twice.
    if (!window.size_move) return;
    window.size_move = false;
    send(window.handle, WM_EXITSIZEMOVE, 0, 0);
}

bool deactivate(Window& window, bool final)
{
    // FALSE to WM_NCACTIVATE(FALSE) keeps the activation (chosen: the layer then tells the
    // window nothing more of it; the keyboard is still wherever the desktop put it). A window
    // that goes loses it all the same.
    if (send(window.handle, WM_NCACTIVATE, FALSE, 0) == FALSE && !final) return false;
    // Cleared before the remaining messages, so their handlers already find the window inactive.
    window.active = false;
    // The high word says whether the window is minimised.
    send(window.handle, WM_ACTIVATE, make_wparam(WA_INACTIVE, window.minimized), 0);
    send(window.handle, WM_ACTIVATEAPP, FALSE, 0);
    send(window.handle, WM_KILLFOCUS, 0, 0);
    return true;
}

// The area is clipped to the framebuffer, which must exist; one wholly outside adds nothing.
void mark_dirty(Window& window, const Rect& area)
{
    const Rect visible = intersect(area, window.framebuffer->bounds());
    if (visible.empty()) return;
    // A rectangle inside one already owed is sent with it; those inside the new one go.
    auto inside = [](const Rect& a, const Rect& b) { return intersect(a, b) == a; };
    for (const Rect& owed : window.dirty) {
        if (inside(visible, owed)) return;
    }
    // With 0,0 to 100,100 owed, a new 10,10 to 20,20 was dropped above, while 0,0 to 200,200
    // replaces it here. Rectangles that only partly overlap are both kept.
    std::erase_if(window.dirty, [&](const Rect& owed) { return inside(owed, visible); });
    window.dirty.push_back(visible);
}

// Frees the windows without sending their procedures any message.
void reset_windows() { windows.clear(); }

}  // namespace win32::user

using win32::user::Window;

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam)
{
    if (lpClassName == nullptr || win32::faults().refuse_window_creation) return nullptr;
    const win32::user::WindowClass* window_class = win32::user::find_class(lpClassName, hInstance);
    if (window_class == nullptr) return nullptr;

    auto owned = std::make_unique<Window>();
    Window& window = *owned;
    window.handle = reinterpret_cast<HWND>(win32::user::next_window_id);
    win32::user::next_window_id += 4;
    window.window_class = *window_class;
    window.title = lpWindowName != nullptr ? lpWindowName : "";
    window.style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
    window.ex_style = dwExStyle;
    window.rect = {X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    window.menu = hMenu;
    win32::user::resize_framebuffer(window, false, win32::host::current().scale());
    HWND hwnd = window.handle;
    win32::user::windows.emplace(hwnd, std::move(owned));

    win32::user::query_min_max(window);
    CREATESTRUCTA create{lpParam,       hInstance,  hMenu,       hWndParent, nHeight, nWidth, Y, X,
                         static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
    if (win32::user::send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
        win32::user::send(hwnd, WM_NCDESTROY, 0, 0);
        win32::user::windows.erase(hwnd);
        return nullptr;
    }
    RECT proposed{window.rect.left, window.rect.top, window.rect.right, window.rect.bottom};
    win32::user::send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed));
    win32::user::take_client_answer(window, proposed);
    if (win32::user::send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        win32::user::destroy_window(hwnd);
        return nullptr;
    }
    if ((dwStyle & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

// Shows or hides the window; a minimised, maximised or restored show asks the desktop for that
// state once the window is shown (the desktop decides). Returns whether it was visible before.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    using win32::host::FrameRequest;
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr) return FALSE;
    const BOOL was_visible = window->visible ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        if (window->visible) win32::user::hide(*window);
        return was_visible;
    }
    if (!window->visible) {
        // SW_MINIMIZE activates the next window, as documented: never this one.
        const bool activate = nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWMINNOACTIVE &&
                              nCmdShow != SW_MINIMIZE && nCmdShow != SW_FORCEMINIMIZE;
        win32::user::show(*window, activate);
    }
    switch (nCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: window->show_request = FrameRequest::minimize; break;
    case SW_SHOWMAXIMIZED: window->show_request = FrameRequest::maximize; break;
    case SW_RESTORE:
        if (window->maximized || window->minimized) window->show_request = FrameRequest::restore;
        break;
    default: break;
    }
    if (window->presented && window->show_request) {
        win32::host::current().frame_request(reinterpret_cast<std::uintptr_t>(hWnd), *window->show_request);
        window->show_request.reset();
    }
    return was_visible;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr || lpRect == nullptr) return FALSE;
    // Only the size is reported; the left and top returned are always 0.
    const win32::Rect client = win32::user::client_area(*window);
    *lpRect = {0, 0, client.width(), client.height()};
    return TRUE;
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    (void)hInstance;
    // Nothing is loaded: the name pointer itself becomes the handle, so a numeric resource name
    // keeps its value and a string must outlive the handle's use.
    return reinterpret_cast<HICON>(const_cast<char*>(lpIconName));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    (void)hInstance;
    // The name pointer serves as the handle, as in LoadIconA.
    return reinterpret_cast<HCURSOR>(const_cast<char*>(lpCursorName));
}

BOOL WINAPI IsZoomed(HWND hWnd)
{
    const Window* window = win32::user::find_window(hWnd);
    // ShowWindow() does not set this flag itself, it only asks the desktop. An unknown handle
    // gives FALSE.
    return window != nullptr && window->maximized ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd)
{
    const Window* window = win32::user::find_window(hWnd);
    return window != nullptr && window->minimized ? TRUE : FALSE;
}

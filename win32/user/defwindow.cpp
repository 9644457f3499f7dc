// DefWindowProcA: the platform's default answer to every message a procedure passes on.
#include <windows.h>

#include <cstdint>

#include "win32/gdi/dc.h"
#include "win32/gdi/raster.h"
#include "win32/host/host.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/input.h"
#include "win32/user/menu.h"
#include "win32/user/popup_menu.h"
#include "win32/user/queue.h"
#include "win32/user/size_move_loop.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"
#include "win32/user/window_menu.h"

namespace win32::user {
namespace {

constexpr LPARAM kAltHeld = LPARAM{1} << 29;

Point point_in_window(const Window& window, LPARAM screen)
{
    const auto x = static_cast<short>(LOWORD(screen));
    const auto y = static_cast<short>(HIWORD(screen));
    return {x - window.rect.left, y - window.rect.top};
}

LRESULT erase_background(const Window& window, WPARAM wParam)
{
    gdi::DeviceContext* dc = gdi::find_dc(reinterpret_cast<HDC>(wParam));
    gdi::Object* brush = gdi::find_object(window.window_class.background);
    if (dc == nullptr || brush == nullptr || brush->kind != gdi::ObjectKind::brush) return 0;
    if (brush->visible) gdi::erase(*dc, brush->color);
    return 1;
}

void report_size_and_position(Window& window, LPARAM lParam)
{
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    const UINT flags = pos != nullptr ? pos->flags : 0;
    const Rect client = client_area(window);
    if ((flags & SWP_NOSIZE) == 0) {
        send(window.handle, WM_SIZE, window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             make_lparam(client.width(), client.height()));
    }
    if ((flags & SWP_NOMOVE) == 0) {
        send(window.handle, WM_MOVE, 0, make_lparam(window.rect.left + client.left, window.rect.top + client.top));
    }
}

// The client rectangle of the frame's layout, in the parent's coordinates: in the first rectangle
// of NCCALCSIZE_PARAMS (wParam TRUE) or in the one RECT (wParam FALSE).
LRESULT calculate_client(const Window& window, WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0) return 0;
    const Rect client = default_client_area(window).offset(window.rect.left, window.rect.top);
    RECT* target = wParam != FALSE ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                   : reinterpret_cast<RECT*>(lParam);
    *target = {client.left, client.top, client.right, client.bottom};
    return 0;
}

void request(const Window& window, host::FrameRequest what)
{
    host::current().frame_request(reinterpret_cast<std::uintptr_t>(window.handle), what);
}

bool is_box(LRESULT code) { return code == HTCLOSE || code == HTMAXBUTTON || code == HTMINBUTTON; }

void repaint_frame(Window& window)
{
    if (window.visible) paint_frame(window);
}

// A caption box shows pressed while the button is held on it, and pops up when the pointer
// leaves it; releasing on it is the click.
void track_pressed_box(Window& window, LRESULT hit)
{
    if (window.pressed_box == 0) return;
    const bool on = hit == window.pressed_box;
    if (on == window.box_shown_pressed) return;
    window.box_shown_pressed = on;
    repaint_frame(window);
}

void release_pressed_box(Window& window)
{
    if (window.pressed_box == 0) return;
    window.pressed_box = 0;
    window.box_shown_pressed = false;
    repaint_frame(window);
}

LRESULT frame_button_down(Window& window, LRESULT hit, LPARAM lParam)
{
    if (hit == HTMENU) {
        send(window.handle, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
    } else if (hit == HTCAPTION) {
        send(window.handle, WM_SYSCOMMAND, SC_MOVE | static_cast<WPARAM>(HTCAPTION), lParam);
    } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        send(window.handle, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
    } else if (is_box(hit)) {
        window.pressed_box = hit;
        window.box_shown_pressed = true;
        repaint_frame(window);
    }
    return 0;
}

LRESULT frame_button_up(Window& window, LRESULT hit, LPARAM lParam)
{
    const LRESULT pressed = window.pressed_box;
    release_pressed_box(window);
    if (pressed == 0 || pressed != hit) return 0;
    WPARAM command = SC_CLOSE;
    if (hit == HTMAXBUTTON) command = window.maximized ? SC_RESTORE : SC_MAXIMIZE;
    if (hit == HTMINBUTTON) command = SC_MINIMIZE;
    // Chosen with the mouse: lParam is where the pointer is, in screen coordinates.
    send(window.handle, WM_SYSCOMMAND, command, lParam);
    return 0;
}

// The window menu's Move or Size: the desktop's own keyboard loop where it has one, else the
// layer's.
void keyboard_size_move(Window& window, bool size)
{
    if (host::current().abilities().keyboard_size_move_by_desktop) {
        begin_size_move(window, size ? host::FrameRequest::size_by_keyboard : host::FrameRequest::move_by_keyboard);
    } else {
        begin_keyboard_size_move(window, size);
    }
}

LRESULT system_command(Window& window, WPARAM command, LPARAM lParam)
{
    switch (command & 0xFFF0) {
    case SC_CLOSE: send(window.handle, WM_CLOSE, 0, 0); break;
    case SC_MOVE: {
        // A press on the caption (HTCAPTION in the low bits) moves once the pointer leaves the
        // drag rectangle, or at once where the host asks so; a program's or the keyboard's
        // SC_MOVE asks the host for a keyboard move.
        const bool caption_press = (command & 0xF) == static_cast<WPARAM>(HTCAPTION);
        if (caption_press && !host::current().moves_from_press()) {
            window.move_pending = true;
            window.move_from = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        } else {
            if (caption_press) begin_size_move(window, host::FrameRequest::move);
            else keyboard_size_move(window, false);
        }
        break;
    }
    case SC_SIZE: {
        // The low bits are the WMSZ_ edge, 1 (left) to 8 (bottom right), in FrameRequest's order;
        // none is the window menu's Size, steered by the keys.
        const WPARAM edge = command & 0xF;
        if (edge == 0) {
            keyboard_size_move(window, true);
        } else if (edge <= 8) {
            begin_size_move(window, static_cast<host::FrameRequest>(static_cast<int>(host::FrameRequest::resize_left) +
                                                                    static_cast<int>(edge) - 1));
        }
        break;
    }
    case SC_MAXIMIZE: request(window, host::FrameRequest::maximize); break;
    case SC_RESTORE: request(window, host::FrameRequest::restore); break;
    case SC_MINIMIZE: request(window, host::FrameRequest::minimize); break;
    case SC_MOUSEMENU: begin_mouse_menu(window, point_in_window(window, lParam)); break;
    case SC_KEYMENU:
        // With the space character: the window menu; with none: the menu bar; with a letter:
        // the bar's item it underlines.
        if (lParam == ' ') {
            const HWND handle = window.handle;
            const int back = track_window_menu(window, window_menu_origin(window), MenuLoop::keyboard);
            Window* still = find_window(handle);
            if (back != 0 && still != nullptr) begin_keyboard_menu(*still, back > 0 ? 0 : menu_item_count(*still) - 1, false);
        } else if (lParam == 0) {
            begin_keyboard_menu(window);
        } else if (lParam > ' ' && lParam < 0x100) {
            begin_menu_by_letter(window, static_cast<char>(lParam));
        }
        break;
    default: break;
    }
    return 0;
}

// Shift+F10 and the Menu key ask for the shortcut menu from the keyboard: -1 for the place.
void keyboard_context_menu(Window& window)
{
    send(window.handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window.handle), -1);
}

LRESULT system_key_down(Window& window, WPARAM key, LPARAM lParam)
{
    if (key == VK_F10 && key_down(VK_SHIFT)) {
        keyboard_context_menu(window);
        return 0;
    }
    if (key == VK_F4 && (lParam & kAltHeld) != 0) {
        // Chosen by a system accelerator: the documented -1 in lParam's high word (the low word
        // is unused; we choose 0).
        send(window.handle, WM_SYSCOMMAND, SC_CLOSE, make_lparam(0, -1));
    }
    return 0;
}

LRESULT key_up(Window& window, WPARAM key)
{
    // The Menu key acts on its release (chosen: as the shortcut menu's keyboard request).
    if (key == VK_APPS) keyboard_context_menu(window);
    return 0;
}

// Alt or F10 released after it was pressed alone, the window keeping the keyboard from press
// to release (input.cpp decides as the key passes): the menu bar.
LRESULT system_key_up(Window& window, WPARAM key, LPARAM lParam)
{
    if (key_released_alone(window.handle, WM_SYSKEYUP, key, lParam)) {
        send(window.handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    }
    return key_up(window, key);
}

// Alt with a character: Space opens the window menu, a letter or digit the bar's item it
// underlines; other characters do nothing.
LRESULT system_char(Window& window, WPARAM character)
{
    if (character == ' ' || (character > ' ' && character < 0x100 && window.menu != nullptr)) {
        send(window.handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(character));
    }
    return 0;
}

// The caption and its boxes belong together: a right click on either gives the window menu.
bool on_caption(LRESULT hit) { return hit == HTCAPTION || hit == HTSYSMENU || is_box(hit); }

}  // namespace
}  // namespace win32::user

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    using namespace win32::user;
    Window* window = find_window(hWnd);
    if (window == nullptr) return 0;
    switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_SETCURSOR: {
        // The sizing arrows on the borders and corners; the arrow (the class cursor) elsewhere.
        const auto hit = static_cast<LRESULT>(static_cast<short>(LOWORD(lParam)));
        win32::host::PointerShape shape = win32::host::PointerShape::arrow;
        if (hit == HTLEFT || hit == HTLEFT + 1) shape = win32::host::PointerShape::size_we;                 // left, right
        else if (hit == HTLEFT + 2 || hit == HTLEFT + 5) shape = win32::host::PointerShape::size_ns;        // top, bottom
        else if (hit == HTLEFT + 3 || hit == HTBOTTOMRIGHT) shape = win32::host::PointerShape::size_nwse;   // top-left, bottom-right
        else if (hit == HTLEFT + 4 || hit == HTLEFT + 6) shape = win32::host::PointerShape::size_nesw;      // top-right, bottom-left
        win32::host::current().set_cursor(shape);
        return TRUE;
    }
    case WM_NCACTIVATE:
        // The caption in the active or the inactive colours, painted at once.
        if ((wParam != FALSE) != window->caption_active) {
            window->caption_active = wParam != FALSE;
            if (window->visible) paint_frame(*window);
        }
        return TRUE;
    case WM_ERASEBKGND: return erase_background(*window, wParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hWnd, &paint);
        EndPaint(hWnd, &paint);
        return 0;
    }
    case WM_NCPAINT: paint_frame(*window); return 0;
    case WM_WINDOWPOSCHANGING: {
        // As documented, the default handling asks for the size limits when the size changes.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos != nullptr && (pos->flags & (SWP_NOSIZE | SWP_SHOWWINDOW)) == 0) query_min_max(*window);
        return 0;
    }
    case WM_NCCALCSIZE: return calculate_client(*window, wParam, lParam);
    case WM_WINDOWPOSCHANGED: report_size_and_position(*window, lParam); return 0;
    case WM_NCHITTEST: return hit_test(*window, point_in_window(*window, lParam));
    case WM_NCMOUSEMOVE:
        set_hot_item(*window, wParam == HTMENU ? menu_item_at(*window, point_in_window(*window, lParam)) : -1);
        track_pressed_box(*window, static_cast<LRESULT>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        set_hot_item(*window, -1);
        track_pressed_box(*window, HTCLIENT);
        return 0;
    case WM_NCLBUTTONDOWN: return frame_button_down(*window, static_cast<LRESULT>(wParam), lParam);
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) send(hWnd, WM_SYSCOMMAND, window->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else frame_button_down(*window, static_cast<LRESULT>(wParam), lParam);
        return 0;
    case WM_NCLBUTTONUP: return frame_button_up(*window, static_cast<LRESULT>(wParam), lParam);
    case WM_LBUTTONUP: release_pressed_box(*window); return 0;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: {
        // Both give the window a WM_CONTEXTMENU at the pointer, in screen coordinates.
        LPARAM screen = lParam;
        if (Msg == WM_RBUTTONUP) {
            const win32::Rect client = client_area(*window);
            screen = make_lparam(window->rect.left + client.left + static_cast<short>(LOWORD(lParam)),
                                 window->rect.top + client.top + static_cast<short>(HIWORD(lParam)));
        }
        send(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), screen);
        return 0;
    }
    case WM_CONTEXTMENU:
        // On the caption or its boxes: the window menu, at the pointer. -1 (from the keyboard)
        // opens nothing.
        if (lParam != -1 && on_caption(hit_test(*window, point_in_window(*window, lParam)))) {
            track_window_menu(*window, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                              MenuLoop::shortcut);
        }
        return 0;
    case WM_MENUCHAR: return MNC_IGNORE;  // a letter no item underlines: nothing (high word 0)
    case WM_SYSCOMMAND: return system_command(*window, wParam, lParam);
    case WM_CANCELMODE:
        cancel_menu_loop(*window);
        release_pressed_box(*window);
        return 0;
    case WM_SYSKEYDOWN: return system_key_down(*window, wParam, lParam);
    case WM_KEYUP: return key_up(*window, wParam);
    case WM_SYSKEYUP: return system_key_up(*window, wParam, lParam);
    case WM_SYSCHAR: return system_char(*window, wParam);
    case WM_CLOSE: destroy_window(hWnd); return 0;
    default: return 0;
    }
}

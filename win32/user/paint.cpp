/*
 * Tracks what each window must repaint as a single rectangle in client coordinates, and runs the
 * paint cycle on it. InvalidateRect grows that rectangle, BeginPaint empties it and opens a DC on
 * the window's framebuffer for it, and EndPaint marks the same area dirty and closes the DC. A
 * successful BeginPaint therefore needs its EndPaint.
 */
#include "win32/user/paint.h"

#include <cstring>

#include "win32/gdi/dc.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/window.h"

namespace win32::user {

void invalidate(Window& window, const RECT* rect, bool erase)
{
    const Rect client = client_area(window);
    const Rect whole{0, 0, client.width(), client.height()};
    const Rect wanted = rect == nullptr ? whole : Rect{rect->left, rect->top, rect->right, rect->bottom};
    // In a 100 by 50 client area, {90, 40, 120, 60} becomes {90, 40, 100, 50}; a rectangle wholly
    // outside changes nothing, not even the erase flag.
    const Rect area = intersect(wanted, whole);
    if (area.empty()) return;
    window.update = bounding_union(window.update, area);
    // An erase request sticks until BeginPaint; a later call without one does not cancel it.
    window.erase_pending = window.erase_pending || erase;
}

bool needs_paint(const Window& window) { return window.visible && !window.update.empty(); }

}  // namespace win32::user

using win32::user::Window;

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr) return FALSE;
    win32::user::invalidate(*window, lpRect, bErase != FALSE);
    return TRUE;
}

// The update region is taken over (and so validated) here: whatever is invalidated while the
// window paints brings another WM_PAINT.
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr || lpPaint == nullptr) return nullptr;
    const win32::Rect client = win32::user::client_area(*window);
    const win32::Rect area = window->update;
    const bool erase = window->erase_pending;
    window->update = {};
    window->erase_pending = false;

    // The framebuffer includes the frame: with the client area at (4, 23), {0, 0, 10, 10} becomes
    // {4, 23, 14, 33}.
    HDC hdc = win32::gdi::open_dc(window->framebuffer, {client.left, client.top},
                                  area.offset(client.left, client.top));
    std::memset(lpPaint, 0, sizeof *lpPaint);
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = {area.left, area.top, area.right, area.bottom};
    lpPaint->fErase = FALSE;
    // Sent once the DC is open, since the handler draws through it; an answer of 0 leaves the
    // erasing to the caller, told by fErase.
    if (erase && win32::user::send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0) {
        lpPaint->fErase = TRUE;
    }
    return hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr || lpPaint == nullptr) return FALSE;
    const win32::Rect client = win32::user::client_area(*window);
    const RECT& painted = lpPaint->rcPaint;
    win32::user::mark_dirty(*window, win32::Rect{painted.left, painted.top, painted.right, painted.bottom}
                                         .offset(client.left, client.top));
    win32::gdi::close_dc(lpPaint->hdc);
    return TRUE;
}

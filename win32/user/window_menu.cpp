#include "win32/user/window_menu.h"

#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/popup_menu.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

HMENU build_window_menu()
{
    const HMENU menu = create_menu();
    AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
    return menu;
}

HMENU system_menu_of(Window& window)
{
    if (window.system_menu == nullptr || find_menu(window.system_menu) == nullptr) window.system_menu = build_window_menu();
    return window.system_menu;
}

}  // namespace

Point window_menu_origin(const Window& window)
{
    // The caption's rectangle takes in the line below it: the menu opens where the bar starts.
    const Rect caption = caption_rect(window);
    return {window.rect.left + caption.left, window.rect.top + caption.bottom};
}

int track_window_menu(Window& window, Point screen, MenuLoop loop)
{
    const HMENU menu = system_menu_of(window);
    // Greyed by the window's state and style, as the platform greys them: Restore unless
    // maximised or minimised; Move, Size and Maximize when maximised; Size without a sizing
    // border; Minimize when minimised. And what the desktop cannot do is greyed too.
    const bool zoomed = window.maximized && !window.minimized;
    const host::Host::Abilities can = host::current().abilities();
    const auto state = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
    EnableMenuItem(menu, SC_RESTORE, state(window.maximized || window.minimized));
    EnableMenuItem(menu, SC_MOVE, state(!zoomed && can.move_by_keyboard));
    EnableMenuItem(menu, SC_SIZE, state(!zoomed && !window.minimized && (window.style & WS_THICKFRAME) != 0 && can.move_by_keyboard));
    EnableMenuItem(menu, SC_MINIMIZE, state(!window.minimized && (window.style & WS_MINIMIZEBOX) != 0 && can.minimize));
    EnableMenuItem(menu, SC_MAXIMIZE, state(!window.maximized && (window.style & WS_MAXIMIZEBOX) != 0 && can.maximize));
    return track_popup(menu, TPM_RIGHTBUTTON, screen, window, true, loop).cross;
}

}  // namespace win32::user

using win32::user::Window;

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr) return nullptr;
    if (bRevert != FALSE) {
        // Back to the default menu; the documented return value is then NULL.
        if (window->system_menu != nullptr) win32::user::destroy_menu(window->system_menu);
        window->system_menu = nullptr;
        return nullptr;
    }
    return win32::user::system_menu_of(*window);
}

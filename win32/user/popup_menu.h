// Popup menus: TrackPopupMenu and the loop it runs, which the window menu runs too.
#ifndef PLOTVANE_WIN32_USER_POPUP_MENU_H
#define PLOTVANE_WIN32_USER_POPUP_MENU_H

#include <windows.h>

#include <string>

#include "win32/geometry.h"
#include "win32/host/host.h"

namespace win32::user {

struct Window;

// The popup open now, as the accessibility bridge and the tools read it.
struct OpenPopup {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    Rect rect;      // in the owner's framebuffer coordinates
    int hot = -1;   // the item drawn highlighted, or -1
    bool window_menu = false;
};
const OpenPopup* open_popup();  // nullptr when none is open
int popup_item_count();
Rect popup_item_rect(int index);  // in the popup's own coordinates
// The item's text as it reads: no '&', the shortcut after a tab left out.
std::string popup_item_label(int index);
bool popup_item_separator(int index);
bool popup_item_enabled(int index);
// Chooses an item as a click on it would (the accessibility bridge's action).
void choose_popup_item(int index);

// While a popup is open: its input as messages (menu_loop.h hands them over), and what the
// host says of it or of the window (closed, moved, the focus gone); false leaves the event to
// the window.
void popup_takes_message(const MSG& msg, char character);
bool popup_takes_event(const host::Event& event);

// How a popup's loop stands to the menu loops: a shortcut menu (TrackPopupMenu, or the window
// menu by a right click) is a loop of its own with WM_ENTERMENULOOP TRUE; the window menu by
// Alt+Space one with FALSE; opened from the menu bar's keyboard loop it is part of that loop.
enum class MenuLoop { shortcut, keyboard, inside_bar };

struct Tracked {
    UINT_PTR chosen = 0;  // the command chosen, or 0
    int cross = 0;        // the window menu left for the bar: -1 Left, +1 Right
};
// Shows the popup at `screen` (placed by TrackPopupMenu's alignment flags) and runs its loop.
Tracked track_popup(HMENU menu, UINT flags, Point screen, Window& owner, bool window_menu, MenuLoop loop);

void reset_popups();

}  // namespace win32::user

// The documented entry point, for programs and tests.
BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

#endif

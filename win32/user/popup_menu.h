// Popup menus: TrackPopupMenu and the loop it runs, and the window menu (GetSystemMenu) on them.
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

// While a popup is open it takes the input; false leaves the event to the window.
bool popup_takes_event(const host::Event& event);

// How a popup's loop stands to the menu loops: a shortcut menu (TrackPopupMenu, or the window
// menu by a right click) is a loop of its own with WM_ENTERMENULOOP TRUE; the window menu by
// Alt+Space one with FALSE; opened from the menu bar's keyboard loop it is part of that loop.
enum class MenuLoop { shortcut, keyboard, inside_bar };

// Opens the window menu at `screen`; returns once it is closed, the command chosen posted as
// WM_SYSCOMMAND. Opened by the keys, Left and Right leave it for the menu bar: -1 or +1 says
// which way, the bar's loop then runs on (0: the loop is over).
int track_window_menu(Window& window, Point screen, MenuLoop loop);
// Where Alt+Space opens the window menu: below the caption's left end (where the menu bar
// starts), in screen coordinates.
Point window_menu_origin(const Window& window);

void reset_popups();

}  // namespace win32::user

// The documented entry points, for programs and tests.
HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
HMENU WINAPI CreatePopupMenu(void);
DWORD WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

#endif

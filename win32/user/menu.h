// Menu bars: items laid out left to right in rows that wrap, hot tracking, and the mouse and keyboard menu loops.
#ifndef PLOTVANE_WIN32_USER_MENU_H
#define PLOTVANE_WIN32_USER_MENU_H

#include <windows.h>

#include <string>
#include <vector>

#include "win32/geometry.h"
#include "win32/host/host.h"

namespace win32::user {

struct Window;

inline constexpr int kMenuItemPadding = 7;

// A menu as AppendMenuA builds it: the bar's items, or a popup's (separators, greyed items).
struct MenuItem {
    UINT_PTR id = 0;
    std::string text;  // as given: '&' marks the underlined letter, a tab starts the shortcut
    UINT flags = 0;    // MF_GRAYED, MF_DISABLED, MF_SEPARATOR
};
struct Menu {
    std::vector<MenuItem> items;
};
Menu* find_menu(HMENU handle);
HMENU create_menu();
// The items whose underlined letter is `letter`, in order; and the first of them after `after`.
std::vector<int> mnemonic_items(const Menu& menu, char letter);
int next_of(const std::vector<int>& matches, int after);

int menu_item_count(const Window& window);
std::string menu_item_text(const Window& window, int index);
UINT_PTR menu_item_id(const Window& window, int index);  // 0 when there is no such item
bool menu_item_greyed(const Window& window, int index);    // drawn grey (MF_GRAYED)
bool menu_item_enabled(const Window& window, int index);   // can be chosen
Rect menu_item_rect(const Window& window, int index);  // window coordinates, as laid out
// The part of the item inside the bar: what is drawn and what takes clicks.
Rect menu_item_visible_rect(const Window& window, int index);
int menu_item_at(const Window& window, Point point);   // -1 when on no item
// Rows the items take on a bar `bar_width` wide; at least one.
int menu_row_count(const Window& window, int bar_width);

// Draws the bar into the framebuffer; paint_menu_bar also queues it for presenting.
void draw_menu_bar(Window& window);
void paint_menu_bar(Window& window);
void set_hot_item(Window& window, int index);

// The menu loops, entered by WM_SYSCOMMAND SC_MOUSEMENU and SC_KEYMENU.
void begin_mouse_menu(Window& window, Point point);
// From the keyboard, `first` highlighted; not `entering` when the loop already runs (back from
// the window menu).
void begin_keyboard_menu(Window& window, int first = 0, bool entering = true);
// Alt with a letter: the item it underlines runs; with none, the owner's WM_MENUCHAR decides.
void begin_menu_by_letter(Window& window, char letter);
// Ends a running menu loop without a command (WM_CANCELMODE).
void cancel_menu_loop(Window& window);
// While a menu loop runs it takes the input it understands; false leaves the event to the window.
bool menu_takes_event(Window& window, const host::Event& event);

void destroy_menu(HMENU menu);
void reset_menus();

}  // namespace win32::user

// The documented entry points for a menu's default item (drawn bold in popups), for programs
// and tests.
BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);

#endif

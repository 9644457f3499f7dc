// Menus as AppendMenuA builds them: the store behind HMENU, and the one reading of an item's
// label ('&' marks the underlined letter, "&&" is a literal '&', a tab starts the shortcut).
#ifndef PLOTVANE_WIN32_USER_MENU_H
#define PLOTVANE_WIN32_USER_MENU_H

#include <windows.h>

#include <string>
#include <vector>

namespace win32::user {

// A menu's items: the bar's, or a popup's (separators, greyed items).
struct MenuItem {
    UINT_PTR id = 0;
    std::string text;  // as given
    UINT flags = 0;    // MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_DEFAULT
};
struct Menu {
    std::vector<MenuItem> items;
};
Menu* find_menu(HMENU handle);
HMENU create_menu();
void destroy_menu(HMENU menu);
void reset_menus();

bool is_separator(const MenuItem& item);
bool is_selectable(const MenuItem& item);  // neither greyed, disabled nor a separator

// An item's label as it is drawn.
struct Label {
    std::string text;      // without the '&' marks
    int underline = -1;    // the index in `text` of the underlined letter, or -1
    std::string shortcut;  // after the tab
};
Label parse_label(const std::string& raw);

// The items whose underlined letter is `letter` (in any case), in order; and the first of them
// after `after`, round to the first.
std::vector<int> mnemonic_items(const Menu& menu, char letter);
int next_of(const std::vector<int>& matches, int after);

}  // namespace win32::user

// The documented entry points for a menu's default item (drawn bold in popups), for programs
// and tests.
BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
HMENU WINAPI CreatePopupMenu(void);
DWORD WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);

#endif

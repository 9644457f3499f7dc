/*
 * Keeps the process's menus in one map keyed by made-up handles, and answers the menu calls of the
 * Windows API from it. The API functions resolve their HMENU through find_menu first and fail when
 * it gives null, so a stale handle is refused rather than followed. Item text is stored raw;
 * parse_label splits it anew whenever a label is needed, and mnemonic_items and next_of build
 * keyboard choice on that. The map has no lock.
 */
#include "win32/user/menu.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>

#include "win32/user/constants.h"

namespace win32::user {
namespace {

std::map<HMENU, std::unique_ptr<Menu>> menus;
// Not rewound by reset_menus, so a handle from before a reset or a destroy finds nothing instead
// of a newer menu.
std::uintptr_t next_menu_id = 0x20010;

}  // namespace

// The pointer stays good until destroy_menu or reset_menus removes the entry; creating other menus
// doesn't move it.
Menu* find_menu(HMENU handle)
{
    auto it = menus.find(handle);
    return it == menus.end() ? nullptr : it->second.get();
}

HMENU create_menu()
{
    auto handle = reinterpret_cast<HMENU>(next_menu_id);
    next_menu_id += 4;
    menus.emplace(handle, std::make_unique<Menu>());
    return handle;
}

// An unknown handle is ignored. A window still holding the handle then counts as having no items,
// since the bar looks its menu up each time.
void destroy_menu(HMENU menu) { menus.erase(menu); }

void reset_menus() { menus.clear(); }

bool is_separator(const MenuItem& item) { return (item.flags & MF_SEPARATOR) != 0; }

bool is_selectable(const MenuItem& item) { return (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) == 0; }

// "&&" is one '&'; the first single '&' underlines the letter after it; a '&' at the end is
// drawn as it is.
Label parse_label(const std::string& raw)
{
    Label label;
    const std::size_t tab = raw.find('\t');
    const std::string body = raw.substr(0, tab);
    if (tab != std::string::npos) label.shortcut = raw.substr(tab + 1);
    for (std::size_t i = 0; i < body.size(); ++i) {
        // For "A&&B &Cut\tCtrl+X" the text becomes "A&B Cut", underline is 4 and the shortcut is
        // "Ctrl+X". Later single marks are dropped without moving the underline.
        if (body[i] == '&' && i + 1 < body.size()) {
            ++i;
            // The size before the append is the index the letter is about to get.
            if (body[i] != '&' && label.underline < 0) label.underline = static_cast<int>(label.text.size());
        }
        label.text += body[i];
    }
    return label;
}

std::vector<int> mnemonic_items(const Menu& menu, char letter)
{
    // toupper is undefined for negative values, which a plain char above 127 may be.
    const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    std::vector<int> matches;
    for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
        const MenuItem& item = menu.items[static_cast<std::size_t>(i)];
        if (is_separator(item)) continue;
        const Label label = parse_label(item.text);
        // Greyed items match too; a caller that wants only choosable ones must check
        // is_selectable.
        if (label.underline >= 0 && upper(label.text[static_cast<std::size_t>(label.underline)]) == upper(letter)) {
            matches.push_back(i);
        }
    }
    return matches;
}

// Needs a non-empty list in ascending order, as mnemonic_items builds it. With {1, 4, 6}, after 4
// comes 6, and after 6 comes 1.
int next_of(const std::vector<int>& matches, int after)
{
    const auto next = std::upper_bound(matches.begin(), matches.end(), after);
    return next == matches.end() ? matches.front() : *next;
}

}  // namespace win32::user

HMENU WINAPI CreateMenu(void) { return win32::user::create_menu(); }

HMENU WINAPI CreatePopupMenu(void) { return win32::user::create_menu(); }

// String items, greyed or not, and separators: this layer has no drop-down menus, check marks
// or owner-drawn items.
BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    win32::user::Menu* menu = win32::user::find_menu(hMenu);
    if (menu == nullptr) return FALSE;
    // Compared whole: a separator combined with other flags falls through to the test below and is
    // refused.
    if (uFlags == MF_SEPARATOR) {
        menu->items.push_back({0, {}, MF_SEPARATOR});
        return TRUE;
    }
    // MF_STRING is zero, so this passes only when no bit beyond the two state bits is set.
    if ((uFlags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) != MF_STRING || lpNewItem == nullptr) return FALSE;
    menu->items.push_back({uIDNewItem, lpNewItem, uFlags});
    return TRUE;
}

// Greys, disables or enables an item found by its command or its position; the item's
// previous state, or -1 when there is no such item.
DWORD WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    win32::user::Menu* menu = win32::user::find_menu(hMenu);
    if (menu == nullptr) return static_cast<DWORD>(-1);
    constexpr UINT kState = MF_GRAYED | MF_DISABLED;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        win32::user::MenuItem& item = menu->items[i];
        // By position a separator counts and can be changed; by command it is skipped, because its
        // id of 0 could equal a real command.
        const bool match = (uEnable & MF_BYPOSITION) != 0 ? i == uIDEnableItem
                                                           : (item.flags & MF_SEPARATOR) == 0 && item.id == uIDEnableItem;
        if (!match) continue;
        const DWORD previous = item.flags & kState;
        // Only the state bits change, so MF_DEFAULT survives. MF_ENABLED is zero and clears both.
        item.flags = (item.flags & ~kState) | (uEnable & kState);
        return previous;
    }
    return static_cast<DWORD>(-1);
}

// One default item at most; -1 takes it away. By command or by position.
BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos)
{
    win32::user::Menu* menu = win32::user::find_menu(hMenu);
    if (menu == nullptr) return FALSE;
    int found = -1;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const win32::user::MenuItem& item = menu->items[i];
        const bool match = fByPos != FALSE ? i == uItem : (item.flags & MF_SEPARATOR) == 0 && item.id == uItem;
        // With duplicate commands the first item wins.
        if (match && found < 0) found = static_cast<int>(i);
    }
    // Checked before anything is written, so a failed call leaves the old default in place.
    if (found < 0 && uItem != static_cast<UINT>(-1)) return FALSE;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        UINT& flags = menu->items[i].flags;
        // When found is -1 no index equals it, and the mark is cleared everywhere.
        flags = static_cast<int>(i) == found ? flags | MF_DEFAULT : flags & ~MF_DEFAULT;
    }
    return TRUE;
}

// The default item's command or position; -1 when there is none, or when it is greyed or
// disabled and GMDI_USEDISABLED is not given.
UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags)
{
    const win32::user::Menu* menu = win32::user::find_menu(hMenu);
    if (menu == nullptr) return static_cast<UINT>(-1);
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const win32::user::MenuItem& item = menu->items[i];
        if ((item.flags & MF_DEFAULT) == 0) continue;
        // There is at most one default, so a greyed one ends the search.
        if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0 && (gmdiFlags & GMDI_USEDISABLED) == 0) break;
        return fByPos != FALSE ? static_cast<UINT>(i) : static_cast<UINT>(item.id);
    }
    return static_cast<UINT>(-1);
}

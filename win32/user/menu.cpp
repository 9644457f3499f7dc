#include "win32/a11y/bridge.h"
#include "win32/user/menu.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/user/classic_look.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/popup_menu.h"
#include "win32/user/queue.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

std::map<HMENU, std::unique_ptr<Menu>> menus;
std::uintptr_t next_menu_id = 0x20010;

Menu* menu_of(const Window& window) { return find_menu(window.menu); }

bool selectable(const MenuItem& item) { return (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) == 0; }

struct Layout {
    Rect item;     // of the item asked for
    int rows = 1;  // of the whole bar
};

// Items run left to right; one that does not fit starts the next row, and one wider than the
// bar stands alone on its row, cut off at the bar's right edge.
Layout lay_out(const Menu& menu, int left, int right, int top, int wanted)
{
    Layout layout;
    int x = left;
    int row = 0;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const int width = gdi::text_width(menu.items[i].text) + 2 * kMenuItemPadding;
        if (x > left && x + width > right) {
            x = left;
            ++row;
        }
        const int row_top = top + row * kMenuRowHeight;
        if (static_cast<int>(i) == wanted) layout.item = {x, row_top, x + width, row_top + kMenuRowHeight};
        x += width;
    }
    layout.rows = row + 1;
    return layout;
}

void enter_loop(Window& window, MenuMode mode, int hot)
{
    window.menu_mode = mode;
    send(window.handle, WM_ENTERMENULOOP, FALSE, 0);
    send(window.handle, WM_INITMENU, reinterpret_cast<WPARAM>(window.menu), 0);
    // An item already lit by hovering is the loop's first selection all the same.
    if (window.hot_item == hot) window.hot_item = -1;
    set_hot_item(window, hot);
}

void leave_loop(Window& window)
{
    window.menu_mode = MenuMode::none;
    window.pressed_item = -1;
    set_hot_item(window, -1);
    // The closing form: no item, flags 0xFFFF, no menu.
    send(window.handle, WM_MENUSELECT, make_wparam(0, 0xFFFF), 0);
    send(window.handle, WM_EXITMENULOOP, FALSE, 0);
    a11y::menu_loop_ended();
}

// The loop ends first; the command then arrives through the queue like any posted message. A
// greyed or disabled item ends the loop without one.
void pick(Window& window, int index)
{
    const Menu* menu = menu_of(window);
    leave_loop(window);
    if (menu == nullptr || index < 0 || index >= static_cast<int>(menu->items.size())) return;
    const MenuItem& item = menu->items[static_cast<std::size_t>(index)];
    if (selectable(item)) post_message(window.handle, WM_COMMAND, static_cast<WPARAM>(LOWORD(item.id)), 0);
}

// The window menu is one of the bar's top-level items, before the first: Left from the first
// item and Right from the last open it, and from it Right and Left come back to the bar.
void cross_to_window_menu(Window& window)
{
    const HWND handle = window.handle;
    set_hot_item(window, -1);
    const int back = track_window_menu(window, window_menu_origin(window), MenuLoop::inside_bar);
    Window* still = find_window(handle);
    if (still == nullptr || still->menu_mode == MenuMode::none) return;
    if (back == 0) leave_loop(*still);
    else set_hot_item(*still, back > 0 ? 0 : menu_item_count(*still) - 1);
}

// What a letter does in the loop: the one item it underlines runs; otherwise the owner is
// asked (WM_MENUCHAR) and its answer followed. Returns whether the loop goes on.
bool menu_letter(Window& window, char letter)
{
    const HWND handle = window.handle;
    const Menu* menu = menu_of(window);
    if (menu == nullptr) return false;
    const std::vector<int> matches = mnemonic_items(*menu, letter);
    if (matches.size() == 1) {
        pick(window, matches.front());
        return false;
    }
    if (!matches.empty()) {
        set_hot_item(window, next_of(matches, window.hot_item));
        return true;
    }
    const LRESULT answer = send(window.handle, WM_MENUCHAR, make_wparam(static_cast<unsigned char>(letter), 0),
                                reinterpret_cast<LPARAM>(window.menu));
    const int index = LOWORD(answer);
    Window* still = find_window(handle);
    if (still == nullptr || still->menu_mode == MenuMode::none) return false;
    switch (HIWORD(answer)) {
    case MNC_EXECUTE: pick(*still, index); return false;
    case MNC_SELECT: set_hot_item(*still, index); return true;
    case MNC_CLOSE: leave_loop(*still); return false;
    default: return true;  // MNC_IGNORE: the loop goes on
    }
}

bool keyboard_menu_event(Window& window, const host::Event& event)
{
    const int count = menu_item_count(window);
    if (event.kind == host::EventKind::key_up) return true;
    if (event.kind != host::EventKind::key_down) return false;
    const bool window_menu = (window.style & WS_SYSMENU) != 0;
    switch (event.key) {
    case VK_LEFT:
        if (window.hot_item <= 0 && window_menu) cross_to_window_menu(window);
        else set_hot_item(window, (window.hot_item + count - 1) % count);
        break;
    case VK_RIGHT:
        if (window.hot_item >= count - 1 && window_menu) cross_to_window_menu(window);
        else set_hot_item(window, (window.hot_item + 1) % count);
        break;
    case VK_RETURN:
        // On a greyed or disabled item the loop stays, as a popup's does.
        if (menu_item_enabled(window, window.hot_item)) pick(window, window.hot_item);
        break;
    case VK_ESCAPE:
    case VK_F10:
    case VK_MENU: leave_loop(window); break;
    default:
        if (event.character > ' ') menu_letter(window, event.character);
        break;
    }
    return true;
}

}  // namespace

std::vector<int> mnemonic_items(const Menu& menu, char letter)
{
    const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    std::vector<int> matches;
    for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
        const MenuItem& item = menu.items[static_cast<std::size_t>(i)];
        if ((item.flags & MF_SEPARATOR) != 0) continue;
        // "&&" is a literal '&'; the first single one marks the letter.
        const std::string& text = item.text;
        for (std::size_t k = 0; k + 1 < text.size(); ++k) {
            if (text[k] != '&') continue;
            if (text[k + 1] == '&') {
                ++k;
                continue;
            }
            if (upper(text[k + 1]) == upper(letter)) matches.push_back(i);
            break;
        }
    }
    return matches;
}

int next_of(const std::vector<int>& matches, int after)
{
    const auto next = std::upper_bound(matches.begin(), matches.end(), after);
    return next == matches.end() ? matches.front() : *next;
}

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

int menu_item_count(const Window& window)
{
    const Menu* menu = menu_of(window);
    return menu == nullptr ? 0 : static_cast<int>(menu->items.size());
}

std::string menu_item_text(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return {};
    return menu->items[static_cast<std::size_t>(index)].text;
}

UINT_PTR menu_item_id(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return 0;
    return menu->items[static_cast<std::size_t>(index)].id;
}

bool menu_item_greyed(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return false;
    return (menu->items[static_cast<std::size_t>(index)].flags & MF_GRAYED) != 0;
}

bool menu_item_enabled(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return false;
    return selectable(menu->items[static_cast<std::size_t>(index)]);
}

Rect menu_item_rect(const Window& window, int index)
{
    const Rect bar = menu_bar_rect(window);
    if (index < 0 || index >= menu_item_count(window)) return {};
    return lay_out(*menu_of(window), bar.left, bar.right, bar.top, index).item;
}

Rect menu_item_visible_rect(const Window& window, int index)
{
    const Rect bar = menu_bar_rect(window);
    return intersect(menu_item_rect(window, index), {bar.left, bar.top, bar.right, bar.bottom - 1});
}

int menu_row_count(const Window& window, int bar_width)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || menu->items.empty()) return 1;
    return lay_out(*menu, 0, bar_width, 0, -1).rows;
}

int menu_item_at(const Window& window, Point point)
{
    if (!menu_bar_rect(window).contains(point)) return -1;
    for (int i = 0; i < menu_item_count(window); ++i) {
        if (menu_item_visible_rect(window, i).contains(point)) return i;
    }
    return -1;
}

void draw_menu_bar(Window& window)
{
    const Rect bar = menu_bar_rect(window);
    if (bar.empty()) return;
    gdi::Framebuffer& fb = *window.framebuffer;
    gdi::fill_rect(fb, bar, fb.bounds(), kFace);
    for (int i = 0; i < menu_item_count(window); ++i) {
        const Rect item = menu_item_visible_rect(window, i);
        if (item.empty()) continue;
        const bool hot = i == window.hot_item;
        if (hot) gdi::fill_rect(fb, item, fb.bounds(), kSelection);
        const std::string text = menu_item_text(window, i);
        if (menu_item_greyed(window, i)) {
            // Embossed as a greyed popup item is; on the highlight only grey.
            if (!hot) gdi::draw_text_in(fb, item.offset(1, 1), kMenuItemPadding, text, kHighlight);
            gdi::draw_text_in(fb, item, kMenuItemPadding, text, kShadow);
        } else {
            gdi::draw_text_in(fb, item, kMenuItemPadding, text, hot ? kSelectedText : kText);
        }
    }
}

void paint_menu_bar(Window& window)
{
    draw_menu_bar(window);
    mark_dirty(window, menu_bar_rect(window));
}

void set_hot_item(Window& window, int index)
{
    if (window.hot_item == index) return;
    const int previous = window.hot_item;
    window.hot_item = index;
    if (window.visible) paint_menu_bar(window);
    if (window.menu_mode != MenuMode::none || index < 0) a11y::menu_highlight_changed(previous, index);
    // The owner hears of each item the loop highlights (the bar's own command items: their id);
    // the pointer leaving every item while the button is down highlights none and says nothing.
    const Menu* menu = menu_of(window);
    if (window.menu_mode == MenuMode::none || menu == nullptr || index < 0 || index >= menu_item_count(window)) return;
    const UINT flags = MF_HILITE | (window.menu_mode == MenuMode::mouse ? MF_MOUSESELECT : 0);
    send(window.handle, WM_MENUSELECT, make_wparam(LOWORD(menu->items[static_cast<std::size_t>(index)].id), flags),
         reinterpret_cast<LPARAM>(window.menu));
}

void begin_mouse_menu(Window& window, Point point)
{
    const int item = menu_item_at(window, point);
    if (item < 0) return;
    enter_loop(window, MenuMode::mouse, item);
    window.pressed_item = item;
}

void begin_keyboard_menu(Window& window, int first, bool entering)
{
    if (menu_item_count(window) == 0) return;
    if (entering) {
        enter_loop(window, MenuMode::keyboard, first);
    } else {
        window.menu_mode = MenuMode::keyboard;
        set_hot_item(window, first);
    }
}

void begin_menu_by_letter(Window& window, char letter)
{
    if (menu_item_count(window) == 0) return;
    const HWND handle = window.handle;
    enter_loop(window, MenuMode::keyboard, -1);
    if (!menu_letter(window, letter)) return;
    // No item answers to the letter: the loop ends at once.
    Window* still = find_window(handle);
    if (still != nullptr && still->menu_mode != MenuMode::none && still->hot_item < 0) leave_loop(*still);
}

void cancel_menu_loop(Window& window)
{
    if (window.menu_mode != MenuMode::none) leave_loop(window);
}

bool menu_takes_event(Window& window, const host::Event& event)
{
    if (window.menu_mode == MenuMode::none) return false;
    switch (event.kind) {
    case host::EventKind::pointer_move: {
        const int item = menu_item_at(window, event.point);
        if (item >= 0 || window.menu_mode == MenuMode::mouse) set_hot_item(window, item);
        return true;
    }
    case host::EventKind::button_down: {
        const int item = menu_item_at(window, event.point);
        if (item < 0) {
            leave_loop(window);
            return false;
        }
        window.menu_mode = MenuMode::mouse;
        window.pressed_item = item;
        set_hot_item(window, item);
        return true;
    }
    case host::EventKind::button_up: {
        // The bar tracks the pointer while the button is down: the item under the release
        // runs, wherever the press was; a release off every item ends the loop.
        if (window.menu_mode != MenuMode::mouse) return true;
        const int item = menu_item_at(window, event.point);
        if (item >= 0) {
            pick(window, item);
        } else {
            leave_loop(window);
        }
        return true;
    }
    case host::EventKind::key_down:
    case host::EventKind::key_up:
        if (window.menu_mode == MenuMode::keyboard) return keyboard_menu_event(window, event);
        if (event.kind == host::EventKind::key_down && event.key == VK_ESCAPE) leave_loop(window);
        return true;
    default: return false;
    }
}

void destroy_menu(HMENU menu) { menus.erase(menu); }

void reset_menus() { menus.clear(); }

}  // namespace win32::user

using win32::user::Window;

HMENU WINAPI CreateMenu(void) { return win32::user::create_menu(); }

// Attaching a menu recalculates the frame: the outer size stays, the client area shrinks.
BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr || (hMenu != nullptr && win32::user::find_menu(hMenu) == nullptr)) return FALSE;
    window->menu = hMenu;
    window->hot_item = -1;
    win32::user::reposition(*window, window->rect, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

// String items, greyed or not, and separators: this layer has no drop-down menus, check marks
// or owner-drawn items.
BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    win32::user::Menu* menu = win32::user::find_menu(hMenu);
    if (menu == nullptr) return FALSE;
    if (uFlags == MF_SEPARATOR) {
        menu->items.push_back({0, {}, MF_SEPARATOR});
        return TRUE;
    }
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
        const bool match = (uEnable & MF_BYPOSITION) != 0 ? i == uIDEnableItem
                                                           : (item.flags & MF_SEPARATOR) == 0 && item.id == uIDEnableItem;
        if (!match) continue;
        const DWORD previous = item.flags & kState;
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
        if (match && found < 0) found = static_cast<int>(i);
    }
    if (found < 0 && uItem != static_cast<UINT>(-1)) return FALSE;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        UINT& flags = menu->items[i].flags;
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
        if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0 && (gmdiFlags & GMDI_USEDISABLED) == 0) break;
        return fByPos != FALSE ? static_cast<UINT>(i) : static_cast<UINT>(item.id);
    }
    return static_cast<UINT>(-1);
}

BOOL WINAPI DrawMenuBar(HWND hWnd)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr) return FALSE;
    window->frame_dirty = true;
    return TRUE;
}

#include "win32/user/menu_loop.h"

#include <cstdint>
#include <vector>

#include "win32/user/announce.h"
#include "win32/user/constants.h"
#include "win32/user/input.h"
#include "win32/user/menu_bar.h"
#include "win32/user/popup_menu.h"
#include "win32/user/queue.h"
#include "win32/user/window.h"
#include "win32/user/window_menu.h"

namespace win32::user {
namespace {

Menu* menu_of(const Window& window) { return find_menu(window.menu); }

// The item the latest letter highlighted, which the same letter passes on from.
int letter_hot = -1;

void enter_loop(Window& window, MenuMode mode, int hot)
{
    letter_hot = -1;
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
    announce({Change::menu_loop_ended});
}

// The loop ends first; the command then arrives through the queue like any posted message. A
// greyed or disabled item ends the loop without one.
void pick(Window& window, int index)
{
    const Menu* menu = menu_of(window);
    leave_loop(window);
    if (menu == nullptr || index < 0 || index >= static_cast<int>(menu->items.size())) return;
    const MenuItem& item = menu->items[static_cast<std::size_t>(index)];
    if (is_selectable(item)) post_message(window.handle, WM_COMMAND, static_cast<WPARAM>(LOWORD(item.id)), 0);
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
        // Items sharing the letter: the first, then each press the next, as the platform's.
        set_hot_item(window, next_of(matches, window.hot_item == letter_hot ? window.hot_item : -1));
        letter_hot = window.hot_item;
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
    default:  // MNC_IGNORE: a beep, and the loop goes on
        host::current().beep();
        return true;
    }
}

// A key in the keyboard's loop: the arrows move along the bar (and past its ends into the
// window menu), Enter runs the item, Esc, F10 and Alt end the loop, a letter its item.
void keyboard_key(Window& window, unsigned vk, char character)
{
    const int count = menu_item_count(window);
    const bool window_menu = (window.style & WS_SYSMENU) != 0;
    switch (vk) {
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
        if (character > ' ') menu_letter(window, character);
        break;
    }
}

Point in_window(const Window& window, LPARAM screen)
{
    return {static_cast<short>(LOWORD(screen)) - window.rect.left, static_cast<short>(HIWORD(screen)) - window.rect.top};
}

// The bar tracks the pointer: hovering highlights, a press on an item makes the loop the
// mouse's, and the item under the release runs, wherever the press was; a release off every
// item ends the loop. (A press off the items ended the loop before it became a message.)
void bar_pointer(Window& window, const MSG& msg)
{
    const int item = menu_item_at(window, in_window(window, msg.lParam));
    switch (msg.message) {
    case WM_MOUSEMOVE:
        if (item >= 0 || window.menu_mode == MenuMode::mouse) set_hot_item(window, item);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (item < 0) {
            leave_loop(window);
            break;
        }
        window.menu_mode = MenuMode::mouse;
        window.pressed_item = item;
        set_hot_item(window, item);
        break;
    default:
        if (window.menu_mode != MenuMode::mouse) break;
        if (item >= 0) pick(window, item);
        else leave_loop(window);
        break;
    }
}

bool is_key_message(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }
bool is_key_press(UINT m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN; }

}  // namespace

HWND menu_loop_window() { return reinterpret_cast<HWND>(std::uintptr_t{0x8010}); }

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

bool menu_loop_takes(const MSG& msg, char character)
{
    const bool key = is_key_message(msg.message);
    const bool pointer = msg.hwnd == menu_loop_window();
    if (!key && !pointer) return false;
    if (open_popup() != nullptr) {
        if (is_key_press(msg.message)) forget_menu_key();
        popup_takes_message(msg, character);
        return true;
    }
    Window* window = main_window();
    // What the pointer left for a loop that has ended goes nowhere.
    if (window == nullptr || window->menu_mode == MenuMode::none) return pointer;
    if (pointer) {
        bar_pointer(*window, msg);
        return true;
    }
    if (!is_key_press(msg.message)) return true;  // releases are the loop's too
    forget_menu_key();
    const auto vk = static_cast<unsigned>(msg.wParam);
    if (window->menu_mode == MenuMode::keyboard) keyboard_key(*window, vk, character);
    else if (vk == VK_ESCAPE) leave_loop(*window);
    return true;
}

}  // namespace win32::user

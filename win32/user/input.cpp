#include "win32/user/input.h"


#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "win32/user/announce.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/paint.h"
#include "win32/user/popup_menu.h"
#include "win32/user/queue.h"
#include "win32/user/size_move_loop.h"
#include "win32/user/window.h"
#include "win32/user/window_state.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"
#include "win32/user/message_box.h"
#include "win32/user/window_menu.h"

namespace win32::user {
namespace {

constexpr LPARAM kExtendedKey = LPARAM{1} << 24;
constexpr LPARAM kAltContext = LPARAM{1} << 29;
constexpr LPARAM kWasDown = LPARAM{1} << 30;
constexpr LPARAM kKeyReleased = kWasDown | (LPARAM{1} << 31);

// Whether two points lie within the 4 x 4 rectangle of a double click and of the drag threshold.
bool near(Point a, Point b) { return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2; }

// A second press on the frame within the double-click time (500 ms) and rectangle is a double
// click, which comes instead of the press.
bool double_click(Window& window, Point screen)
{
    const auto now = std::chrono::steady_clock::now();
    const bool twice = window.frame_press_armed && now - window.frame_press_time <= std::chrono::milliseconds(500) &&
                       near(screen, window.frame_press_at);
    window.frame_press_armed = !twice;
    window.frame_press_time = now;
    window.frame_press_at = screen;
    return twice;
}

// The buttons down as the button events told them, whichever loop took them.
bool left_down = false;
bool right_down = false;
bool middle_down = false;

// A mouse message's wParam: the buttons and the modifiers down as of this event.
WPARAM mouse_keys()
{
    constexpr WPARAM kLeft = 0x1, kRight = 0x2, kShift = 0x4, kControl = 0x8, kMiddle = 0x10;  // MK_LBUTTON and so on
    return (left_down ? kLeft : 0) | (right_down ? kRight : 0) | (key_down(VK_SHIFT) ? kShift : 0) |
           (key_down(VK_CONTROL) ? kControl : 0) | (middle_down ? kMiddle : 0);
}

void route_pointer(Window& window, const host::Event& event)
{
    if (event.kind == host::EventKind::button_down && window.eat_press) {
        window.eat_press = false;
        window.eat_release = true;
        return;
    }
    if (event.kind == host::EventKind::button_up && window.eat_release) {
        window.eat_release = false;
        return;
    }
    const Point screen{window.rect.left + event.point.x, window.rect.top + event.point.y};
    set_pointer(screen);
    const LPARAM screen_lparam = make_lparam(screen.x, screen.y);
    // A caption press becomes a move once the pointer has left the drag rectangle.
    if (window.move_pending) {
        if (event.kind == host::EventKind::button_up) {
            window.move_pending = false;
        } else if (event.kind == host::EventKind::pointer_move && !near(screen, window.move_from)) {
            window.move_pending = false;
            begin_size_move(window, host::FrameRequest::move);
            return;
        }
    }
    const LRESULT hit = send(window.handle, WM_NCHITTEST, 0, screen_lparam);
    const Rect client = client_area(window);
    const LPARAM client_lparam = make_lparam(event.point.x - client.left, event.point.y - client.top);
    const bool in_client = hit == HTCLIENT;
    const auto hit_code = static_cast<WPARAM>(hit);
    const bool right = event.button == host::Button::right;
    // The middle button has its own messages and nothing of the frame's.
    if (event.button == host::Button::middle && event.kind != host::EventKind::pointer_move) {
        const bool down = event.kind == host::EventKind::button_down;
        if (down) {
            send(window.handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(window.handle),
                 make_lparam(static_cast<int>(hit), static_cast<int>(WM_MBUTTONDOWN)));
        }
        if (in_client) post_message(window.handle, down ? WM_MBUTTONDOWN : WM_MBUTTONUP, mouse_keys(), client_lparam);
        else post_message(window.handle, down ? WM_NCMBUTTONDOWN : WM_NCMBUTTONUP, hit_code, screen_lparam);
        return;
    }
    // The procedure, or the default handling, sets the pointer's shape for where it is.
    if (event.kind != host::EventKind::button_up) {
        const UINT mouse_message = event.kind == host::EventKind::pointer_move ? WM_MOUSEMOVE
                                   : right                                    ? WM_RBUTTONDOWN
                                                                              : WM_LBUTTONDOWN;
        send(window.handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(window.handle),
             make_lparam(static_cast<int>(hit), static_cast<int>(mouse_message)));
    }
    // The client's messages carry the buttons and modifiers down (MK_), the frame's the hit code.
    switch (event.kind) {
    case host::EventKind::pointer_move:
        if (in_client) post_message(window.handle, WM_MOUSEMOVE, mouse_keys(), client_lparam);
        else post_message(window.handle, WM_NCMOUSEMOVE, hit_code, screen_lparam);
        break;
    case host::EventKind::button_down:
        if (right) {
            // No double clicks of the right button here.
            if (in_client) post_message(window.handle, WM_RBUTTONDOWN, mouse_keys(), client_lparam);
            else post_message(window.handle, WM_NCRBUTTONDOWN, hit_code, screen_lparam);
        } else if (in_client) {
            post_message(window.handle, WM_LBUTTONDOWN, mouse_keys(), client_lparam);
        } else {
            post_message(window.handle, double_click(window, screen) ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN, hit_code, screen_lparam);
        }
        break;
    default:
        if (in_client) post_message(window.handle, right ? WM_RBUTTONUP : WM_LBUTTONUP, mouse_keys(), client_lparam);
        else post_message(window.handle, right ? WM_NCRBUTTONUP : WM_NCLBUTTONUP, hit_code, screen_lparam);
        break;
    }
}

// The keys down as the key messages told them; a key's repeat and Alt's "alone" read it. Each
// press toggles a key, as GetKeyState's low bit tells (the locks' lights for the lock keys).
std::array<bool, 256> keys_down{};
std::array<bool, 256> keys_toggled{};

// Alt or F10 pressed with no other key held then or pressed since, and the keyboard changes
// that had arrived by its press (input_hold.h): released with the same count (the window kept
// the keyboard from press to release) it opens the menu bar. Alt with Shift (a layout switch)
// or Ctrl opens nothing.
struct MenuKey {
    unsigned vk = 0;
    std::uint32_t keyboard_changes = 0;
};
MenuKey menu_key;

// Every key passes here, whichever loop takes its message: the key state follows each one.
void route_key(HWND target, const host::Event& event)
{
    const bool down = event.kind == host::EventKind::key_down;
    const unsigned vk = event.key & 0xFF;
    const bool was_down = keys_down[vk];
    bool alone = false;
    if (down && !was_down) {
        // AltGr comes as Ctrl with Alt: it is no menu key.
        const bool menu_candidate = (vk == VK_MENU || vk == VK_F10) && !other_key_down(vk) && !event.ctrl;
        menu_key = menu_candidate ? MenuKey{vk, event.keyboard_changes} : MenuKey{};
    } else if (!down && menu_key.vk == vk && vk != 0) {
        alone = menu_key.keyboard_changes == event.keyboard_changes;
        menu_key = {};
    }
    keys_down[vk] = down;
    // The locks' lights as the desktop has them before this key; the press then toggles.
    if (event.locks_known) {
        keys_toggled[VK_CAPITAL] = event.caps_lock;
        keys_toggled[VK_NUMLOCK] = event.num_lock;
    }
    if (down && !was_down) keys_toggled[vk] = !keys_toggled[vk];
    // The system takes Print Screen's press for its own (the screen's copy): programs see only
    // its release, as on the platform.
    if (down && vk == VK_SNAPSHOT) return;
    // With Ctrl held, Alt's keys are plain ones (Ctrl+Alt stands for AltGr); F10 is always a
    // system key.
    const bool system = (event.alt && !event.ctrl) || event.key == VK_F10;
    // Repeat count 1, the scan code, the extended bit, Alt's context (system keys only), the
    // previous state and the transition.
    LPARAM flags = 1 | (static_cast<LPARAM>(event.scan & 0xFF) << 16);
    if ((event.scan & 0xE000) != 0) flags |= kExtendedKey;
    if (system && event.alt) flags |= kAltContext;
    if (was_down) flags |= kWasDown;
    if (!down) flags |= kKeyReleased;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    const Typed typed = down ? Typed{event.character, event.dead, event.dead_before} : Typed{};
    post_key_message(target, message, event.key, flags, typed, alone);
}

// While a message box runs its keys and the clicks on it are its own (message_box.h); the
// owner takes no input meanwhile, and the rest (exposures, sizes) goes on to it.
bool route_to_message_box(const host::Event& event)
{
    if (open_message_box() == nullptr) return false;
    switch (event.kind) {
    case host::EventKind::key_down:
    case host::EventKind::key_up: route_key(message_box_window(), event); return true;
    case host::EventKind::button_down:
    case host::EventKind::button_up:
        if (event.on_box && event.button == host::Button::left) {
            post_message(message_box_window(), event.kind == host::EventKind::button_down ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0,
                         make_lparam(event.point.x, event.point.y));
        }
        return true;
    case host::EventKind::box_closed: post_message(message_box_window(), WM_CLOSE, 0, 0); return true;
    case host::EventKind::focus_in:
        if (!event.on_box) return false;
        post_message(message_box_window(), WM_ACTIVATE, WA_ACTIVE, 0);
        return true;
    case host::EventKind::pointer_move:
    case host::EventKind::pointer_left:
    case host::EventKind::close: return true;
    default: return false;
    }
}

// While a menu loop runs it has the pointer, as the platform's menu window captures it: the
// pointer's messages go to that window with the point in screen coordinates, and the loop
// takes them from the queue. A press off the bar's items ends the bar's loop and goes on to
// the window.
bool route_to_menu_loop(Window& window, const host::Event& event)
{
    const OpenPopup* popup = open_popup();
    if (popup == nullptr && window.menu_mode == MenuMode::none) return false;
    Point in_window = event.point;
    if (popup != nullptr && event.on_popup) in_window = {popup->rect.left + event.point.x, popup->rect.top + event.point.y};
    if (popup == nullptr && event.kind == host::EventKind::button_down && menu_item_at(window, in_window) < 0) {
        cancel_menu_loop(window);
        return false;
    }
    const Point screen{window.rect.left + in_window.x, window.rect.top + in_window.y};
    set_pointer(screen);
    const bool right = event.button == host::Button::right;
    UINT message = WM_MOUSEMOVE;
    if (event.kind == host::EventKind::button_down) message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    if (event.kind == host::EventKind::button_up) message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    post_message(menu_loop_window(), message, 0, make_lparam(screen.x, screen.y));
    return true;
}

// Exposed client pixels are painted again by the window; exposed frame pixels are still in the
// framebuffer and only need presenting.
void route_expose(Window& window, const Rect& area)
{
    mark_dirty(window, area);
    const Rect client = client_area(window);
    const Rect exposed = intersect(area, client).offset(-client.left, -client.top);
    if (exposed.empty()) return;
    const RECT rect{exposed.left, exposed.top, exposed.right, exposed.bottom};
    invalidate(window, &rect, true);
}

}  // namespace

bool other_key_down(unsigned vk)
{
    for (unsigned k = 0; k < keys_down.size(); ++k) {
        if (keys_down[k] && k != (vk & 0xFF)) return true;
    }
    return false;
}

bool key_down(unsigned vk) { return keys_down[vk & 0xFF]; }

bool key_toggled(unsigned vk) { return keys_toggled[vk & 0xFF]; }

void release_keys()
{
    keys_down.fill(false);
    menu_key = {};
}

void reset_keys()
{
    release_keys();
    keys_toggled.fill(false);
    left_down = right_down = middle_down = false;
}

void forget_menu_key() { menu_key = {}; }

void route_event(const host::Event& event)
{
    if (event.kind == host::EventKind::ended) {
        std::fflush(stdout);
        std::exit(1);
    }
    if (event.kind == host::EventKind::button_down || event.kind == host::EventKind::button_up) {
        bool& down = event.button == host::Button::right ? right_down : event.button == host::Button::middle ? middle_down : left_down;
        down = event.kind == host::EventKind::button_down;
    }
    if (event.kind == host::EventKind::focus_out) left_down = right_down = middle_down = false;  // released elsewhere, never told
    // The menus and the message box answer the left and right buttons only.
    const bool middle = (event.kind == host::EventKind::button_down || event.kind == host::EventKind::button_up) &&
                        event.button == host::Button::middle;
    if (middle && (open_message_box() != nullptr || open_popup() != nullptr ||
                   (main_window() != nullptr && main_window()->menu_mode != MenuMode::none))) {
        return;
    }
    if (route_to_message_box(event)) return;
    Window* window = main_window();
    if (window == nullptr || event.kind == host::EventKind::none) return;
    const bool input = event.kind == host::EventKind::pointer_move || event.kind == host::EventKind::button_down ||
                       event.kind == host::EventKind::button_up || event.kind == host::EventKind::key_down ||
                       event.kind == host::EventKind::key_up || event.kind == host::EventKind::close;
    if (window->disabled && input) return;
    // A button, a key or the focus for the window again: the desktop's move or size is over.
    // Pointer motion is not enough: some may still come from before the desktop took over.
    // The layer's own keyboard loop ends by its keys, a click or the keyboard leaving; a click
    // that ends it goes no further.
    if (keyboard_size_move_running()) {
        if (event.kind == host::EventKind::button_down || event.kind == host::EventKind::focus_out ||
            event.kind == host::EventKind::close) {
            end_keyboard_size_move(true);
            if ((window = main_window()) == nullptr || event.kind == host::EventKind::button_down) return;
        }
    } else if ((input && event.kind != host::EventKind::pointer_move) || event.kind == host::EventKind::focus_in ||
               event.kind == host::EventKind::focus_out) {
        end_size_move(*window);
        if ((window = main_window()) == nullptr) return;
    }
    if (popup_takes_event(event)) return;
    switch (event.kind) {
    case host::EventKind::pointer_move:
    case host::EventKind::button_down:
    case host::EventKind::button_up:
        if (!route_to_menu_loop(*window, event)) route_pointer(*window, event);
        break;
    case host::EventKind::pointer_left:
        // Off the window a mouse-driven bar highlights nothing; the keyboard's keeps its item.
        if (window->menu_mode != MenuMode::keyboard) set_hot_item(*window, -1);
        break;
    case host::EventKind::key_down:
    case host::EventKind::key_up: route_key(window->handle, event); break;
    case host::EventKind::resize: route_resize(*window, event); break;
    case host::EventKind::focus_in:
    case host::EventKind::focus_out: route_focus(*window, event); break;
    case host::EventKind::destroyed: destroy_window(window->handle); break;
    case host::EventKind::minimized:
    case host::EventKind::restored: route_minimized(*window, event.kind == host::EventKind::minimized); break;
    case host::EventKind::close:
        // The desktop's close ends the bar's loop first (a popup's ends in popup_takes_event).
        cancel_menu_loop(*window);
        post_message(window->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case host::EventKind::expose: route_expose(*window, event.area); break;
    case host::EventKind::rescaled: follow_scale(*window); break;
    case host::EventKind::moved: move_window(*window, event.point); break;
    default: break;
    }
}

}  // namespace win32::user

// The key as the key messages so far told it (every one passes route_key, whichever loop took
// it): the high bit while it is down, the low bit when it is toggled. This layer has one queue
// and routes input only once the messages before it are taken, so the asynchronous state is
// the same. Chosen: the locks start untoggled (the host does not report their lights yet).
SHORT WINAPI GetKeyState(int nVirtKey)
{
    const auto vk = static_cast<unsigned>(nVirtKey);
    return static_cast<SHORT>((win32::user::key_down(vk) ? 0x8000 : 0) | (win32::user::key_toggled(vk) ? 1 : 0));
}

SHORT WINAPI GetAsyncKeyState(int vKey)
{
    return static_cast<SHORT>(win32::user::key_down(static_cast<unsigned>(vKey)) ? 0x8000 : 0);
}

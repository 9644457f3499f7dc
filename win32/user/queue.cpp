#include "win32/user/queue.h"

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "win32/host/host.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/icons.h"
#include "win32/user/input.h"
#include "win32/user/input_hold.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"
#include "win32/user/message_box.h"
#include "win32/user/paint.h"
#include "win32/user/size_move_loop.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

// A posted message, with the character a key message types once translated.
struct Posted {
    MSG msg;
    Typed typed;
    bool released_alone = false;  // Alt or F10 up after it was pressed alone (input.cpp)
};

// Made on first use: nothing is allocated before main(), where running out of memory could
// only abort.
std::deque<Posted>& posted()
{
    static std::deque<Posted> queue;
    return queue;
}

// The key press taken last, and what it types: TranslateMessage reads the keyboard as of the
// message retrieved last, as the platform does. And the key release taken last, for the
// default handling's menu key.
Posted last_key;
Posted last_release;

// An event taken from the host while a frame was overdue, routed once the frame is out.
std::optional<host::Event> held_event;

bool quit_pending = false;
int quit_code = 0;
Point pointer;

DWORD tick_count()
{
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

MSG make_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return MSG{hwnd, message, wParam, lParam, tick_count(), POINT{pointer.x, pointer.y}};
}

bool passes(const MSG& msg, HWND filter, UINT first, UINT last)
{
    if (filter != nullptr && msg.hwnd != filter) return false;
    return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

bool is_key_press(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool is_key_release(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

bool same_message(const MSG& a, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return a.hwnd == hwnd && a.message == message && a.wParam == wParam && a.lParam == lParam;
}

// The first posted message that passes the filter; a running menu loop takes its input on
// the way (menu_loop.h).
bool take_posted(MSG& out, HWND filter, UINT first, UINT last)
{
    auto& queue = posted();
    for (auto it = queue.begin(); it != queue.end();) {
        if (!passes(it->msg, filter, first, last)) {
            ++it;
            continue;
        }
        const Posted taken = *it;
        it = queue.erase(it);
        // A dead key chooses no item: it waits for the next key.
        const char character = taken.typed.dead ? '\0' : taken.typed.character;
        if (message_box_takes(taken.msg, character) || menu_loop_takes(taken.msg, character) || size_move_loop_takes(taken.msg)) {
            it = queue.begin();  // the loop may have posted or taken messages
            continue;
        }
        out = taken.msg;
        if (is_key_press(out.message)) last_key = taken;
        if (is_key_release(out.message)) last_release = taken;
        return true;
    }
    return false;
}

// Sends WM_NCPAINT to a window whose frame needs drawing; true when one was sent.
bool paint_one_frame()
{
    Window* window = main_window();
    if (window == nullptr || !window->visible) return false;
    if (!window->frame_dirty) {
        if (window->bar_dirty) paint_menu_bar(*window);
        window->bar_dirty = false;
        return false;
    }
    window->frame_dirty = false;
    window->bar_dirty = false;
    send(window->handle, WM_NCPAINT, 1, 0);
    return true;
}

// A display shows about 60 frames a second; while input keeps coming, the picture owed is still
// presented once a frame.
constexpr std::chrono::milliseconds kFrameInterval{16};
std::chrono::steady_clock::time_point last_present;

bool picture_owed(const Window& window)
{
    return window.visible && (window.frame_dirty || window.bar_dirty || needs_paint(window) || !window.dirty.empty());
}

bool frame_overdue(const Window* window)
{
    return window != nullptr && host::current().shows_frames() && picture_owed(*window) &&
           std::chrono::steady_clock::now() - last_present >= kFrameInterval;
}

// The next host event by way of the hold (input_hold.h); none when nothing may go on now. A
// wait ends when the hold has something due.
host::Event fetch_event(bool wait)
{
    if (auto ready = hold_take()) return *ready;
    const int timeout_ms = wait ? hold_timeout_ms() : 0;
    if (host::Event event = host::current().next_event(timeout_ms); event.kind != host::EventKind::none) hold_put(event);
    if (auto ready = hold_take()) return *ready;
    return {};
}

}  // namespace

host::Surface surface_of(const Window& window)
{
    host::Surface surface;
    surface.id = reinterpret_cast<std::uintptr_t>(window.handle);
    surface.framebuffer = window.framebuffer;
    surface.at = {window.rect.left, window.rect.top};
    const Rect client = client_area(window);
    surface.client = client;
    surface.below_caption = below_caption_rect(window);
    const Rect bounds = window.framebuffer->bounds();
    surface.visible = window.maximized ? Rect{bounds.left + kFrameWidth, bounds.top + kFrameWidth,
                                              bounds.right - kFrameWidth, bounds.bottom - kFrameWidth}
                                       : bounds;
    surface.min_size = {window.limits.ptMinTrackSize.x, window.limits.ptMinTrackSize.y};
    surface.max_size = {window.limits.ptMaxTrackSize.x, window.limits.ptMaxTrackSize.y};
    surface.title = window.title;
    surface.class_name = window.window_class.name;
    surface.icons = class_icon(window.window_class.icon);
    return surface;
}

void present_pending()
{
    Window* window = main_window();
    if (window == nullptr || !window->visible || window->dirty.empty()) return;
    last_present = std::chrono::steady_clock::now();
    const host::Surface surface = surface_of(*window);
    std::vector<Rect> dirty;
    dirty.swap(window->dirty);
    host::current().present(surface, dirty);
    window->presented = true;
    if (window->show_request) {
        const host::FrameRequest request = *window->show_request;
        window->show_request.reset();
        host::current().frame_request(surface.id, request);
    }
}

void post_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    posted().push_back({make_message(hwnd, message, wParam, lParam), {}, false});
}

void post_key_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Typed typed, bool released_alone)
{
    posted().push_back({make_message(hwnd, message, wParam, lParam), typed, released_alone});
}

bool key_released_alone(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return last_release.released_alone && same_message(last_release.msg, hwnd, message, wParam, lParam);
}

bool translate_key(const MSG& msg)
{
    const MSG& key = last_key.msg;
    const Typed typed = last_key.typed;
    if (!is_key_press(msg.message) || typed.character == 0 || !same_message(key, msg.hwnd, msg.message, msg.wParam, msg.lParam)) {
        return false;
    }
    // The characters come next, before the input after the key, as the platform's do.
    const bool system = msg.message == WM_SYSKEYDOWN;
    const UINT message = typed.dead ? (system ? WM_SYSDEADCHAR : WM_DEADCHAR) : (system ? WM_SYSCHAR : WM_CHAR);
    posted().push_front({make_message(msg.hwnd, message, static_cast<unsigned char>(typed.character), msg.lParam), {}, false});
    if (typed.dead_before != 0) {
        posted().push_front({make_message(msg.hwnd, system ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(typed.dead_before), msg.lParam), {}, false});
    }
    last_key = {};
    return true;
}

void set_pointer(Point screen) { pointer = screen; }

Point pointer_position() { return pointer; }

void reset_queue()
{
    posted().clear();
    last_key = {};
    last_release = {};
    held_event.reset();
    reset_hold();
    quit_pending = false;
    quit_code = 0;
}

// Priority: posted messages, then input, then the quit message, then frames and WM_PAINT; but
// a picture owed for a display frame goes before more input. False when nothing is due.
bool next_due_message(MSG& msg, HWND filter, UINT first, UINT last, bool (*ended)())
{
    for (;;) {
        if (take_posted(msg, filter, first, last)) return true;
        if (ended != nullptr && ended()) return false;
        // An overdue picture is painted first; with nothing left to paint, the caller presents
        // it before it takes the input waiting. An exposure joins the picture owed, so that a
        // size change's uncovered strip is painted with it, once; a move changes no picture.
        const bool overdue = frame_overdue(main_window());
        if (held_event && !overdue) {
            const host::Event event = *held_event;
            held_event.reset();
            route_event(event);
            continue;
        }
        if (!held_event) {
            if (const host::Event event = fetch_event(false); event.kind != host::EventKind::none) {
                if (overdue && event.kind != host::EventKind::expose && event.kind != host::EventKind::moved) {
                    held_event = event;
                } else {
                    route_event(event);
                    continue;
                }
            }
        }
        if (quit_pending) {
            quit_pending = false;
            msg = make_message(nullptr, WM_QUIT, static_cast<WPARAM>(quit_code), 0);
            return true;
        }
        if (paint_one_frame()) continue;
        if (Window* window = main_window();
            window != nullptr && needs_paint(*window) && (filter == nullptr || filter == window->handle)) {
            msg = make_message(window->handle, WM_PAINT, 0, 0);
            return true;
        }
        return false;
    }
}

// Only when nothing is due are the new pixels presented and the host waited on.
void wait_for_input()
{
    present_pending();
    if (held_event) {
        const host::Event event = *held_event;
        held_event.reset();
        route_event(event);
        return;
    }
    route_event(fetch_event(true));
}

}  // namespace win32::user

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (lpMsg == nullptr) return -1;
    while (!win32::user::next_due_message(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax)) {
        win32::user::wait_for_input();
    }
    return lpMsg->message != WM_QUIT;
}

// A key press that types a character posts WM_CHAR, or WM_SYSCHAR with Alt; a dead key
// WM_DEADCHAR or WM_SYSDEADCHAR. Nonzero for every
// key message, translated or not, as documented.
BOOL WINAPI TranslateMessage(const MSG* lpMsg)
{
    if (lpMsg == nullptr) return FALSE;
    const UINT m = lpMsg->message;
    win32::user::translate_key(*lpMsg);
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
    return win32::user::send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode)
{
    win32::user::quit_pending = true;
    win32::user::quit_code = nExitCode;
}

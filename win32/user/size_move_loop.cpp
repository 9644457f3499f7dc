/*
 * Keeps a keyboard move or size as state in one shared record, with no nested message loop.
 * Beginning fills the record. While it is set, take_posted offers it the messages that the message
 * box and menu loop leave, and drops those it takes. Ending clears the record and pairs
 * end_size_move with the earlier enter_size_move.
 */
#include "win32/user/size_move_loop.h"

#include <algorithm>

#include "win32/user/constants.h"
#include "win32/user/input.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

// The platform's step for an arrow; with Ctrl, one pixel.
constexpr int kStep = 8;

struct Running {
    HWND window = nullptr;
    bool size = false;
    Rect before;
};
Running running;

// Looked up by handle on each use, so a window that find_window no longer knows counts as no loop
// running.
Window* loop_window() { return running.window != nullptr ? find_window(running.window) : nullptr; }

void steer(Window& window, unsigned vk)
{
    // Move changes nothing: no protocol lets a client place its own window where the desktop has
    // no keyboard move. Size moves the right and bottom edges, as the client may choose its size.
    if (!running.size) return;
    const int step = key_down(VK_CONTROL) ? 1 : kStep;
    int width = window.rect.width();
    int height = window.rect.height();
    if (vk == VK_LEFT) width -= step;
    if (vk == VK_RIGHT) width += step;
    if (vk == VK_UP) height -= step;
    if (vk == VK_DOWN) height += step;
    const MINMAXINFO& limits = window.limits;
    // With a minimum width of 120, Left at 124 gives 116, which is raised back to 120.
    width = std::clamp(width, static_cast<int>(limits.ptMinTrackSize.x), std::max(static_cast<int>(limits.ptMaxTrackSize.x), 1));
    height = std::clamp(height, static_cast<int>(limits.ptMinTrackSize.y), std::max(static_cast<int>(limits.ptMaxTrackSize.y), 1));
    set_window_size(window, width, height);
}

}  // namespace

void begin_keyboard_size_move(Window& window, bool size)
{
    // A loop still running is closed first, its size kept, before its record is overwritten.
    end_keyboard_size_move(true);
    running = {window.handle, size, window.rect};
    enter_size_move(window);
}

void end_keyboard_size_move(bool keep)
{
    Window* window = loop_window();
    const Running ended = running;
    // Cleared before the calls below, so whatever they run sees no loop.
    running = {};
    if (window == nullptr) return;
    if (!keep && ended.size) set_window_size(*window, ended.before.width(), ended.before.height());
    end_size_move(*window);
}

bool keyboard_size_move_running() { return loop_window() != nullptr; }

bool size_move_loop_takes(const MSG& msg)
{
    Window* window = loop_window();
    if (window == nullptr) return false;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // The four arrow codes are consecutive, from VK_LEFT to VK_DOWN.
        if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) end_keyboard_size_move(msg.wParam == VK_RETURN);
        else if (msg.wParam >= VK_LEFT && msg.wParam <= VK_DOWN) steer(*window, static_cast<unsigned>(msg.wParam));
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR: return true;
    default: return false;
    }
}

void reset_size_move_loop() { running = {}; }

}  // namespace win32::user

#include "win32/control.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "win32/gdi/objects.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/popup_menu.h"
#include "win32/user/constants.h"
#include "win32/user/input.h"
#include "win32/user/queue.h"
#include "win32/user/size_move_loop.h"
#include "win32/user/window.h"
#include "win32/user/window_class.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"
#include "win32/user/window_menu.h"

namespace win32 {
namespace {

std::FILE* trace_output = nullptr;

Point center(const Rect& r) { return {r.left + r.width() / 2, r.top + r.height() / 2}; }

}  // namespace

namespace {
// Kept without the heap: the name is needed to report that the heap ran out.
char program_name_text[64] = "plotvane";

void* memory_reserve = nullptr;

// The first allocation that fails gives the reserve back and fails as usual: the exception
// that reports it can then be made even where nothing else could be.
void on_out_of_memory()
{
    std::free(memory_reserve);
    memory_reserve = nullptr;
    // With no handler left, the next operator new that fails throws by itself instead of coming
    // back here, where the reserve is already gone.
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}
}  // namespace

void set_program_name(std::string_view name)
{
    const std::size_t n = std::min(name.size(), sizeof program_name_text - 1);
    std::memcpy(program_name_text, name.data(), n);
    program_name_text[n] = '\0';
}
const char* program_name() { return program_name_text; }

bool keep_memory_reserve()
{
    // malloc reports failure as null where new would throw. A second call keeps the block it has;
    // a call after the reserve was spent takes a new one and arms the handler again.
    if (memory_reserve == nullptr) memory_reserve = std::malloc(64 * 1024);
    if (memory_reserve == nullptr) return false;
    std::set_new_handler(on_out_of_memory);
    return true;
}

namespace {

// The length of the well-formed UTF-8 character at `at` that is no control character (C1 and
// the like stay escaped), or 0.
std::size_t utf8_character(std::string_view s, std::size_t at)
{
    const auto c = static_cast<unsigned char>(s[at]);
    const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c < 0xF0 ? 3 : 0) : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > s.size()) return 0;
    std::uint32_t cp = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto d = static_cast<unsigned char>(s[at + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view value, std::size_t limit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i >= limit) {
            out += "...";
            break;
        }
        // Valid UTF-8 is shown as it is: a name in another script reads as its owner wrote it.
        if (const std::size_t length = utf8_character(value, i); length > 0) {
            out += value.substr(i, length);
            i += length - 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

bool closed_at_start[3] = {};

bool standard_stream_was_closed(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

void guard_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        // open takes the lowest free number and the descriptors below fd are normally held by now,
        // so held usually equals fd and nothing has to be moved.
        const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
}

int first_lost_output = 0;

void note_lost_output(int error)
{
    if (first_lost_output == 0) first_lost_output = error;
}

bool finish_standard_output()
{
    errno = 0;
    // Read before the flush, which can succeed with nothing left to write although an earlier
    // write failed. If no errno was noted for that failure, error stays 0 and the line ends in "a
    // write failed".
    const bool lost_before = std::ferror(stdout) != 0 || first_lost_output != 0;
    int error = std::fflush(stdout) != 0 ? errno : first_lost_output;
    if (std::fclose(stdout) != 0 && error == 0) error = errno;
    if (error == 0 && !lost_before) return true;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program_name(),
                 error != 0 ? std::strerror(error) : "a write failed");
    return false;
}

void fail(const std::string& what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_name(), what.c_str());
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and need not flush, hence the explicit
    // flushes above.
    std::_Exit(1);
}

Faults& faults()
{
    static Faults active;
    return active;
}

bool configure_from_environment()
{
    // A bad W32_TRACE or W32_X11_SHM costs only a warning; an unknown W32_FAULT makes the result
    // false. An empty variable counts as unset.
    if (const char* trace = std::getenv("W32_TRACE"); trace != nullptr && *trace != '\0') {
        if (std::strcmp(trace, "1") == 0) set_trace_stream(stdout);
        else std::fprintf(stderr, "%s: W32_TRACE=%s ignored (1 turns the trace on)\n", program_name(), printable(trace, 32).c_str());
    }
    if (const char* shm = std::getenv("W32_X11_SHM"); shm != nullptr && *shm != '\0' && std::strcmp(shm, "0") != 0) {
        std::fprintf(stderr, "%s: W32_X11_SHM=%s ignored (0 turns shared memory off)\n", program_name(), printable(shm, 32).c_str());
    }
    const char* fault = std::getenv("W32_FAULT");
    if (fault == nullptr || *fault == '\0') return true;
    if (std::strcmp(fault, "register-class") == 0) {
        faults().refuse_class_registration = true;
        return true;
    }
    if (std::strcmp(fault, "create-window") == 0) {
        faults().refuse_window_creation = true;
        return true;
    }
    std::fprintf(stderr, "%s: unknown W32_FAULT %s (known: register-class, create-window)\n", program_name(),
                 printable(fault, 64).c_str());
    return false;
}

void set_trace_stream(std::FILE* stream) { trace_output = stream; }
std::FILE* trace_stream() { return trace_output; }

std::size_t live_gdi_objects() { return gdi::live_object_count(); }

void reset()
{
    user::reset_windows();
    user::reset_classes();
    user::reset_popups();
    user::reset_menus();
    user::reset_queue();
    user::reset_size_move_loop();
    user::reset_keys();
    gdi::reset_objects();
    faults() = {};
}

bool dispatch_pending()
{
    MSG msg;
    // Runs until nothing is due, so it also takes messages that handlers post and characters that
    // TranslateMessage queues for keys. WM_QUIT leaves at once, without presenting.
    while (user::next_due_message(msg, nullptr, 0, 0)) {
        if (msg.message == WM_QUIT) return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    user::present_pending();
    return true;
}

HWND top_window()
{
    const user::Window* window = user::main_window();
    return window == nullptr ? nullptr : window->handle;
}

std::optional<Rect> client_rect_in_framebuffer()
{
    const user::Window* window = user::main_window();
    if (window == nullptr) return std::nullopt;
    return user::client_area(*window);
}

std::optional<Point> menu_item_center(std::string_view text)
{
    const user::Window* window = user::main_window();
    if (window == nullptr) return std::nullopt;
    for (int i = 0; i < user::menu_item_count(*window); ++i) {
        if (user::menu_item_text(*window, i) != text) continue;
        const Rect visible = user::menu_item_visible_rect(*window, i);
        // The first item with this text decides: if it is hidden, a later one with the same text
        // is not tried.
        if (visible.empty()) return std::nullopt;
        return center(visible);
    }
    return std::nullopt;
}

std::optional<Point> close_box_center()
{
    const user::Window* window = user::main_window();
    if (window == nullptr) return std::nullopt;
    return center(user::close_box_rect(*window));
}

std::string describe_layout()
{
    const user::Window* window = user::main_window();
    if (window == nullptr) return {};
    std::string out;
    auto line = [&](const std::string& part, const Rect& r) {
        out += part + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom) + "\n";
    };
    const Rect client = user::client_area(*window);
    line("window", window->framebuffer->bounds());
    line("below-caption", user::below_caption_rect(*window));
    line("menu-bar", user::menu_bar_rect(*window));
    for (int i = 0; i < user::menu_item_count(*window); ++i) {
        line("item " + user::menu_item_text(*window, i) + "|", user::menu_item_visible_rect(*window, i));
    }
    line("client", client);
    // An open popup's items, where they are on the window's picture.
    if (const user::OpenPopup* popup = user::open_popup()) {
        for (int i = 0; i < user::popup_item_count(); ++i) {
            if (user::popup_item_separator(i)) continue;
            line("popup-item " + user::popup_item_label(i) + "|", user::popup_item_rect(i).offset(popup->rect.left, popup->rect.top));
        }
    }
    return out;
}

void grey_menu_item(unsigned id)
{
    const HWND hwnd = top_window();
    if (hwnd == nullptr) return;
    // MF_BYCOMMAND makes id a command, not a position. The call changes only the item's state, so
    // the bar is drawn again after it.
    EnableMenuItem(user::find_window(hwnd)->menu, id, MF_BYCOMMAND | MF_GRAYED);
    DrawMenuBar(hwnd);
}

bool post_to_top_window(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND hwnd = top_window();
    if (hwnd == nullptr) return false;
    user::post_message(hwnd, message, wParam, lParam);
    return true;
}

}  // namespace win32

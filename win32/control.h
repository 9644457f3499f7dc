// The layer's own controls, for the start-up code, the snapshot tool and tests: faults to inject,
// the message trace, object counts, and where things are drawn.
#ifndef PLOTVANE_WIN32_CONTROL_H
#define PLOTVANE_WIN32_CONTROL_H

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "win32/geometry.h"

namespace win32 {

// The name every line the layer prints starts with; the start-up code sets it.
void set_program_name(std::string_view name);
const char* program_name();

// A value from outside (an argument, a path, a variable) as it may be printed in one line: in
// single quotes, with quotes, backslashes and every byte that is not printable ASCII escaped,
// and cut with "..." after `limit` bytes of the value.
std::string printable(std::string_view value, std::size_t limit = 120);

// Start-up of a program that prints: a standard descriptor that came closed is held by
// /dev/null opened for reading, so no file opened later takes its number and every write to it
// fails as it should; SIGPIPE is ignored, so a reader that goes away is a write error (EPIPE).
void guard_standard_streams();
// Keeps a reserve of memory that the first failed allocation gives back, so that even in a
// tiny address space the failure is one line, not an abort; false when not even the reserve
// can be had (the caller then says so at once).
bool keep_memory_reserve();
// Whether the descriptor (0, 1 or 2) was closed when guard_standard_streams found it.
bool standard_stream_was_closed(int fd);

// Flushes and closes standard output. False, after one line on stderr naming the cause, when
// anything written to it was lost (a full device, a closed descriptor, a reader gone).
bool finish_standard_output();
// What made a write to standard output fail, for finish_standard_output's line.
void note_lost_output(int error);

// One line on stderr, "name: what", then the process ends with status 1.
[[noreturn]] void fail(const std::string& what);

struct Faults {
    bool refuse_class_registration = false;  // RegisterClassA returns 0
    bool refuse_window_creation = false;     // CreateWindowExA returns NULL
};
Faults& faults();

// Reads W32_TRACE (1: trace to stdout) and W32_FAULT (register-class or create-window).
// Returns false, after one line on stderr, when W32_FAULT names no fault.
bool configure_from_environment();

// Where traced messages go; nullptr turns the trace off.
void set_trace_stream(std::FILE* stream);
std::FILE* trace_stream();

// Pens and brushes created and not yet deleted.
std::size_t live_gdi_objects();

// Forgets every class, window, menu, message and object: a fresh process, for tests.
void reset();

// Calls WinMain as the start-up code of a GUI program does: the instance, no previous
// instance, the command-line tail, SW_SHOWDEFAULT.
int run_win_main(int argc, char** argv);

// Dispatches every message due, paints included, then presents, all without waiting for input.
// Returns false once the quit message came.
bool dispatch_pending();

// The program's top-level window and where things lie in its framebuffer.
HWND top_window();
std::optional<Rect> client_rect_in_framebuffer();
// The middle of the item's visible part; nullopt when no pixel of it shows.
std::optional<Point> menu_item_center(std::string_view text);
std::optional<Point> close_box_center();

// Where the top-level window's parts lie in its framebuffer, one "part left top right bottom"
// a line: window, below-caption (what a window manager's frame leaves), menu-bar, each item as
// "item NAME|...", client.
std::string describe_layout();

// Posts a message to the top-level window, as PostMessageA would; false when there is none.
bool post_to_top_window(UINT message, WPARAM wParam, LPARAM lParam);
// Greys the top-level window's menu-bar item with this command and draws the bar again.
void grey_menu_item(unsigned id);

}  // namespace win32

#endif

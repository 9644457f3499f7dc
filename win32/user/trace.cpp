/*
 * Writes one text line for a window message to the trace stream, if one is set. The stream doubles
 * as the on/off switch: a null one makes tracing a no-op, and a failed flush sets it to null, so
 * later messages return early.
 */
#include "win32/user/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "win32/control.h"
#include "win32/user/constants.h"

namespace win32::user {

std::string message_name(UINT message)
{
    // The # operator keeps the spelling given to NAME while the case label expands to its number,
    // so one entry supplies both. Two names with the same value would be duplicate labels and not
    // compile.
    switch (message) {
#define NAME(m) \
    case m: return #m
        NAME(WM_CREATE); NAME(WM_DESTROY); NAME(WM_MOVE); NAME(WM_SIZE); NAME(WM_ACTIVATE);
        NAME(WM_SETFOCUS); NAME(WM_PAINT); NAME(WM_CLOSE); NAME(WM_QUIT); NAME(WM_ERASEBKGND);
        NAME(WM_SHOWWINDOW); NAME(WM_ACTIVATEAPP); NAME(WM_GETMINMAXINFO); NAME(WM_WINDOWPOSCHANGING);
        NAME(WM_WINDOWPOSCHANGED); NAME(WM_NCCREATE); NAME(WM_NCDESTROY); NAME(WM_NCCALCSIZE);
        NAME(WM_NCHITTEST); NAME(WM_NCPAINT); NAME(WM_NCACTIVATE); NAME(WM_NCMOUSEMOVE);
        NAME(WM_NCLBUTTONDOWN); NAME(WM_NCLBUTTONUP); NAME(WM_KEYDOWN); NAME(WM_KEYUP); NAME(WM_CHAR);
        NAME(WM_SYSKEYDOWN); NAME(WM_SYSKEYUP); NAME(WM_COMMAND); NAME(WM_SYSCOMMAND); NAME(WM_INITMENU);
        NAME(WM_MENUSELECT); NAME(WM_MOUSEMOVE); NAME(WM_LBUTTONDOWN); NAME(WM_LBUTTONUP);
        NAME(WM_ENTERMENULOOP); NAME(WM_EXITMENULOOP); NAME(WM_KILLFOCUS); NAME(WM_CANCELMODE); NAME(WM_NCLBUTTONDBLCLK); NAME(WM_SETCURSOR);
        NAME(WM_CONTEXTMENU); NAME(WM_NCRBUTTONDOWN); NAME(WM_NCRBUTTONUP); NAME(WM_RBUTTONDOWN); NAME(WM_RBUTTONUP);
        NAME(WM_INITMENUPOPUP); NAME(WM_UNINITMENUPOPUP); NAME(WM_SYSCHAR); NAME(WM_MENUCHAR);
        NAME(WM_ENTERSIZEMOVE); NAME(WM_EXITSIZEMOVE); NAME(WM_DEADCHAR); NAME(WM_SYSDEADCHAR); NAME(WM_MOUSEACTIVATE);
        NAME(WM_MBUTTONDOWN); NAME(WM_MBUTTONUP); NAME(WM_NCMBUTTONDOWN); NAME(WM_NCMBUTTONUP);
#undef NAME
    default: {
        // Room for the longest result: 5 characters of prefix, 8 hex digits of a 32-bit UINT and
        // the terminator make 14. Four digits is a minimum width: 0x400 gives WM_0x0400, 0x12345
        // gives WM_0x12345.
        char name[16];
        std::snprintf(name, sizeof name, "WM_0x%04X", message);
        return name;
    }
    }
}

void trace_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::FILE* out = trace_stream();
    if (out == nullptr) return;
    // The temporary name lives until the call returns, so its c_str() stays valid. Cast to
    // unsigned, an lParam of -1 prints as all f digits.
    std::fprintf(out, "%p %s wParam=0x%" PRIxPTR " lParam=0x%" PRIxPTR "\n", static_cast<void*>(hwnd),
                 message_name(message).c_str(), static_cast<std::uintptr_t>(wParam),
                 static_cast<std::uintptr_t>(lParam));
    // A spy is read while the program runs. Once the reader is gone nothing more is traced;
    // the loss is reported when the program ends.
    if (std::fflush(out) != 0) {
        // errno is read first, before another call can overwrite it.
        note_lost_output(errno);
        set_trace_stream(nullptr);
    }
}

}  // namespace win32::user

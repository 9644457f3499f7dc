// The libwayland-client and libwayland-cursor calls the Wayland host makes,
// through a table filled by dlopen when that host is chosen: a program on X11, or the headless
// tool, never loads them. The protocol's interface descriptions are compiled into the program
// (generated from wayland.xml), so libwayland is needed for its functions only; the requests
// that wayland-scanner writes as inline functions reach it by the macros below.
//
// Include this header in place of <wayland-client.h> and before any protocol header.
#ifndef PLOTVANE_WIN32_HOST_WAYLAND_CALLS_H
#define PLOTVANE_WIN32_HOST_WAYLAND_CALLS_H

#include <wayland-client-core.h>
#include <wayland-cursor.h>

#include <string>

#define PLOTVANE_WAYLAND_CALLS(CALL) \
    CALL(wl_display_connect) \
    CALL(wl_display_disconnect) \
    CALL(wl_display_get_fd) \
    CALL(wl_display_dispatch_pending) \
    CALL(wl_display_prepare_read) \
    CALL(wl_display_read_events) \
    CALL(wl_display_cancel_read) \
    CALL(wl_display_flush) \
    CALL(wl_display_get_error) \
    CALL(wl_log_set_handler_client) \
    CALL(wl_proxy_marshal_flags) \
    CALL(wl_proxy_add_listener) \
    CALL(wl_proxy_destroy) \
    CALL(wl_proxy_get_version) \
    CALL(wl_proxy_set_user_data) \
    CALL(wl_proxy_get_user_data)

#define PLOTVANE_CURSOR_CALLS(CALL) \
    CALL(wl_cursor_theme_load) \
    CALL(wl_cursor_theme_destroy) \
    CALL(wl_cursor_theme_get_cursor) \
    CALL(wl_cursor_image_get_buffer)

namespace win32::host::wayland {

struct Calls {
#define PLOTVANE_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    PLOTVANE_WAYLAND_CALLS(PLOTVANE_CALL_MEMBER)
    PLOTVANE_CURSOR_CALLS(PLOTVANE_CALL_MEMBER)
#undef PLOTVANE_CALL_MEMBER
};

extern Calls calls;

// Fills `calls` with libwayland-client's functions once; false, with the reason in `error`,
// when it cannot serve.
bool load_calls(std::string& error);
// libwayland-cursor's, loaded at the pointer's first entry: a first frame never waits for it.
// False when the library cannot serve.
bool load_cursor_calls();

}  // namespace win32::host::wayland

// From here on every use of these names, in our code and in the generated headers, is a call
// through the table (but in the file that fills it).
#ifndef PLOTVANE_WAYLAND_CALLS_UNREDIRECTED
#define wl_display_connect (::win32::host::wayland::calls.wl_display_connect)
#define wl_display_disconnect (::win32::host::wayland::calls.wl_display_disconnect)
#define wl_display_get_fd (::win32::host::wayland::calls.wl_display_get_fd)
#define wl_display_dispatch_pending (::win32::host::wayland::calls.wl_display_dispatch_pending)
#define wl_display_prepare_read (::win32::host::wayland::calls.wl_display_prepare_read)
#define wl_display_read_events (::win32::host::wayland::calls.wl_display_read_events)
#define wl_display_cancel_read (::win32::host::wayland::calls.wl_display_cancel_read)
#define wl_display_flush (::win32::host::wayland::calls.wl_display_flush)
#define wl_display_get_error (::win32::host::wayland::calls.wl_display_get_error)
#define wl_log_set_handler_client (::win32::host::wayland::calls.wl_log_set_handler_client)
#define wl_proxy_marshal_flags (::win32::host::wayland::calls.wl_proxy_marshal_flags)
#define wl_proxy_add_listener (::win32::host::wayland::calls.wl_proxy_add_listener)
#define wl_proxy_destroy (::win32::host::wayland::calls.wl_proxy_destroy)
#define wl_proxy_get_version (::win32::host::wayland::calls.wl_proxy_get_version)
#define wl_proxy_set_user_data (::win32::host::wayland::calls.wl_proxy_set_user_data)
#define wl_proxy_get_user_data (::win32::host::wayland::calls.wl_proxy_get_user_data)
#define wl_cursor_theme_load (::win32::host::wayland::calls.wl_cursor_theme_load)
#define wl_cursor_theme_destroy (::win32::host::wayland::calls.wl_cursor_theme_destroy)
#define wl_cursor_theme_get_cursor (::win32::host::wayland::calls.wl_cursor_theme_get_cursor)
#define wl_cursor_image_get_buffer (::win32::host::wayland::calls.wl_cursor_image_get_buffer)


#include <wayland-client-protocol.h>
#endif

#endif

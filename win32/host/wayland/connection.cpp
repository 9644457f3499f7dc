// The connection: the bounded handshake, the globals, the outputs, reading and dispatching.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win32/a11y/bridge.h"
#include "win32/control.h"
#include "win32/host/scale.h"
#include "win32/host/wayland.h"
#include "win32/host/wayland/host.h"

namespace win32::host::wayland {

namespace {

// What libwayland last said (a protocol error names the interface, the object and the error):
// kept for the program's one line instead of printed on its own.
char complaint[256] = "";

void keep_complaint(const char* format, va_list arguments)
{
    std::vsnprintf(complaint, sizeof complaint, format, arguments);
    for (char* c = complaint; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r') *c = ' ';
    }
    std::size_t length = std::strlen(complaint);
    while (length > 0 && complaint[length - 1] == ' ') complaint[--length] = '\0';
}

}  // namespace

void lost_compositor()
{
    if (complaint[0] != '\0') {
        std::fprintf(stderr, "%s: the Wayland compositor ended the connection: %s; ending\n", program_name(),
                     printable(complaint, 200).c_str());
    } else {
        std::fprintf(stderr, "%s: lost the connection to the Wayland compositor; ending\n", program_name());
    }
    std::fflush(stderr);
    _exit(1);
}

void keep_libwayland_complaints() { wl_log_set_handler_client(keep_complaint); }

const char* libwayland_complaint() { return complaint[0] != '\0' ? complaint : nullptr; }

// Binds the globals; false, after one line, when the compositor does not answer in time, is
// not a compositor, or lacks a global the host needs.
bool WaylandHost::connect(const char* name, std::string& failure)
{
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registry_listener, this);
    // The handshake is bounded: a socket that accepts and then says nothing, or says what is
    // not Wayland, must not hold the program before any window.
    // One round trip gives the globals. What the bound ones then say (the outputs' scales, the
    // seat's devices) arrives before the answer to the first commit, which is waited for anyway.
    const auto deadline = std::chrono::steady_clock::now() + kHandshakeTimeout;
    if (const char* fault = roundtrip_before(deadline)) {
        // A compositor that refused us said why: libwayland's words for its error.
        const char* said = libwayland_complaint();
        if (said != nullptr && wl_display_get_error(display_) != 0) {
            failure = "the Wayland compositor " + printable(name, 64) + " ended the connection: " + printable(said, 200);
        } else {
            failure = "the Wayland compositor " + printable(name, 64) + " " + fault;
        }
        return false;
    }
    const char* missing = wm_base_ == nullptr ? "xdg_wm_base" : shm_ == nullptr ? "wl_shm" : nullptr;
    if (missing != nullptr) {
        failure = std::string("the Wayland compositor offers no ") + missing;
        return false;
    }
    forced_scale_ = scale_from_environment();
    // A fraction needs a viewport to be shown at the logical size; without, the next whole one.
    if (forced_scale_ && !forced_scale_->whole() && viewporter_ == nullptr) {
        forced_scale_ = Scale{forced_scale_->whole_above(), 1};
    }
    told_scale_ = wanted_scale();
    // The globals bound now: what they say of themselves (the outputs' scales) comes back
    // while the layer makes its window.
    wl_display_flush(display_);
    return true;
}

WaylandHost::~WaylandHost()
{
    close_toplevel(main_);
    if (cursor_surface_ != nullptr) wl_surface_destroy(cursor_surface_);
    if (cursor_theme_ != nullptr) wl_cursor_theme_destroy(cursor_theme_);
    if (keymap_fd_ >= 0) close(keymap_fd_);
    // Every proxy is freed here: disconnecting alone would leave them allocated.
    if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
    if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    for (Output& output : outputs_) wl_output_destroy(output.output);
    if (decoration_manager_ != nullptr) zxdg_decoration_manager_v1_destroy(decoration_manager_);
    if (fractional_manager_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractional_manager_);
    if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
    if (wm_base_ != nullptr) xdg_wm_base_destroy(wm_base_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

// One round trip, done before `deadline`; nullptr, or what went wrong.
const char* WaylandHost::roundtrip_before(std::chrono::steady_clock::time_point deadline)
{
    bool done = false;
    wl_callback* sync = wl_display_sync(display_);
    static constexpr wl_callback_listener listener{
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &listener, &done);
    const char* fault = nullptr;
    bool heard = false;  // bytes came, whether or not they made an answer
    while (!done && fault == nullptr) {
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) break;
        }
        if (wl_display_get_error(display_) != 0) {
            fault = "broke the connection at once, or speaks no Wayland";
            break;
        }
        if (done) {
            wl_display_cancel_read(display_);
            break;
        }
        wl_display_flush(display_);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&fd, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(display_);
            continue;
        }
        if (ready <= 0) {
            wl_display_cancel_read(display_);
            fault = heard ? "answered with what is not the Wayland protocol" : "did not answer within 2 s";
        } else if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            fault = "broke the connection at once, or speaks no Wayland";
        } else {
            heard = true;
        }
    }
    wl_callback_destroy(sync);
    return fault;
}

// Reads and dispatches what the compositor sent, waiting up to `timeout_ms` (-1: for ever)
// for it or for the accessibility bridge, which then does its work.
Pumped WaylandHost::pump(int timeout_ms)
{
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) lost_compositor();
    }
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        lost_compositor();
    }
    // Once a buffer is shown: the first frame never waits for the bridge.
    if (main_.has_buffer || (box_ != nullptr && box_->has_buffer)) a11y::start();
    std::vector<pollfd> fds{{wl_display_get_fd(display_), POLLIN, 0}};
    // The bridge may shorten the wait for a deadline of its own (a bus to try again) with no
    // descriptor to wait on: it is given its turn after every wait, so that the deadline moves.
    const int asked = timeout_ms;
    a11y::add_waits(fds, timeout_ms);
    const bool bridge_deadline = timeout_ms != asked;
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    const bool compositor = ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (compositor) {
        if (wl_display_read_events(display_) < 0) lost_compositor();
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) lost_compositor();
    settle_keyboard_focus();
    retry_waiting();
    bool bridge = ready == 0 && bridge_deadline;  // its deadline came
    for (std::size_t i = 1; i < fds.size(); ++i) bridge = bridge || fds[i].revents != 0;
    a11y::dispatch();
    return {compositor, bridge};
}

// --- listeners ---------------------------------------------------------------------------
void WaylandHost::on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* self = static_cast<WaylandHost*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        self->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (which == wl_shm_interface.name) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == xdg_wm_base_interface.name) {
        self->wm_base_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, 5u)));
        xdg_wm_base_add_listener(self->wm_base_, &wm_base_listener, self);
    } else if (which == zxdg_decoration_manager_v1_interface.name) {
        self->decoration_manager_ = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    } else if (which == wl_seat_interface.name && self->seat_ == nullptr) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 4u)));
        wl_seat_add_listener(self->seat_, &seat_listener, self);
    } else if (which == wp_viewporter_interface.name) {
        self->viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (which == wp_fractional_scale_manager_v1_interface.name) {
        self->fractional_manager_ = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (which == wl_output_interface.name && version >= 2) {
        Output output;
        output.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        self->outputs_.push_back(output);
        wl_output_add_listener(output.output, &output_listener, self);
    }
}

Output* WaylandHost::output_of(wl_output* o)
{
    for (Output& output : outputs_) {
        if (output.output == o) return &output;
    }
    return nullptr;
}

void WaylandHost::on_output_mode(void* data, wl_output* o, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    Output* output = static_cast<WaylandHost*>(data)->output_of(o);
    if (output != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        output->width = width;
        output->height = height;
    }
}

void WaylandHost::on_output_done(void* data, wl_output* o)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (Output* output = self->output_of(o)) output->told = true;
    self->rescale();
}

void WaylandHost::on_output_scale(void* data, wl_output* o, std::int32_t factor)
{
    if (Output* output = static_cast<WaylandHost*>(data)->output_of(o)) output->scale = std::max(factor, 1);
}

void WaylandHost::rescale()
{
    const Scale now = wanted_scale();
    if (now == told_scale_) return;
    told_scale_ = now;
    push(Event(EventKind::rescaled));
    // The cursor over the window follows too.
    if (pointer_surface_ != nullptr && pointer_surface_ == main_.surface && cursor_theme_ != nullptr) show_cursor(enter_serial_);
}

void WaylandHost::on_preferred_scale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
{
    auto* self = static_cast<WaylandHost*>(data);
    self->main_.preferred_120ths = static_cast<int>(std::min(scale, 120u * kMaxScale));
    self->rescale();
}

}  // namespace win32::host::wayland

namespace win32::host {

std::unique_ptr<Host> open_wayland_host(WaylandFailure& failure)
{
    std::string error;
    if (!wayland::load_calls(error)) {
        failure.text = "no Wayland here: " + error;
        return nullptr;
    }
    // libwayland would print its own complaints; the one line is the program's, with them.
    wayland::keep_libwayland_complaints();
    const char* set = std::getenv("WAYLAND_DISPLAY");
    const char* name = set != nullptr && *set != '\0' ? set : "wayland-0";
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        // A name without a slash is a socket in XDG_RUNTIME_DIR; without that there is none.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const bool nowhere = name[0] != '/' && (runtime == nullptr || *runtime == '\0');
        const int cause = errno;
        const std::string why = nowhere ? "XDG_RUNTIME_DIR is not set, so its socket cannot be found"
                              : cause == ENOENT || cause == ECONNREFUSED ? "no compositor listens there"
                                                                         : std::strerror(cause);
        failure.text = "cannot connect to the Wayland compositor " + printable(name, 64) + ": " + why;
        return nullptr;
    }
    auto host = std::make_unique<wayland::WaylandHost>(display);
    failure.reached = true;
    if (!host->connect(name, failure.text)) return nullptr;
    return host;
}

}  // namespace win32::host

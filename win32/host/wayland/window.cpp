// The toplevels: their xdg surfaces, configures, buffers and presents, and the frame's requests;
// and the one place the compositor's reports of the window's state are read (its configures,
// capabilities and decoration mode, where the keyboard is).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "win32/control.h"

#include "win32/host/pixel_format.h"
#include "win32/host/scale.h"
#include "win32/host/wayland/host.h"

namespace win32::host::wayland {
namespace {

// The part of the toplevel's picture its surface shows: the whole window, or a maximised or
// compositor-framed one less what lies outside.
Rect shown_part(const Toplevel& top)
{
    const Rect bounds = top.picture->bounds();
    return top.shown.empty() ? bounds : intersect(top.shown, bounds);
}

}  // namespace

void WaylandHost::prepare(const Surface& surface)
{
    if (main_.surface != nullptr) return;
    // The size the program asked for, to go back to if the first configure maximises.
    restored_ = {surface.framebuffer->width, surface.framebuffer->height};
    open_toplevel(main_, surface.title, nullptr, false);
    wl_display_flush(display_);
}

Rect WaylandHost::shown_of(const Surface& surface) const
{
    return fullscreen_ ? surface.client : framed_by_compositor() ? surface.below_caption : surface.visible;
}

void WaylandHost::present(const Surface& surface, const std::vector<Rect>& dirty)
{
    const std::vector<Rect> nothing_more;
    const std::vector<Rect>* owed = &dirty;
    if (main_.surface == nullptr) prepare(surface);
    if (main_.surface != nullptr && !main_.configured) pump(0);
    if (main_.surface != nullptr && !main_.configured && scale_settled()) {
        // The first configure is on its way: a buffer is filled meanwhile, and committed once
        // it has come, unless it asks for another part, size or scale.
        main_.shown = shown_of(surface);
        bring_up_to_date(main_, surface.framebuffer, dirty);
        owed = &nothing_more;
    }
    while (main_.surface != nullptr && !main_.configured) pump(-1);
    if (main_.surface == nullptr) return;
    if (surface.min_size != min_size_) {
        min_size_ = surface.min_size;
        // The limits are outer sizes; a frame the compositor draws takes the place of ours.
        const Rect bounds = surface.framebuffer->bounds();
        const int frame_width = framed_by_compositor() ? bounds.width() - surface.below_caption.width() : 0;
        const int frame_height = framed_by_compositor() ? bounds.height() - surface.below_caption.height() : 0;
        xdg_toplevel_set_min_size(main_.toplevel, std::max(min_size_.width - frame_width, 1),
                                  std::max(min_size_.height - frame_height, 1));
    }
    main_.shown = shown_of(surface);
    show(main_, surface.framebuffer, *owed);
}

void WaylandHost::destroy(std::uintptr_t)
{
    close_toplevel(main_);
    wl_display_flush(display_);
}

Placement WaylandHost::placement(bool message_box) const
{
    const Toplevel& top = message_box && box_ != nullptr ? *box_ : main_;
    if (top.picture == nullptr) return {};
    // In the surface's own (logical) pixels at every scale, as GTK's windows report theirs.
    return {shown_part(top), std::nullopt, Scale{}};
}

Size WaylandHost::screen_size() const
{
    for (const Output& output : outputs_) {
        if (output.width > 0) return {to_logical_length(output.width, wanted_scale()), to_logical_length(output.height, wanted_scale())};
    }
    return {1920, 1080};  // no output has told its mode yet
}

void WaylandHost::frame_request(std::uintptr_t, FrameRequest request)
{
    if (main_.toplevel == nullptr || seat_ == nullptr) return;
    switch (request) {
    // The keyboard's Move and Size are the layer's own loop here: no compositor moves by a key.
    case FrameRequest::move_by_keyboard:
    case FrameRequest::size_by_keyboard: break;
    case FrameRequest::move: xdg_toplevel_move(main_.toplevel, seat_, press_serial_); break;
    case FrameRequest::maximize: xdg_toplevel_set_maximized(main_.toplevel); break;
    case FrameRequest::restore:
        if (fullscreen_) xdg_toplevel_unset_fullscreen(main_.toplevel);
        xdg_toplevel_unset_maximized(main_.toplevel);
        break;
    case FrameRequest::minimize:
        // Asked of the compositor, which never says whether it did (xdg-shell has no minimised
        // state): the layer claims nothing, as on a compositor that cannot (sway).
        if (abilities_.minimize) xdg_toplevel_set_minimized(main_.toplevel);
        break;
    default: xdg_toplevel_resize(main_.toplevel, seat_, press_serial_, resize_edge(request)); break;
    }
    wl_display_flush(display_);
}

std::uint32_t WaylandHost::resize_edge(FrameRequest request)
{
    switch (request) {
    case FrameRequest::resize_left: return XDG_TOPLEVEL_RESIZE_EDGE_LEFT;
    case FrameRequest::resize_right: return XDG_TOPLEVEL_RESIZE_EDGE_RIGHT;
    case FrameRequest::resize_top: return XDG_TOPLEVEL_RESIZE_EDGE_TOP;
    case FrameRequest::resize_top_left: return XDG_TOPLEVEL_RESIZE_EDGE_TOP_LEFT;
    case FrameRequest::resize_top_right: return XDG_TOPLEVEL_RESIZE_EDGE_TOP_RIGHT;
    case FrameRequest::resize_bottom: return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM;
    case FrameRequest::resize_bottom_left: return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_LEFT;
    default: return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_RIGHT;
    }
}

// A present that found both buffers busy goes out once one of them is free again.
void WaylandHost::retry_waiting()
{
    Toplevel* top = waiting_;
    if (top == nullptr || (top->buffers[0].busy && top->buffers[1].busy)) return;
    waiting_ = nullptr;
    show(*top, top->picture, {});
}

void WaylandHost::open_toplevel(Toplevel& top, const std::string& title, xdg_toplevel* parent, bool wait)
{
    top.surface = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(top.surface, &surface_listener, this);
    add_viewport(top);
    if (parent == nullptr && fractional_manager_ != nullptr) {
        top.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractional_manager_, top.surface);
        wp_fractional_scale_v1_add_listener(top.fractional, &fractional_listener, this);
    }
    top.xdg = xdg_wm_base_get_xdg_surface(wm_base_, top.surface);
    xdg_surface_add_listener(top.xdg, &configure_listener, &top);
    top.toplevel = xdg_surface_get_toplevel(top.xdg);
    xdg_toplevel_add_listener(top.toplevel, &toplevel_listener, this);
    xdg_toplevel_set_title(top.toplevel, title.c_str());
    xdg_toplevel_set_app_id(top.toplevel, kAppId);
    if (parent != nullptr) xdg_toplevel_set_parent(top.toplevel, parent);
    if (decoration_manager_ != nullptr) {
        top.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decoration_manager_, top.toplevel);
        zxdg_toplevel_decoration_v1_set_mode(top.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
        if (parent == nullptr) zxdg_toplevel_decoration_v1_add_listener(top.decoration, &decoration_listener, this);
    }
    wl_surface_commit(top.surface);
    while (wait && !top.configured) pump(-1);
}

void WaylandHost::close_toplevel(Toplevel& top)
{
    if (waiting_ == &top) waiting_ = nullptr;
    for (Buffer& b : top.buffers) b.release();
    if (top.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(top.decoration);
    if (top.fractional != nullptr) wp_fractional_scale_v1_destroy(top.fractional);
    if (top.viewport != nullptr) wp_viewport_destroy(top.viewport);
    if (top.toplevel != nullptr) xdg_toplevel_destroy(top.toplevel);
    if (top.xdg != nullptr) xdg_surface_destroy(top.xdg);
    if (top.surface != nullptr) wl_surface_destroy(top.surface);
    top = Toplevel{};
}

bool WaylandHost::scale_settled() const
{
    if (forced_scale_) return true;
    if (fractional_manager_ != nullptr && viewporter_ != nullptr) return false;
    return std::all_of(outputs_.begin(), outputs_.end(), [](const Output& output) { return output.told; });
}

Scale WaylandHost::wanted_scale() const
{
    if (forced_scale_) return *forced_scale_;
    if (main_.preferred_120ths > 0 && viewporter_ != nullptr) return scale_from_120ths(main_.preferred_120ths);
    // The outputs the window is on; before it is on any, every output's (one, usually).
    int k = 1;
    for (const Output& output : outputs_) {
        const bool on = std::find(main_.outputs.begin(), main_.outputs.end(), output.output) != main_.outputs.end();
        if (on || main_.outputs.empty()) k = std::max(k, output.scale);
    }
    return {std::clamp(k, 1, kMaxScale), 1};
}

void WaylandHost::add_viewport(Toplevel& top)
{
    if (viewporter_ != nullptr) top.viewport = wp_viewporter_get_viewport(viewporter_, top.surface);
}

bool WaylandHost::allocate(Buffer& b, int width, int height)
{
    b.release();
    const int stride = width * 4;
    b.bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("plotvane-buffer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
        if (fd >= 0) close(fd);
        fail("cannot make a " + std::to_string(width) + " x " + std::to_string(height) + " buffer: " +
             std::strerror(errno));
    }
    b.data = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b.data == MAP_FAILED) {
        close(fd);
        fail("cannot map a " + std::to_string(width) + " x " + std::to_string(height) + " buffer");
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    b.width = width;
    b.height = height;
    b.whole_owed = true;
    b.file = fd;
    return true;
}

Buffer* WaylandHost::bring_up_to_date(Toplevel& top, std::shared_ptr<const gdi::Framebuffer> picture, const std::vector<Rect>& dirty)
{
    top.picture = std::move(picture);
    const gdi::Framebuffer& fb = *top.picture;
    // The picture's own scale: a new one follows from the layer once it has drawn it.
    const Scale k = fb.scale;
    // The surface is the part shown: the whole window, or a maximised one less its borders.
    const Rect shown = shown_part(top);
    const bool reshaped = shown.width() != top.width || shown.height() != top.height || k != top.scale ||
                          shown.left != top.origin.x || shown.top != top.origin.y;
    top.width = shown.width();
    top.height = shown.height();
    top.origin = {shown.left, shown.top};
    top.scale = k;
    for (Buffer& b : top.buffers) {
        if (reshaped) b.whole_owed = true;
        b.owed.insert(b.owed.end(), dirty.begin(), dirty.end());
    }
    top.whole_uncommitted = top.whole_uncommitted || reshaped;
    top.uncommitted.insert(top.uncommitted.end(), dirty.begin(), dirty.end());
    if (shown.empty()) return nullptr;
    // No first buffer at another scale than the one now known: the layer's picture at that
    // scale follows (rescale() has told it).
    if (&top == &main_ && !top.has_buffer && k != wanted_scale()) {
        rescale();
        return nullptr;
    }
    // No first buffer of another size than a maximised first configure asks for: the layer's
    // picture of that size follows.
    if (top.ack_owed && !top.has_buffer && (top.width != top.configure_width || top.height != top.configure_height)) return nullptr;
    Buffer* free = nullptr;
    for (Buffer& b : top.buffers) {
        if (!b.busy) {
            free = &b;
            break;
        }
    }
    if (free == nullptr) {
        waiting_ = &top;
        return nullptr;
    }
    // The buffer is the shown part's device pixels.
    const Rect device = intersect(to_device(shown, k), fb.device_bounds());
    const Point corner{device.left, device.top};
    if (free->width != device.width() || free->height != device.height()) allocate(*free, device.width(), device.height());
    // ARGB8888, opaque: the framebuffer's layout with alpha set. (Every compositor takes
    // it; Weston's pixman renderer shows XRGB8888 buffers blank.)
    PixelFormat xrgb;
    xrgb.fill = 0xFF000000;
    const std::size_t stride = static_cast<std::size_t>(free->width) * 4;
    char* pixels = static_cast<char*>(free->data);
    if (free->whole_owed) {
        // A new buffer is filled by writing its file (see write_area); through the mapping where
        // that cannot be done.
        if (free->file < 0 || !write_area(xrgb, fb, device, free->file)) convert_area(xrgb, fb, device, pixels, stride, {0, 0});
    } else {
        for (const Rect& r : free->owed) {
            const Rect area = intersect(to_device(r, k), device);
            if (!area.empty()) convert_area(xrgb, fb, area, pixels, stride, {area.left - corner.x, area.top - corner.y});
        }
    }
    free->owed.clear();
    free->whole_owed = false;
    if (free->file >= 0) close(free->file);
    free->file = -1;
    return free;
}

// Brings a free buffer up to date with the framebuffer and commits it with its damage. When
// both buffers are still read, the damage waits for the next present.
void WaylandHost::show(Toplevel& top, std::shared_ptr<const gdi::Framebuffer> picture, const std::vector<Rect>& dirty)
{
    Buffer* free = bring_up_to_date(top, std::move(picture), dirty);
    if (free == nullptr) return;
    const gdi::Framebuffer& fb = *top.picture;
    const Scale k = fb.scale;
    const Rect device = intersect(to_device(shown_part(top), k), fb.device_bounds());
    const Point corner{device.left, device.top};
    if (top.ack_owed && top.width == top.configure_width && top.height == top.configure_height) {
        xdg_surface_ack_configure(top.xdg, top.ack_serial);
        top.ack_owed = false;
    }
    // A whole scale by the buffer's scale; a fraction by the viewport, at the logical size.
    if (k.whole() || top.viewport == nullptr) {
        if (top.viewport != nullptr && top.viewport_sized) wp_viewport_set_destination(top.viewport, -1, -1);
        top.viewport_sized = false;
        wl_surface_set_buffer_scale(top.surface, k.whole() ? k.num : 1);
    } else {
        wl_surface_set_buffer_scale(top.surface, 1);
        wp_viewport_set_destination(top.viewport, top.width, top.height);
        top.viewport_sized = true;
    }
    wl_surface_attach(top.surface, free->buffer, 0, 0);
    if (top.whole_uncommitted) {
        wl_surface_damage_buffer(top.surface, 0, 0, free->width, free->height);
    } else {
        for (const Rect& r : top.uncommitted) {
            const Rect area = intersect(to_device(r, k), device).offset(-corner.x, -corner.y);
            if (!area.empty()) wl_surface_damage_buffer(top.surface, area.left, area.top, area.width(), area.height());
        }
    }
    top.uncommitted.clear();
    top.whole_uncommitted = false;
    free->busy = true;
    wl_surface_commit(top.surface);
    top.has_buffer = true;
    wl_display_flush(display_);
}

void WaylandHost::on_surface_enter(void* data, wl_surface* surface, wl_output* output)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (surface == self->main_.surface) self->main_.outputs.push_back(output);
    self->rescale();
}

void WaylandHost::on_surface_leave(void* data, wl_surface* surface, wl_output* output)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (surface != self->main_.surface) return;
    auto& list = self->main_.outputs;
    list.erase(std::remove(list.begin(), list.end(), output), list.end());
    self->rescale();
}

void WaylandHost::on_xdg_configure(void* data, xdg_surface* xdg, std::uint32_t serial)
{
    auto* top = static_cast<Toplevel*>(data);
    const bool size_bound = top->configure_maximized && top->configure_width > 0 && top->configure_height > 0;
    // Before the first buffer the picture's size is not known here: a size-bound first
    // configure waits for a picture of its size too (show() holds the first commit back).
    const bool mismatch = !top->has_buffer || top->width != top->configure_width || top->height != top->configure_height;
    if (size_bound && mismatch) {
        top->ack_owed = true;
        top->ack_serial = serial;
    } else {
        top->ack_owed = false;
        xdg_surface_ack_configure(xdg, serial);
    }
    top->configured = true;
}

// The configure size is the window's outer size; 0 x 0 keeps the present one.
void WaylandHost::on_toplevel_configure(void* data, xdg_toplevel* toplevel, std::int32_t width, std::int32_t height, wl_array* states)
{
    auto* self = static_cast<WaylandHost*>(data);
    bool maximized = false;
    bool fullscreen = false;
    int tiled_edges = 0;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        maximized = maximized || state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED;
        fullscreen = fullscreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
        tiled_edges += state[i] >= XDG_TOPLEVEL_STATE_TILED_LEFT && state[i] <= XDG_TOPLEVEL_STATE_TILED_BOTTOM ? 1 : 0;
    }
    // Tiled on every edge and not maximised: a tiling compositor's window, framed by it. Maximised
    // and tiled too (as mutter and KWin say it): maximised, our frame's borders off the output.
    // Fullscreen: the client area alone fills the output, counted as maximised.
    if (toplevel == self->main_.toplevel) {
        self->tiled_ = tiled_edges == 4 && !maximized && !fullscreen;
        self->fullscreen_ = fullscreen;
    }
    maximized = maximized || fullscreen;
    Toplevel* top = toplevel == self->main_.toplevel ? &self->main_
                    : self->box_ != nullptr && toplevel == self->box_->toplevel ? self->box_.get()
                                                                                 : nullptr;
    if (top != nullptr) {
        top->configure_width = width;
        top->configure_height = height;
        top->configure_maximized = maximized;
    }
    if (toplevel != self->main_.toplevel) return;
    // Leaving the maximised state with no size given goes back to the size before it.
    if (maximized && !self->maximized_ && self->main_.has_buffer) self->restored_ = {self->main_.width, self->main_.height};
    const bool restoring = !maximized && self->maximized_ && self->restored_.width > 0;
    const int w = width > 0 ? width : restoring ? self->restored_.width : self->main_.width;
    const int h = height > 0 ? height : restoring ? self->restored_.height : self->main_.height;
    // A size in the first configure, before any buffer (a maximised start, a tiled one), is the
    // window's size from the start.
    const bool first = !self->main_.has_buffer;
    if ((first && (width <= 0 || height <= 0)) ||
        (!first && w == self->main_.width && h == self->main_.height && maximized == self->maximized_)) {
        self->maximized_ = maximized;
        return;
    }
    self->maximized_ = maximized;
    Event resized(EventKind::resize);
    resized.size_of = fullscreen ? SizeOf::client : self->framed_by_compositor() ? SizeOf::below_caption : SizeOf::outer;
    if (self->framed_size_ && resized.size_of == SizeOf::outer) {
        if (!maximized && Size{w, h} == *self->framed_size_) resized.size_of = SizeOf::below_caption;
        else self->framed_size_.reset();  // a size of its own: the compositor has caught up
    }
    resized.width = w;
    resized.height = h;
    resized.maximized = maximized;
    self->push(resized);
}

void WaylandHost::on_wm_capabilities(void* data, xdg_toplevel* toplevel, wl_array* capabilities)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (toplevel != self->main_.toplevel) return;
    Abilities can;
    can.minimize = false;
    can.maximize = false;
    const auto* capability = static_cast<const std::uint32_t*>(capabilities->data);
    for (std::size_t i = 0; i < capabilities->size / sizeof(std::uint32_t); ++i) {
        can.minimize = can.minimize || capability[i] == XDG_TOPLEVEL_WM_CAPABILITIES_MINIMIZE;
        can.maximize = can.maximize || capability[i] == XDG_TOPLEVEL_WM_CAPABILITIES_MAXIMIZE;
    }
    self->abilities_ = can;
}

void WaylandHost::on_decoration_configure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode)
{
    auto* self = static_cast<WaylandHost*>(data);
    const bool server_frame = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    if (server_frame == self->server_frame_) return;
    // The frame becomes ours: a compositor that sized the window while it framed it (sway)
    // goes on configuring that size, which is the menu bar and client area, not the outer size.
    if (self->server_frame_ && !server_frame && self->main_.has_buffer) {
        self->framed_size_ = Size{self->main_.width, self->main_.height};
    }
    self->server_frame_ = server_frame;
    // The mode changed on a window already shown (sway applies its rules after the first
    // picture): the window is shown again with its frame, or without; its outer size stays.
    if (self->main_.has_buffer) {
        Event again(EventKind::expose);
        again.area = self->main_.picture->bounds();
        self->push(again);
    }
}

void WaylandHost::on_toplevel_close(void* data, xdg_toplevel* toplevel)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (toplevel == self->main_.toplevel && self->box_ == nullptr) self->push(Event(EventKind::close));
    if (self->box_ != nullptr && toplevel == self->box_->toplevel) self->push(Event(EventKind::box_closed));
}

void WaylandHost::on_buffer_release(void* data, wl_buffer*)
{
    static_cast<Buffer*>(data)->busy = false;
}

// Where the keyboard is, as the compositor says it: the window's activation (and the message
// box's keyboard), read here with the rest of the compositor's state.
void WaylandHost::on_keyboard_enter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    auto* self = static_cast<WaylandHost*>(data);
    self->keyboard_surface_ = surface;
    if (self->box_ != nullptr && surface == self->box_->surface) {
        Event focused(EventKind::focus_in);
        focused.on_box = true;
        self->push(focused);
    }
}

void WaylandHost::on_keyboard_leave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (self->keyboard_surface_ == surface) self->keyboard_surface_ = nullptr;
}

void WaylandHost::settle_keyboard_focus()
{
    if (box_ != nullptr) return;
    const bool has = keyboard_surface_ != nullptr && (keyboard_surface_ == main_.surface || keyboard_surface_ == popup_.surface);
    if (has == has_keyboard_) return;
    // While a popup is open the keyboard may leave the window before it enters the popup, in
    // another batch: a loss counts only once the popup is gone (the compositor ends a popup
    // whose client lost the keyboard).
    if (!has && popup_.surface != nullptr) return;
    has_keyboard_ = has;
    push(Event(has ? EventKind::focus_in : EventKind::focus_out));
}

}  // namespace win32::host::wayland

// The seat: pointer and keyboard as host events, the cursor.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "win32/host/scale.h"
#include "win32/host/wayland/host.h"

namespace win32::host::wayland {

Event WaylandHost::next_event(int timeout_ms)
{
    for (;;) {
        if (!events_.empty()) {
            Event event = events_.front();
            events_.pop_front();
            // A compositor that activates on a click sends the keyboard just before the button.
            if (event.kind == EventKind::focus_in) {
                for (const Event& later : events_) {
                    if (later.kind == EventKind::focus_in || later.kind == EventKind::focus_out) break;
                    if (later.kind == EventKind::button_down) event.by_click = true;
                }
            }
            return event;
        }
        const Pumped pumped = pump(timeout_ms);
        // What the bridge did (a command posted) is seen by the loop before it waits again; a
        // wait that ran out is over.
        if (pumped.bridge && events_.empty()) return {};
        if (!pumped.compositor && timeout_ms >= 0 && events_.empty()) return {};
    }
}

// Fixed-point surface coordinates lose their fraction, then gain the main window's origin; other
// surfaces keep their own coordinates. With an origin of 5, 2752 (10.75 in 1/256 units) gives 15.
Point WaylandHost::in_framebuffer(wl_surface* surface, wl_fixed_t x, wl_fixed_t y) const
{
    const Point origin = surface == main_.surface ? main_.origin : Point{};
    return {wl_fixed_to_int(x) + origin.x, wl_fixed_to_int(y) + origin.y};
}

// The shape is remembered even while the pointer is elsewhere, and on_pointer_enter then shows it.
void WaylandHost::set_cursor(PointerShape shape)
{
    if (shape == cursor_shape_) return;
    cursor_shape_ = shape;
    // The protocol wants the serial of the pointer's latest entry here, not that of a button
    // press.
    if (pointer_surface_ != nullptr && pointer_surface_ == main_.surface) show_cursor(enter_serial_);
}

void WaylandHost::show_cursor(std::uint32_t serial)
{
    // libwayland-cursor is loaded at the first pointer entry, after the first frame.
    if (pointer_ == nullptr || !load_cursor_calls()) return;
    // The theme at the window's scale, a fraction taken up to the next whole one (the
    // compositor shrinks the cursor from there).
    const int k = wanted_scale().whole_above();
    const char* size = std::getenv("XCURSOR_SIZE");
    const int asked = size != nullptr ? std::atoi(size) : 0;
    const int pixels = asked > 0 && asked <= 256 ? asked : 24;
    if (cursor_theme_ == nullptr || k != cursor_scale_) {
        if (cursor_theme_ != nullptr) wl_cursor_theme_destroy(cursor_theme_);
        cursor_theme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), pixels * k, shm_);
        cursor_scale_ = k;
    }
    if (cursor_surface_ == nullptr) cursor_surface_ = wl_compositor_create_surface(compositor_);
    // Themes name their cursors in one of two ways; the first one found is shown.
    static constexpr const char* kNames[][3] = {
        {"left_ptr", "default", "left_ptr"},           {"ew-resize", "sb_h_double_arrow", "size_hor"},
        {"ns-resize", "sb_v_double_arrow", "size_ver"}, {"nwse-resize", "bd_double_arrow", "size_fdiag"},
        {"nesw-resize", "fd_double_arrow", "size_bdiag"},
    };
    wl_cursor* cursor = nullptr;
    for (const char* name : kNames[static_cast<int>(cursor_shape_)]) {
        if (cursor == nullptr && cursor_theme_ != nullptr) cursor = wl_cursor_theme_get_cursor(cursor_theme_, name);
    }
    if (cursor == nullptr && cursor_theme_ != nullptr) cursor = wl_cursor_theme_get_cursor(cursor_theme_, "left_ptr");
    if (cursor == nullptr || cursor->image_count == 0) return;
    wl_cursor_image* image = cursor->images[0];
    // The scale the image was made at: a theme without the size asked for gives its nearest, and
    // the fallback cursors have one size. A buffer's size must be a multiple of its scale.
    const auto width = static_cast<int>(image->width);
    const auto height = static_cast<int>(image->height);
    int made_at = std::clamp((height + pixels / 2) / pixels, 1, k);
    if (width % made_at != 0 || height % made_at != 0) made_at = 1;
    wl_surface_set_buffer_scale(cursor_surface_, made_at);
    wl_surface_attach(cursor_surface_, wl_cursor_image_get_buffer(image), 0, 0);
    wl_surface_damage_buffer(cursor_surface_, 0, 0, width, height);
    wl_surface_commit(cursor_surface_);
    wl_pointer_set_cursor(pointer_, serial, cursor_surface_, static_cast<std::int32_t>(image->hotspot_x) / made_at,
                          static_cast<std::int32_t>(image->hotspot_y) / made_at);
}

// The null checks keep a repeated announcement from creating a second pointer or keyboard.
void WaylandHost::on_seat_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto* self = static_cast<WaylandHost*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && self->pointer_ == nullptr) {
        self->pointer_ = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(self->pointer_, &pointer_listener, self);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->keyboard_ == nullptr) {
        self->keyboard_ = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(self->keyboard_, &keyboard_listener, self);
    }
}

// The surface and position are stored before push_pointer, which reads them from the members. The
// cursor is set on every entry, even to a surface whose moves are not passed on.
void WaylandHost::on_pointer_enter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    auto* self = static_cast<WaylandHost*>(data);
    self->pointer_surface_ = surface;
    self->pointer_at_ = self->in_framebuffer(surface, x, y);
    self->enter_serial_ = serial;
    self->show_cursor(serial);
    if (self->reaches_layer(surface)) self->push_pointer(EventKind::pointer_move);
}

// Clearing pointer_surface_ also makes set_cursor hold its request back until the next entry.
void WaylandHost::on_pointer_leave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (self->takes_input(surface)) self->push(Event(EventKind::pointer_left));
    self->pointer_surface_ = nullptr;
}

// Wayland names no surface with a motion, so the one remembered from the entry is used.
void WaylandHost::on_pointer_motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto* self = static_cast<WaylandHost*>(data);
    self->pointer_at_ = self->in_framebuffer(self->pointer_surface_, x, y);
    if (self->reaches_layer(self->pointer_surface_)) {
        self->push_pointer(EventKind::pointer_move);
    }
}

void WaylandHost::on_pointer_button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (button != kLeftButton && button != kRightButton && button != kMiddleButton) return;
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (down) self->press_serial_ = self->button_press_serial_ = serial;
    if (self->box_ != nullptr && self->pointer_surface_ == self->box_->surface) {
        if (button == kLeftButton) self->box_button(down);
        return;
    }
    if (self->reaches_layer(self->pointer_surface_)) {
        self->push_pointer(down ? EventKind::button_down : EventKind::button_up,
                           button == kRightButton ? Button::right : button == kMiddleButton ? Button::middle : Button::left);
    }
}

// Takes position and surface from what the last entry or motion stored, so those must be up to
// date before the call.
void WaylandHost::push_pointer(EventKind kind, Button button)
{
    Event event(kind, pointer_at_);
    event.button = button;
    event.on_popup = on_popup(pointer_surface_);
    push(event);
}

// The descriptor is ours to close. An earlier keymap that no key has compiled yet is closed first,
// so at most one waits.
void WaylandHost::on_keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    auto* self = static_cast<WaylandHost*>(data);
    if (self->keymap_fd_ >= 0) close(self->keymap_fd_);
    self->keymap_fd_ = -1;
    // With another format nothing is left waiting, and keymap_ready goes on with the state it has,
    // if any.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    // Compiled at the first key: libxkbcommon is loaded, and the keymap parsed, only then.
    self->keymap_fd_ = fd;
    self->keymap_size_ = size;
}

bool WaylandHost::keymap_ready()
{
    if (keymap_fd_ < 0) return keys_.ready();
    const int fd = keymap_fd_;
    keymap_fd_ = -1;
    void* text = keys_.context() != nullptr ? mmap(nullptr, keymap_size_, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED) return keys_.ready();
    // The compositor's text ends in a NUL, which is not the keymap's.
    std::size_t length = keymap_size_;
    while (length > 0 && static_cast<const char*>(text)[length - 1] == '\0') --length;
    if (keys_.use_keymap_text(static_cast<const char*>(text), length)) {
        keys_.set_modifiers(modifiers_[0], modifiers_[1], modifiers_[2], modifiers_[3]);
    }
    munmap(text, keymap_size_);
    return keys_.ready();
}

void WaylandHost::on_key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key,
                         std::uint32_t state)
{
    auto* self = static_cast<WaylandHost*>(data);
    // A move or resize asked for by the keyboard goes with the key's serial.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) self->press_serial_ = serial;
    self->key_serial_ = serial;
    if (!self->keymap_ready()) return;
    const Event event = self->keys_.key(key + 8, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    // The box's keys are the layer's too: its loop takes them while the box is shown.
    if (self->box_ != nullptr && self->keyboard_surface_ == self->box_->surface) {
        self->push(event);
        return;
    }
    if (self->reaches_layer(self->keyboard_surface_)) self->push(event);
}

void WaylandHost::on_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                         std::uint32_t locked, std::uint32_t group)
{
    auto* self = static_cast<WaylandHost*>(data);
    self->modifiers_[0] = depressed;
    self->modifiers_[1] = latched;
    self->modifiers_[2] = locked;
    self->modifiers_[3] = group;
    self->keys_.set_modifiers(depressed, latched, locked, group);
}

}  // namespace win32::host::wayland

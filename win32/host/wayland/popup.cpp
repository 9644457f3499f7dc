// Popups as xdg_popups of the main window, holding the seat's grab.
#include <algorithm>
#include <cstdint>

#include "win32/host/wayland/host.h"

namespace win32::host::wayland {

void WaylandHost::show_popup(const PopupView& view, const std::vector<Rect>& dirty)
{
    if (popup_.surface != nullptr) {
        show(popup_, view.picture, dirty);
        return;
    }
    if (main_.xdg == nullptr || !main_.has_buffer) return;
    popup_.surface = wl_compositor_create_surface(compositor_);
    add_viewport(popup_);
    popup_.xdg = xdg_wm_base_get_xdg_surface(wm_base_, popup_.surface);
    xdg_surface_add_listener(popup_.xdg, &configure_listener, &popup_);
    // Placed at its corner's point on the window (the window geometry is the surface shown),
    // flipped or slid by the compositor where the output's edges ask.
    popup_asked_ = view.at;
    xdg_positioner* positioner = xdg_wm_base_create_positioner(wm_base_);
    xdg_positioner_set_size(positioner, view.picture->width, view.picture->height);
    const int x = std::clamp(view.at.x - main_.origin.x, 0, std::max(main_.width - 1, 0));
    const int y = std::clamp(view.at.y - main_.origin.y, 0, std::max(main_.height - 1, 0));
    xdg_positioner_set_anchor_rect(positioner, x, y, 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    popup_.popup = xdg_surface_get_popup(popup_.xdg, main_.xdg, positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(popup_.popup, &popup_listener, this);
    // The grab goes with the input that opened the menu (host.h); serials grow and wrap, the
    // newer being the one ahead by less than half the range.
    if (seat_ != nullptr) {
        const bool key_newer = static_cast<std::int32_t>(key_serial_ - button_press_serial_) > 0;
        xdg_popup_grab(popup_.popup, seat_, key_newer ? key_serial_ : button_press_serial_);
    }
    wl_surface_commit(popup_.surface);
    while (popup_.surface != nullptr && !popup_.configured) pump(-1);
    if (popup_.surface == nullptr) return;
    show(popup_, view.picture, {view.picture->bounds()});
}

void WaylandHost::close_popup()
{
    if (popup_.surface == nullptr) return;
    for (Buffer& b : popup_.buffers) b.release();
    if (waiting_ == &popup_) waiting_ = nullptr;
    if (popup_.viewport != nullptr) wp_viewport_destroy(popup_.viewport);
    xdg_popup_destroy(popup_.popup);
    xdg_surface_destroy(popup_.xdg);
    wl_surface_destroy(popup_.surface);
    if (pointer_surface_ == popup_.surface) pointer_surface_ = nullptr;
    // The keyboard goes back to the window the popup came from (the compositor says so with an
    // enter that may come later, or not at all for a surface it had already left).
    if (keyboard_surface_ == popup_.surface) keyboard_surface_ = main_.surface;
    popup_ = Toplevel{};
    wl_display_flush(display_);
}

void WaylandHost::on_popup_configure(void* data, xdg_popup*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t)
{
    auto* self = static_cast<WaylandHost*>(data);
    const Point at{x + self->main_.origin.x, y + self->main_.origin.y};
    if (at.x != self->popup_asked_.x || at.y != self->popup_asked_.y) self->push(Event(EventKind::popup_moved, at));
}

void WaylandHost::on_popup_done(void* data, xdg_popup*)
{
    // The compositor took the popup down (a click on another client): the layer closes it.
    static_cast<WaylandHost*>(data)->push(Event(EventKind::popup_closed));
}

}  // namespace win32::host::wayland

// The modal message box as a toplevel of its own, parented to the main window.
#include "win32/host/box_input.h"
#include "win32/host/wayland/host.h"

namespace win32::host::wayland {

int WaylandHost::message_box(MessageBoxView& box)
{
    Toplevel top;
    BoxInput input(box);
    box_ = &top;
    box_view_ = &box;
    box_input_ = &input;
    box_chosen_ = 0;
    box_closed_ = false;
    open_toplevel(top, box.caption, main_.toplevel);
    const gdi::Framebuffer& picture = *box.picture;
    xdg_toplevel_set_min_size(top.toplevel, picture.width, picture.height);
    xdg_toplevel_set_max_size(top.toplevel, picture.width, picture.height);
    show(top, box.picture, {picture.bounds()});
    while (box_chosen_ == 0 && !box_closed_ && box.pressed_id == 0) {
        pump(-1);
        if (input.changed()) show(top, box.picture, {picture.bounds()});
    }
    close_toplevel(top);
    box_ = nullptr;
    box_view_ = nullptr;
    box_input_ = nullptr;
    wl_display_flush(display_);
    if (box.pressed_id != 0) return box.pressed_id;
    // Closed by the compositor: as the close box, or the default button where that does nothing.
    if (box_chosen_ == 0) return box.escape_id != 0 ? box.escape_id : box.buttons[static_cast<std::size_t>(box.default_button)].id;
    return box_chosen_;
}

// The message box's own input (box_input.h); a press on its caption moves it.
void WaylandHost::box_button(bool down)
{
    const Point p = pointer_at_;
    if (down) {
        box_chosen_ = box_input_->press(p);
        const bool on_caption = p.y < box_view_->content.top && !box_input_->on_close_box(p);
        if (on_caption && seat_ != nullptr) xdg_toplevel_move(box_->toplevel, seat_, press_serial_);
        return;
    }
    box_chosen_ = box_input_->release(p);
}

void WaylandHost::box_key(const Event& key)
{
    box_chosen_ = box_input_->key(key.key, key.kind == EventKind::key_down, key.shift, key.character);
}

}  // namespace win32::host::wayland

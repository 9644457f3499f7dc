// The modal message box as a toplevel of its own, parented to the main window.
#include "win32/host/key_map.h"
#include "win32/host/wayland/host.h"

namespace win32::host::wayland {

void WaylandHost::message_box(const MessageBoxView& box)
{
    Toplevel top;
    box_ = &top;
    box_view_ = &box;
    box_open_ = true;
    box_space_down_ = false;
    open_toplevel(top, box.caption, main_.toplevel);
    const gdi::Framebuffer& picture = *box.picture;
    xdg_toplevel_set_min_size(top.toplevel, picture.width, picture.height);
    xdg_toplevel_set_max_size(top.toplevel, picture.width, picture.height);
    show(top, box.picture, {picture.bounds()});
    while (box_open_ && !box.dismissed) pump(-1);
    close_toplevel(top);
    box_ = nullptr;
    box_view_ = nullptr;
    wl_display_flush(display_);
}


// The message box's own input: OK and the close box click, Enter, Esc and Space dismiss,
// a press on its caption moves it.
void WaylandHost::box_button(bool down)
{
    const MessageBoxView& view = *box_view_;
    const Point p = pointer_at_;
    if (down) {
        box_pressed_ok_ = view.ok_button.contains(p);
        box_pressed_close_ = view.close_box.contains(p);
        const bool on_caption = p.y < view.content.top && !box_pressed_close_;
        if (on_caption && seat_ != nullptr) xdg_toplevel_move(box_->toplevel, seat_, press_serial_);
        return;
    }
    if ((box_pressed_ok_ && view.ok_button.contains(p)) || (box_pressed_close_ && view.close_box.contains(p))) {
        box_open_ = false;
    }
    box_pressed_ok_ = box_pressed_close_ = false;
}

void WaylandHost::box_key(unsigned vk, bool down)
{
    if (down && (vk == kVkReturn || vk == kVkEscape)) box_open_ = false;
    if (down && vk == kVkSpace) box_space_down_ = true;
    if (!down && vk == kVkSpace && box_space_down_) box_open_ = false;
}

}  // namespace win32::host::wayland

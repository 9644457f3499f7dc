// The modal message box as a toplevel of its own, parented to the main window; the layer's loop
// takes its input.
#include "win32/host/wayland/host.h"

namespace win32::host::wayland {

void WaylandHost::show_message_box(const MessageBoxView& box)
{
    if (box_ == nullptr) {
        box_ = std::make_unique<Toplevel>();
        box_caption_bottom_ = box.content.top;
        box_close_box_ = box.close_box;
        open_toplevel(*box_, box.caption, main_.toplevel);
        const gdi::Framebuffer& picture = *box.picture;
        xdg_toplevel_set_min_size(box_->toplevel, picture.width, picture.height);
        xdg_toplevel_set_max_size(box_->toplevel, picture.width, picture.height);
    }
    show(*box_, box.picture, {box.picture->bounds()});
    wl_display_flush(display_);
}

void WaylandHost::close_message_box()
{
    if (box_ == nullptr) return;
    close_toplevel(*box_);
    box_.reset();
    wl_display_flush(display_);
}

// A click on the box is the layer's; a press on its caption moves it as well.
void WaylandHost::box_button(bool down)
{
    const Point p = pointer_at_;
    Event event(down ? EventKind::button_down : EventKind::button_up, p);
    event.on_box = true;
    push(event);
    const bool on_caption = p.y < box_caption_bottom_ && !box_close_box_.contains(p);
    if (down && on_caption && seat_ != nullptr) xdg_toplevel_move(box_->toplevel, seat_, press_serial_);
}

}  // namespace win32::host::wayland

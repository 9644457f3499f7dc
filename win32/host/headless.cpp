/*
 * Keeps what the layer presents and answers next_event() from one queue. Waiting events go first;
 * once they are used up, a call that may wait runs one step, and after the last step an open
 * window gets a single close, then ended. Popups, message boxes and scale changes put their own
 * events in the same queue, and the kept surface gives the bounds in which a popup is placed.
 */
#include "win32/host/headless.h"

#include <algorithm>
#include <cstdio>

#include "win32/control.h"
#include "win32/host/key_map.h"

namespace win32::host {

void HeadlessHost::present(const Surface& surface, const std::vector<Rect>& dirty)
{
    (void)dirty;
    surface_ = surface;
    open_ = true;
}

Rect HeadlessHost::popup_rect() const
{
    if (popup_.picture == nullptr) return {};
    const Rect bounds = surface_.framebuffer != nullptr ? surface_.framebuffer->bounds() : Rect{};
    const int width = popup_.picture->width;
    const int height = popup_.picture->height;
    // Moved in from the right and bottom edges first, so that its top-left corner shows.
    const int x = std::max(bounds.left, std::min(popup_.at.x, bounds.right - width));
    // In bounds from 0 to 100, a popup 30 high asked for at 90 lands at 70; one 120 high gives
    // -20, which max() brings back to 0.
    const int y = std::max(bounds.top, std::min(popup_.at.y, bounds.bottom - height));
    return {x, y, x + width, y + height};
}

void HeadlessHost::show_popup(const PopupView& popup, const std::vector<Rect>& dirty)
{
    (void)dirty;
    // Must be read before popup_ is replaced, while popup_rect() needs the new one: only the
    // opening call reports a move.
    const bool opening = popup_.picture == nullptr;
    popup_ = popup;
    const Rect placed = popup_rect();
    if (opening && (placed.left != popup.at.x || placed.top != popup.at.y)) {
        push(Event{EventKind::popup_moved, {placed.left, placed.top}});
    }
}

// A script never waits: the wait's length is not read.
Event HeadlessHost::next_event(int timeout_ms)
{
    const bool wait = timeout_ms != 0;
    auto pop = [this] {
        Event event = pending_.front();
        pending_.pop_front();
        const bool pointer = event.kind == EventKind::pointer_move || event.kind == EventKind::button_down ||
                             event.kind == EventKind::button_up;
        // Converted when taken, not when pushed, so the popup open now counts. With it at (40,
        // 20), (50, 25) becomes (10, 5); points off it are marked on_popup too.
        if (pointer && popup_.picture != nullptr && !event.on_popup) {
            const Rect placed = popup_rect();
            event.point = {event.point.x - placed.left, event.point.y - placed.top};
            event.on_popup = true;
        }
        return event;
    };
    if (!pending_.empty()) return pop();
    // Polling with a timeout of 0 never advances the script.
    if (!wait) return {};
    if (next_step_ < steps_.size()) {
        steps_[next_step_++](*this);
        return pending_.empty() ? Event{} : pop();
    }
    if (open_ && !close_requested_) {
        close_requested_ = true;
        if (popup_.picture != nullptr && surface_.framebuffer != nullptr) {
            auto picture = std::make_shared<gdi::Framebuffer>(*surface_.framebuffer);
            // In device pixels: the popup's corner where the window's pixel for it begins.
            const Rect placed = popup_rect();
            const Point corner = to_device(Point{placed.left, placed.top}, picture->scale);
            const gdi::Framebuffer& popup = *popup_.picture;
            // The clip keeps the copy inside both pictures where the popup is larger than the
            // window.
            const Rect shown = intersect(Rect{corner.x, corner.y, corner.x + popup.device_width, corner.y + popup.device_height},
                                         picture->device_bounds());
            for (int y = shown.top; y < shown.bottom; ++y) {
                const gdi::Pixel* from = popup.row(y - corner.y) + (shown.left - corner.x);
                std::copy(from, from + shown.width(), picture->row(y) + shown.left);
            }
            with_popup_ = std::move(picture);
        }
        return Event{EventKind::close};
    }
    std::fprintf(stderr, "%s: headless host: the program waits for input and none is left\n", program_name());
    return Event{EventKind::ended};
}

// Dismissed at once, as Enter would: with the default button. (Shown again, after a focus
// change, it is only kept.)
void HeadlessHost::show_message_box(const MessageBoxView& box)
{
    box_picture_ = box.picture;
    // A box still showing only gets its new picture; a second record and Enter wait until
    // close_message_box() clears the flag.
    if (!boxes_.empty() && showing_box_) return;
    showing_box_ = true;
    boxes_.push_back({box.caption, box.text});
    std::fprintf(stderr, "message box: %s\n", box.caption.c_str());
    for (const std::string& line : box.lines) std::fprintf(stderr, "  %s\n", line.c_str());
    // Pushed in reverse, so that the key goes down before it comes up, and both come ahead of
    // input already waiting.
    pending_.push_front(key(EventKind::key_up, VK_RETURN));
    pending_.push_front(key(EventKind::key_down, VK_RETURN));
}

Placement HeadlessHost::placement(bool message_box) const
{
    const auto& picture = message_box ? box_picture_ : surface_.framebuffer;
    return {picture != nullptr ? picture->bounds() : Rect{}, Point{0, 0}, scale_};
}

void HeadlessHost::set_scale(Scale scale)
{
    if (scale == scale_) return;
    scale_ = scale;
    // With no open window there is no picture to draw again, so only scale() tells of the change.
    if (open_) push(Event{EventKind::rescaled});
}

void HeadlessHost::destroy(std::uintptr_t id)
{
    (void)id;
    open_ = false;
}

Event HeadlessHost::key(EventKind kind, unsigned vk, bool alt, bool shift, bool ctrl)
{
    Event event(kind);
    event.key = vk;
    event.alt = alt || vk == VK_MENU;
    event.shift = shift || vk == VK_SHIFT;
    event.ctrl = ctrl || vk == VK_CONTROL;
    const TypedKey typed = typed_key_for_virtual_key(vk, event.shift, event.ctrl);
    event.scan = typed.scan;
    event.character = typed.character;
    // Control characters stay out of the text: Ctrl+A has character 1 and empty text.
    if (typed.character >= 0x20 && typed.character != 0x7F) event.text = std::string(1, typed.character);
    return event;
}

}  // namespace win32::host

#include "win32/host/headless.h"

#include <cstdio>

#include "win32/control.h"

namespace win32::host {

void HeadlessHost::present(const Surface& surface, const std::vector<Rect>& dirty)
{
    (void)dirty;
    surface_ = surface;
    open_ = true;
}

Event HeadlessHost::next_event(bool wait)
{
    auto pop = [this] {
        const Event event = pending_.front();
        pending_.pop_front();
        return event;
    };
    if (!pending_.empty()) return pop();
    if (!wait) return {};
    if (next_step_ < steps_.size()) {
        steps_[next_step_++](*this);
        return pending_.empty() ? Event{} : pop();
    }
    if (open_ && !close_requested_) {
        close_requested_ = true;
        return Event{EventKind::close};
    }
    std::fprintf(stderr, "%s: headless host: the program waits for input and none is left\n", program_name());
    return Event{EventKind::ended};
}

void HeadlessHost::message_box(const MessageBoxView& box)
{
    boxes_.push_back({box.caption, box.text});
    box_picture_ = box.picture;
    std::fprintf(stderr, "message box: %s\n", box.caption.c_str());
    for (const std::string& line : box.lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

Placement HeadlessHost::placement(bool message_box) const
{
    const auto& picture = message_box ? box_picture_ : surface_.framebuffer;
    return {picture != nullptr ? picture->bounds() : Rect{}, Point{0, 0}, 1};
}

void HeadlessHost::destroy(std::uintptr_t id)
{
    (void)id;
    open_ = false;
}

}  // namespace win32::host

// Headless host: presents nothing anywhere, keeps the latest frame for whoever asks, and takes
// its input from a script.
//
// Limits: one top-level window; message boxes are dismissed at once with their default button
// (their caption and text are kept and printed to stderr). A popup is shown inside the window's picture, moved in from its
// edges as a screen's would move it, and takes the pointer as a grab does: pointer events on it
// come in its coordinates. Dependencies: none beyond the layer. Configuration: the events and
// steps given to it. Events pushed with push() count as input already waiting; a step runs only
// when the program is idle (every message handled, every paint done), then the next one, and so
// on. When the steps are used up the host asks the window to close; if the program still does
// not end, it reports that no input can come and the layer ends the process.
#ifndef PLOTVANE_WIN32_HOST_HEADLESS_H
#define PLOTVANE_WIN32_HOST_HEADLESS_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "win32/host/host.h"

namespace win32::host {

class HeadlessHost final : public Host {
public:
    using Step = std::function<void(HeadlessHost&)>;

    struct MessageBoxRecord {
        std::string caption;
        std::string text;
    };

    void push(const Event& event) { pending_.push_back(event); }
    // A key of the US layout as a keyboard sends it: its scan code and the character it types.
    static Event key(EventKind kind, unsigned vk, bool alt = false, bool shift = false, bool ctrl = false);
    void add_step(Step step) { steps_.push_back(std::move(step)); }

    // The latest surface presented; its framebuffer outlives the window.
    const Surface& last_surface() const { return surface_; }
    bool shown() const { return surface_.framebuffer != nullptr; }
    bool window_open() const { return open_; }  // presented and not destroyed since
    const std::vector<MessageBoxRecord>& message_boxes() const { return boxes_; }

    void present(const Surface& surface, const std::vector<Rect>& dirty) override;
    Event next_event(int timeout_ms) override;
    void show_message_box(const MessageBoxView& box) override;
    void close_message_box() override { showing_box_ = false; }
    void destroy(std::uintptr_t id) override;
    void show_popup(const PopupView& popup, const std::vector<Rect>& dirty) override;
    void close_popup() override { popup_ = {}; }
    // The open popup's picture and where it is shown (the window's framebuffer coordinates).
    const std::shared_ptr<const gdi::Framebuffer>& popup() const { return popup_.picture; }
    Rect popup_rect() const;
    // The window as shown when the steps ran out with a popup open: the popup drawn in;
    // nullptr when none was open then.
    const std::shared_ptr<const gdi::Framebuffer>& picture_with_popup() const { return with_popup_; }
    Size screen_size() const override { return {1024, 768}; }  // a nominal screen
    bool shows_frames() const override { return false; }
    void set_cursor(PointerShape shape) override { cursor_ = shape; }
    PointerShape cursor() const { return cursor_; }
    // The whole picture, as the snapshot has it.
    Placement placement(bool message_box) const override;
    void frame_request(std::uintptr_t, FrameRequest request) override { frame_requests_.push_back(request); }
    const std::vector<FrameRequest>& frame_requests() const { return frame_requests_; }
    // What the scripted desktop can do; by default it runs no keyboard move of its own.
    Abilities abilities() override { return abilities_; }
    void set_abilities(Abilities abilities) { abilities_ = abilities; }
    void beep() override { ++beeps_; }
    // The scale the pictures are drawn at (a snapshot's --scale); a change made once the window
    // is shown is reported as a rescaled event.
    Scale scale() const override { return scale_; }
    void set_scale(Scale scale);
    int beeps() const { return beeps_; }
    // The latest message box as it was shown, frame and all; nullptr when none was.
    const std::shared_ptr<const gdi::Framebuffer>& last_message_box() const { return box_picture_; }

private:
    std::deque<Event> pending_;
    Scale scale_;
    std::vector<Step> steps_;
    std::size_t next_step_ = 0;
    bool close_requested_ = false;
    bool open_ = false;
    Surface surface_;
    std::vector<MessageBoxRecord> boxes_;
    std::shared_ptr<const gdi::Framebuffer> box_picture_;
    bool showing_box_ = false;
    std::vector<FrameRequest> frame_requests_;
    Abilities abilities_;
    int beeps_ = 0;
    PointerShape cursor_ = PointerShape::arrow;
    PopupView popup_;
    std::shared_ptr<const gdi::Framebuffer> with_popup_;
};

}  // namespace win32::host

#endif

// A long seeded random walk over the running program: commands, resizes, menu clicks and
// invalidations, with the frame, the state and the GDI object count checked after every step.
// PLOTVANE_WALK_SEED picks another walk; a failure names the seed that reproduces it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "plot/curve.h"
#include "program_fixture.h"
#include "shell/shell.h"

namespace {

using testing_support::ClientView;
using testing_support::Event;
using testing_support::EventKind;
using testing_support::HeadlessHost;
using testing_support::kBlack;
using testing_support::kCurveBlue;
using testing_support::kPanelGrey;
using testing_support::ProgramTest;

// The 25 fixed sizes count towards this too, so 25 + 9975 random steps make 10000. The closing
// step is extra and leaves the step counter alone.
constexpr int kSteps = 10000;

// The columns (or rows) the panel fill covers in a client side of `size`: [10, size - 10), or
// mirrored when that is inverted, as FillRect does with an inverted rectangle.
std::pair<int, int> panel_span(int size)
{
    // A side of 384 gives [10, 374). A side of 15 puts the far edge at 5, before the near one, and
    // gives [6, 11). A side of 20 gives [10, 10), which is no panel at all.
    const int from = 10;
    const int to = size - 10;
    return to >= from ? std::pair{from, to} : std::pair{to + 1, from + 1};
}

// Holds the expected size and curve state that the program is measured against. An action that
// changes either one updates the model as well as the program; if it did only one of the two, the
// next check would fail. All draws come from one generator, so an added pick changes the rest of
// the walk for a given seed.
class Walk {
public:
    explicit Walk(unsigned seed) : random_(seed) {}

    // Returns the first difference found, or an empty string when everything agrees. The size is
    // compared first because the pixel reads further down rely on it.
    std::string check(const ClientView& v, std::size_t objects) const
    {
        if (v.width() != width_ || v.height() != height_) {
            return "client is " + std::to_string(v.width()) + "x" + std::to_string(v.height());
        }
        if (curveShown != shown_) return "curveShown is " + std::to_string(curveShown);
        if (win32::live_gdi_objects() != objects) return "GDI objects leaked";
        // An empty client area has nothing to paint, so no paint comes and clientRect stays.
        if (width_ == 0 || height_ == 0) return {};
        if (clientRect.left != 10 || clientRect.top != 10 || clientRect.right != width_ - 10 ||
            clientRect.bottom != height_ - 10) {
            return "clientRect is not the client area inset by 10";
        }
        const auto [x_from, x_to] = panel_span(width_);
        const auto [y_from, y_to] = panel_span(height_);
        const bool small = width_ * height_ <= 4096;
        for (int y = 0; y < height_; ++y) {
            const bool edge_row = y <= 10 || y >= height_ - 11;
            for (int x = 0; x < width_; ++x) {
                // Inner rows of larger frames are read only at their ends. At width 384 that is
                // columns 0 to 10, then a jump from 11 to 373, the last panel column, and on to
                // 383.
                if (!small && !edge_row && x > 10 && x < width_ - 11) x = width_ - 11;
                const auto pixel = v.at(x, y);
                // A curve pixel is accepted wherever it lies while the curve is shown. Once the
                // curve is cleared, a blue pixel counts as wrong.
                if (shown_ && pixel == kCurveBlue) continue;
                const bool panel = x >= x_from && x < x_to && y >= y_from && y < y_to;
                if (pixel != (panel ? kPanelGrey : kBlack)) {
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is wrong";
                }
            }
        }
        return {};
    }

    void act(HeadlessHost& host)
    {
        const int kind = pick(0, 99);
        if (kind < 35) {
            command(host);
        } else if (kind < 60) {
            resize(host);
        } else if (kind < 85) {
            click(host);
        } else {
            invalidate();
        }
    }

    // The sizes every walk visits first, on each axis.
    void resize_to(HeadlessHost& host, int width, int height)
    {
        width_ = width;
        height_ = height;
        Event event(EventKind::resize);
        event.width = width;
        event.height = height;
        host.push(event);
    }

private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    int side()
    {
        // At 20 the panel is empty, 19 inverts it by one, 21 leaves a single column or row, and 0
        // leaves nothing to paint.
        static constexpr int kSpecial[] = {0, 1, 19, 20, 21};
        const int kind = pick(0, 99);
        if (kind < 30) return kSpecial[pick(0, 4)];
        if (kind < 90) return pick(0, 512);
        if (kind < 99) return pick(0, 2048);
        return pick(0, 8192);
    }

    void command(HeadlessHost&)
    {
        // One id in three comes from the whole 16-bit range. The model reacts to two ids and
        // disregards the random high word, so other commands must leave the state as it was.
        const unsigned id = pick(0, 2) == 0 ? static_cast<unsigned>(pick(0, 0xFFFF)) : static_cast<unsigned>(pick(0, 3));
        const unsigned high = static_cast<unsigned>(pick(0, 0xFFFF));
        if (id == IDM_DRAW_FUNCTION) shown_ = true;
        if (id == IDM_CLEAR_SCREEN) shown_ = false;
        win32::post_to_top_window(WM_COMMAND, id | (high << 16), 0);
    }

    void resize(HeadlessHost& host) { resize_to(host, side(), side()); }

    // Menu clicks where both items fit on the bar; a command otherwise.
    void click(HeadlessHost& host)
    {
        const bool draw = pick(0, 1) == 0;
        if (width_ < 200) {
            command(host);
            return;
        }
        const auto point = win32::menu_item_center(draw ? "Draw function" : "Clear screen");
        host.push(Event(EventKind::pointer_move, *point));
        host.push(Event(EventKind::button_down, *point));
        host.push(Event(EventKind::button_up, *point));
        shown_ = draw;
    }

    void invalidate()
    {
        // Corners may lie up to 50 outside the client area and may be inverted. The model does not
        // change here, so the next check expects the same picture.
        const RECT rect{pick(-50, width_ + 50), pick(-50, height_ + 50), pick(-50, width_ + 50), pick(-50, height_ + 50)};
        InvalidateRect(win32::top_window(), pick(0, 3) == 0 ? nullptr : &rect, pick(0, 1));
    }

    std::mt19937 random_;
    // The first check runs before any resize, so these starting values must match the client area
    // the program opens with.
    int width_ = 384;
    int height_ = 96;
    bool shown_ = false;
};

TEST_F(ProgramTest, RandomWalkKeepsFrameStateAndObjectsRight)
{
    const char* chosen = std::getenv("PLOTVANE_WALK_SEED");
    const unsigned seed = chosen != nullptr ? static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)) : 20261222u;
    win32::set_trace_stream(nullptr);
    Walk walk(seed);
    const std::size_t objects = win32::live_gdi_objects();
    std::vector<HeadlessHost::Step> steps;
    int step_number = 0;
    // After the first failure the random steps stop acting and nothing more is reported, but steps
    // are still counted and the program is still closed.
    bool failed = false;
    // Each step begins with this check, so it judges what the step before it caused; the closing
    // step judges the last action.
    auto check = [&] {
        if (failed) return;
        const std::string problem = walk.check(view(), objects);
        if (!problem.empty()) {
            failed = true;
            ADD_FAILURE() << "seed " << seed << ", step " << step_number << ": " << problem;
        }
    };
    for (int width : {0, 1, 19, 20, 21}) {
        for (int height : {0, 1, 19, 20, 21}) {
            steps.push_back([&, width, height](HeadlessHost& h) {
                check();
                ++step_number;
                walk.resize_to(h, width, height);
            });
        }
    }
    while (static_cast<int>(steps.size()) < kSteps) {
        steps.push_back([&](HeadlessHost& h) {
            check();
            ++step_number;
            if (!failed) walk.act(h);
        });
    }
    steps.push_back([&](HeadlessHost& h) {
        check();
        h.push(Event(EventKind::close));
    });
    EXPECT_EQ(run(std::move(steps)), 0) << "seed " << seed;
    EXPECT_EQ(step_number, kSteps) << "seed " << seed;
}

}  // namespace

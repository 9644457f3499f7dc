/*
 * Runs the whole curve-plotting program against a headless host and checks the pixels, menu
 * commands, resizing, start-up failures and shutdown that result. A test hands run() a list of
 * steps and, optionally, a client size; one step injects input and the next looks at the window
 * once that input has been handled. Expectations therefore belong in the step after the click,
 * command or resize they concern. Steps read the framebuffer through view(), count messages
 * through delivered(), and look directly at the program's globals plotState, curveShown and
 * clientRect. Tests that run the program more than once call TearDown() and SetUp() themselves
 * between runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "plot/curve.h"
#include "plot/mapping.h"
#include "program_fixture.h"
#include "shell/shell.h"
#include "win32/gdi/dc.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"

namespace {

using testing_support::ClientView;
using testing_support::Event;
using testing_support::HeadlessHost;
using testing_support::kBlack;
using testing_support::kCurveBlue;
using testing_support::kPanelGrey;
using testing_support::ProgramTest;

// Reads the program's global state, so it works inside a step and also after run() has returned,
// when it gives the last points computed. Pairs are used because they compare with == and
// googletest prints their values on failure.
std::vector<std::pair<int, int>> current_points()
{
    std::vector<std::pair<int, int>> points;
    for (const DevicePoint& p : plotState.curvePoints) points.emplace_back(p.x, p.y);
    return points;
}

// Every pixel is margin black or panel grey, the panel exactly the client area inset by 10.
void ExpectEmptyPanel(const ClientView& v)
{
    // ASSERT_EQ returns from this helper at the first wrong pixel, which avoids thousands of
    // failures, but the calling step carries on. At 384 by 96 the panel covers columns 10 to 373
    // and rows 10 to 85. At a width or height of 20 or less the panel condition can't hold, so all
    // pixels are expected to be black.
    for (int y = 0; y < v.height(); ++y) {
        for (int x = 0; x < v.width(); ++x) {
            const bool in_panel = x >= 10 && x < v.width() - 10 && y >= 10 && y < v.height() - 10;
            ASSERT_EQ(v.at(x, y), in_panel ? kPanelGrey : kBlack) << x << "," << y;
        }
    }
}

TEST_F(ProgramTest, FirstPaintShowsTheEmptyPanelWithPointsComputed)
{
    const std::size_t objects = win32::live_gdi_objects();
    // Wipes points left by an earlier run in the same process, so the coordinates checked below
    // must come from this run's first paint even though no curve is shown.
    std::memset(&plotState, 0, sizeof plotState);
    const int status = run({[&](HeadlessHost&) {
        const ClientView v = view();
        EXPECT_EQ(v.width(), 384);
        EXPECT_EQ(v.height(), 96);
        ExpectEmptyPanel(v);
        EXPECT_FALSE(curveShown);
        // clientRect holds the inset panel rather than the full client area: 384 - 10 = 374 and 96
        // - 10 = 86.
        EXPECT_EQ(clientRect.left, 10);
        EXPECT_EQ(clientRect.top, 10);
        EXPECT_EQ(clientRect.right, 374);
        EXPECT_EQ(clientRect.bottom, 86);
        EXPECT_EQ(plotState.curvePoints[0].x, 15);
        EXPECT_EQ(plotState.curvePoints[0].y, 48);
        EXPECT_EQ(plotState.curvePoints[19].x, 370);
        // Counted while the window is still up, so anything a paint created must already have been
        // released by this step, not merely at exit.
        EXPECT_EQ(win32::live_gdi_objects(), objects);
    }});
    EXPECT_EQ(status, 0);
}

TEST_F(ProgramTest, DrawShowsTheCurveOf420By140AndLeaksNoPen)
{
    const std::size_t objects = win32::live_gdi_objects();
    run({[](HeadlessHost& h) { click(h, "Draw function"); },
         [&](HeadlessHost&) {
             EXPECT_TRUE(curveShown);
             const ClientView v = view();
             EXPECT_EQ(v.at(15, 70), kCurveBlue) << "the polyline starts on its first point";
             EXPECT_NE(v.at(405, 70), kCurveBlue) << "and never lights its last";
             EXPECT_EQ(v.at(118, 15), kCurveBlue);
             EXPECT_EQ(v.at(303, 124), kCurveBlue);
             for (int y = 0; y < v.height(); ++y) {
                 for (int x = 0; x < v.width(); ++x) {
                     const bool margin = x < 10 || x >= 410 || y < 10 || y >= 130;
                     // ASSERT inside a step leaves only that lambda; the program keeps running and
                     // the checks after run() still execute.
                     if (margin) ASSERT_EQ(v.at(x, y), kBlack) << x << "," << y;
                     else ASSERT_TRUE(v.at(x, y) == kPanelGrey || v.at(x, y) == kCurveBlue) << x << "," << y;
                 }
             }
             // Every segment is x-major, so the curve is one pixel in each column from 15 to 404.
             EXPECT_EQ(v.count(kCurveBlue), 390);
             // The total of 390 alone could hide a gap in one column made up by two pixels in
             // another, so each column is counted separately. Column 405 is left out because the
             // polyline stops one pixel short of its last point.
             for (int x = 15; x < 405; ++x) {
                 int in_column = 0;
                 for (int y = 0; y < v.height(); ++y) in_column += v.at(x, y) == kCurveBlue;
                 EXPECT_EQ(in_column, 1) << "column " << x;
             }
             EXPECT_EQ(win32::live_gdi_objects(), objects);
         }},
        std::pair{420, 140});
    EXPECT_EQ(current_points().front(), (std::pair{15, 70}));
    EXPECT_EQ(current_points().back(), (std::pair{405, 70}));
}

TEST_F(ProgramTest, CommandsRepaintEvenWhenNothingChanges)
{
    // Lives outside the steps so that the picture stored by one step can be compared in a later
    // one.
    win32::gdi::Pixels first_curve;
    run({[&](HeadlessHost& h) {
             // Emptying the trace just before the click keeps the start-up paint out of the
             // counts, so the 1 expected in the next step belongs to this click alone.
             forget_trace();
             click(h, "Clear screen");
         },
         [&](HeadlessHost& h) {
             EXPECT_EQ(delivered("WM_PAINT"), 1) << "clearing an empty panel still repaints";
             EXPECT_EQ(delivered("WM_ERASEBKGND"), 1);
             ExpectEmptyPanel(view());
             click(h, "Draw function");
         },
         [&](HeadlessHost& h) {
             first_curve = view().fb->pixels;
             forget_trace();
             click(h, "Draw function");
         },
         [&](HeadlessHost&) {
             EXPECT_EQ(delivered("WM_PAINT"), 1);
             EXPECT_EQ(view().fb->pixels, first_curve) << "the same curve again";
         }});
}

TEST_F(ProgramTest, HighWordIsIgnoredAndUnknownIdentifiersDoNothing)
{
    // The value is 0x00010001: low word 1, the draw identifier, and high word 1, which Win32 uses
    // to mark a command that came from an accelerator.
    run({[](HeadlessHost&) { command(1 | (1u << 16)); },
         [&](HeadlessHost&) {
             EXPECT_TRUE(curveShown) << "an accelerator's command acts like the menu item";
             EXPECT_GT(view().count(kCurveBlue), 300);
             forget_trace();
             command(3);
         },
         [&](HeadlessHost&) {
             EXPECT_TRUE(curveShown);
             EXPECT_EQ(delivered("WM_COMMAND"), 1);
             EXPECT_EQ(delivered("WM_PAINT"), 0) << "identifier 3 invalidates nothing";
             // The value is 0xFFFF0002. Comparing the whole parameter with 2 would miss it, so the
             // panel clears only if the low word alone is used.
             command(2 | (0xFFFFu << 16));
         },
         [&](HeadlessHost&) {
             EXPECT_FALSE(curveShown);
             ExpectEmptyPanel(view());
         }});
}

TEST_F(ProgramTest, CurveFollowsAResize)
{
    run({[](HeadlessHost& h) { click(h, "Draw function"); },
         [](HeadlessHost& h) {
             // The resize travels through the host's event queue like user input, so its effect is
             // visible only in the following step.
             Event event(testing_support::EventKind::resize);
             event.width = 420;
             event.height = 140;
             h.push(event);
         },
         [&](HeadlessHost&) {
             EXPECT_TRUE(curveShown);
             EXPECT_EQ(view().width(), 420);
             // (118, 15) is the pixel that is also lit when the window starts at 420 by 140, so
             // the points must have been recomputed for the new size rather than kept from the 384
             // by 96 start.
             EXPECT_EQ(current_points()[5], (std::pair{118, 15}));
             EXPECT_EQ(view().at(118, 15), kCurveBlue);
         }});
}

TEST_F(ProgramTest, PanelInvertsBelowTwentyPixels)
{
    // A 15 x 15 client area: the panel rectangle is (10, 10)-(5, 5), which fills mirrored
    // columns and rows 6 to 10; the curve, mapped into the same inverted rectangle, is drawn
    // mirrored too and reaches into the margin.
    run({[](HeadlessHost&) { command(IDM_DRAW_FUNCTION); },
         [&](HeadlessHost&) {
             ASSERT_TRUE(curveShown);
             const ClientView v = view();
             ASSERT_EQ(v.width(), 15);
             ASSERT_EQ(v.height(), 15);
             EXPECT_EQ(clientRect.left, 10);
             // The inset is applied without clamping: 15 - 10 = 5, which lies left of the left
             // edge at 10.
             EXPECT_EQ(clientRect.right, 5);
             int blue = 0;
             for (int y = 0; y < 15; ++y) {
                 for (int x = 0; x < 15; ++x) {
                     const bool mirrored_panel = x >= 6 && x <= 10 && y >= 6 && y <= 10;
                     const auto p = v.at(x, y);
                     blue += p == kCurveBlue;
                     // The curve may cover panel and margin alike, so blue pixels are skipped here
                     // and the background rule is applied to the remaining ones only.
                     if (p != kCurveBlue) {
                         EXPECT_EQ(p, mirrored_panel ? kPanelGrey : kBlack) << x << "," << y;
                     }
                 }
             }
             EXPECT_GT(blue, 5) << "the mirrored curve is drawn";
             EXPECT_GT(plotState.curvePoints[0].x, plotState.curvePoints[19].x) << "mirrored in x";
             const DevicePoint first = plotState.curvePoints[0];
             // Guards the pixel read below: in an inverted rectangle a point could fall outside
             // the 15 by 15 surface.
             ASSERT_TRUE(first.x >= 0 && first.x < 15 && first.y >= 0 && first.y < 15);
             EXPECT_EQ(v.at(first.x, first.y), kCurveBlue);
         }},
        std::pair{15, 15});
}

TEST_F(ProgramTest, ZeroSizedClientAreaPaintsNothingAndFailsNothing)
{
    for (const auto& size : {std::pair{0, 0}, std::pair{0, 40}, std::pair{40, 0}}) {
        // The checks inside the loop don't mention the size, so the trace adds it to their failure
        // messages.
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        // googletest has already called SetUp() before the body, so each pass closes that fixture
        // first and opens a new one. The WM_COMMAND count of exactly 1 below depends on nothing
        // carrying over from the previous size. The last fixture is closed by googletest.
        TearDown();
        SetUp();
        const int status = run({[](HeadlessHost&) { command(IDM_DRAW_FUNCTION); },
                                [&](HeadlessHost&) {
                                    EXPECT_TRUE(curveShown);
                                    EXPECT_EQ(view().width(), size.first);
                                    EXPECT_EQ(view().height(), size.second);
                                }},
                               size);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(delivered("WM_PAINT"), 0) << "an empty client area is never painted";
        EXPECT_EQ(delivered("WM_ERASEBKGND"), 0);
        EXPECT_EQ(delivered("WM_COMMAND"), 1);
    }
}

TEST_F(ProgramTest, EveryWayOfClosingEndsWithStatusZero)
{
    // Each entry is a single step that only queues input. The close box needs press and release at
    // the same point, and Alt+F4 sends both key events with alt set.
    const std::vector<std::pair<const char*, HeadlessHost::Step>> ways = {
        {"close box", [](HeadlessHost& h) {
             const auto box = *win32::close_box_center();
             h.push(Event(testing_support::EventKind::button_down, box));
             h.push(Event(testing_support::EventKind::button_up, box));
         }},
        {"alt+f4", [](HeadlessHost& h) {
             for (auto kind : {testing_support::EventKind::key_down, testing_support::EventKind::key_up}) {
                 Event event(kind);
                 event.key = VK_F4;
                 event.alt = true;
                 h.push(event);
             }
         }},
        {"window manager", [](HeadlessHost& h) { h.push(Event(testing_support::EventKind::close)); }},
    };
    for (const auto& [name, step] : ways) {
        bool after_close = false;
        // The second step is a probe: it can run only if the program is still waiting for input
        // after the close, and then it sets the flag.
        const int status = run({step, [&](HeadlessHost&) { after_close = true; }});
        EXPECT_EQ(status, 0) << name;
        EXPECT_FALSE(after_close) << name << ": the program ended right away";
        EXPECT_EQ(delivered("WM_DESTROY"), 1) << name;
        EXPECT_EQ(host->message_boxes().size(), 0u);
        // Comes after the checks because they still read the trace and the host of the finished
        // run. The SetUp() that follows leaves a live fixture for the next way, or for
        // googletest's own TearDown() after the last.
        TearDown();
        SetUp();
    }
}

TEST_F(ProgramTest, RefusedClassRegistrationShowsTheMessageAndEndsWithZero)
{
    win32::faults().refuse_class_registration = true;
    EXPECT_EQ(run({}), 0);
    ASSERT_EQ(host->message_boxes().size(), 1u);
    EXPECT_EQ(host->message_boxes()[0].caption, "Error");
    // The comparison is exact, including the lone carriage return between the two sentences.
    EXPECT_EQ(host->message_boxes()[0].text, "Error - can't register window class...\rProgram terminated");
    EXPECT_FALSE(host->shown()) << "no window was created";
    EXPECT_EQ(delivered("WM_CREATE"), 0);
}

TEST_F(ProgramTest, FailedWindowCreationEndsAtOnceWithZero)
{
    // Without a window no quit message can come; the program must not wait for one.
    win32::faults().refuse_window_creation = true;
    // Stays false only if the step is never reached, which shows that the program returned without
    // waiting for messages.
    bool waited = false;
    EXPECT_EQ(run({[&](HeadlessHost&) { waited = true; }}), 0);
    EXPECT_FALSE(waited) << "the program went into its message loop";
    EXPECT_EQ(host->message_boxes().size(), 0u);
}

TEST_F(ProgramTest, CommandLineAndShowStateAreIgnored)
{
    char name[] = "plotvane";
    char arg[] = "--anything";
    char* argv[] = {name, arg, arg, nullptr};
    // This test needs its own argument list, so it bypasses run(), registers the step on the host
    // and calls the entry point itself. The 384 by 96 expected is the same size as a start without
    // arguments.
    host->add_step([&](HeadlessHost&) {
        EXPECT_EQ(view().width(), 384);
        EXPECT_EQ(view().height(), 96);
    });
    EXPECT_EQ(win32::run_win_main(3, argv), 0);
}

// Text pixels depend on the font and FreeType, so only where they lie is checked.
TEST_F(ProgramTest, MenuBarAndCaptionTextLieInsideTheirBoxes)
{
    run({[&](HeadlessHost&) {
        const win32::user::Window& window = *win32::user::find_window(win32::top_window());
        const win32::gdi::Framebuffer& fb = *window.framebuffer;
        const win32::Rect bar = win32::user::menu_bar_rect(window);
        const win32::Rect items[] = {win32::user::menu_item_rect(window, 0), win32::user::menu_item_rect(window, 1)};
        int inked[2] = {0, 0};
        for (int y = bar.top; y < bar.bottom; ++y) {
            for (int x = bar.left; x < bar.right; ++x) {
                if (fb.at(x, y) == 0xC0C0C0) continue;
                // A pixel outside the first item is provisionally assigned to the second, so the
                // one assertion below catches ink that lies in neither box.
                const int item = items[0].contains({x, y}) ? 0 : 1;
                ASSERT_TRUE(items[item].contains({x, y})) << "ink outside the items at " << x << "," << y;
                ++inked[item];
            }
        }
        EXPECT_GT(inked[0], 20);
        EXPECT_GT(inked[1], 20);
        const win32::Rect caption = win32::user::caption_rect(window);
        int caption_ink = 0;
        // Only the first 100 columns are counted, so something drawn further right in the caption
        // can't stand in for the title.
        for (int y = caption.top; y < caption.bottom - 1; ++y)
            for (int x = caption.left; x < caption.left + 100; ++x) caption_ink += fb.at(x, y) != 0x000080;
        EXPECT_GT(caption_ink, 20) << "the title is written in the caption";
    }});
}

}  // namespace

namespace {

// The whole window's pixels after the program ran from a fresh start.
class RoadsTest : public ProgramTest {
protected:
    // Starts from a fresh fixture, then appends a capture step after the caller's steps, so the
    // picture includes the effect of the last one. The size comes back through the reference
    // parameter. The capture step refers to locals, which works because run() finishes before this
    // method returns. The fixture stays up afterwards, so callers can still query the last run.
    win32::gdi::Pixels picture_of(std::vector<HeadlessHost::Step> steps,
                                              std::optional<std::pair<int, int>> client, win32::Size& size)
    {
        TearDown();
        SetUp();
        win32::gdi::Pixels pixels;
        steps.push_back([&](HeadlessHost& h) {
            const win32::gdi::Framebuffer& fb = *h.last_surface().framebuffer;
            pixels = fb.pixels;
            size = {fb.width, fb.height};
        });
        // EXPECT rather than ASSERT, because a googletest ASSERT returns without a value and won't
        // compile in a function that returns one.
        EXPECT_EQ(run(std::move(steps), client), 0);
        return pixels;
    }
};

HeadlessHost::Step resize_step(int width, int height)
{
    // Copies width and height, since the step runs long after resize_step has returned.
    return [=](HeadlessHost& h) {
        Event event(testing_support::EventKind::resize);
        event.width = width;
        event.height = height;
        h.push(event);
    };
}

TEST_F(RoadsTest, SizingBeforeOrAfterTheFirstPaintGivesTheSameWindow)
{
    std::vector<std::pair<int, int>> sizes;
    // 26 by 26 gives 676 small sizes, covering empty client areas, inverted panels below 20 pixels
    // and the first upright ones from 21. With the seven larger sizes below that makes 683, each
    // run twice.
    for (int w = 0; w <= 25; ++w)
        for (int h = 0; h <= 25; ++h) sizes.emplace_back(w, h);
    for (const auto& larger : {std::pair{100, 50}, std::pair{384, 96}, std::pair{420, 140}, std::pair{60, 300},
                               std::pair{130, 7}, std::pair{1, 200}, std::pair{700, 1}}) {
        sizes.push_back(larger);
    }
    for (const auto& [w, h] : sizes) {
        win32::Size direct_size;
        win32::Size resized_size;
        const auto direct = picture_of({}, std::pair{w, h}, direct_size);
        // Opens at 420 by 140 and is resized before the capture step, whereas the first picture
        // opens at the wanted size at once.
        const auto resized = picture_of({resize_step(w, h)}, std::pair{420, 140}, resized_size);
        ASSERT_EQ(direct_size, resized_size) << w << "x" << h;
        // view() describes the most recent run, the resized one; the direct run is covered by
        // comparing the two pictures.
        EXPECT_EQ(view().width(), w);
        EXPECT_EQ(view().height(), h) << "--client means the client area, however the bar wraps";
        // Comparing inside ASSERT_TRUE makes a failure report just the size, where ASSERT_EQ would
        // try to print both pixel buffers.
        ASSERT_TRUE(direct == resized) << w << "x" << h << ": the two roads disagree";
    }
}

TEST_F(RoadsTest, NarrowWindowsWrapTheMenuBarAndTheCurveFitsTheShorterClientArea)
{
    // At 120 pixels the two items take a row each: 18 + 18 + 1 pixels of bar.
    run({[](HeadlessHost& h) { click(h, "Draw function"); },
         [&](HeadlessHost& h) {
             ASSERT_TRUE(curveShown);
             const win32::user::Window& window = *win32::user::main_window();
             EXPECT_EQ(win32::user::menu_bar_rect(window).height(), 2 * 18 + 1);
             EXPECT_EQ(view().height(), 60);
             // The sum is 132, of which 37 is the two-row menu bar; the bar adds to the outer
             // height and takes nothing from the 60 requested for the client area.
             EXPECT_EQ(h.last_surface().framebuffer->height, 60 + 8 + 19 + 37 + 8);
             EXPECT_EQ(clientRect.bottom, 50);
             EXPECT_EQ(current_points()[0], (std::pair{11, 30})) << "the middle of a 60-pixel-high client area";
             click(h, "Clear screen");
         },
         [&](HeadlessHost&) { EXPECT_FALSE(curveShown) << "the item on the second row takes clicks"; }},
        std::pair{120, 60});
}

TEST_F(RoadsTest, WideningTheWindowUnwrapsTheBarAndGivesTheRowBackToTheClientArea)
{
    run({resize_step(120, 60),
         [&](HeadlessHost& h) {
             EXPECT_EQ(view().height(), 60);
             Event wider(testing_support::EventKind::resize);
             // Width and height now measure the whole window, so 400 outside leaves 384 for the
             // client area. The outer height stays at 132 while the bar shrinks from 37 to 19
             // pixels, and those 18 pixels go to the client area: 60 + 18 = 78, with the panel
             // ending at 78 - 10 = 68.
             wider.size_of = win32::host::SizeOf::outer;
             wider.width = 400;
             wider.height = h.last_surface().framebuffer->height;
             h.push(wider);
         },
         [&](HeadlessHost&) {
             EXPECT_EQ(view().width(), 384);
             EXPECT_EQ(view().height(), 78) << "the same outer height, one row less of bar";
             EXPECT_EQ(clientRect.bottom, 68);
         }});
}

TEST_F(RoadsTest, DeferringTheEraseChangesNoPixel)
{
    struct Scenario {
        std::pair<int, int> client;
        std::vector<WPARAM> commands;
    };
    // The sizes cover each shape of panel: upright, inverted below 20, empty at exactly 20 where
    // both edges fall on 10, and a single column wide at 21.
    const Scenario scenarios[] = {
        {{384, 96}, {}},          {{420, 140}, {IDM_DRAW_FUNCTION}}, {{15, 15}, {IDM_DRAW_FUNCTION}},
        {{5, 5}, {IDM_DRAW_FUNCTION}}, {{1, 1}, {IDM_DRAW_FUNCTION}}, {{20, 20}, {IDM_DRAW_FUNCTION}},
        {{300, 200}, {IDM_DRAW_FUNCTION, IDM_CLEAR_SCREEN}}, {{21, 300}, {IDM_DRAW_FUNCTION}},
        // The mirrored curve reaches into the margin; clearing must erase it there.
        {{15, 15}, {IDM_DRAW_FUNCTION, IDM_CLEAR_SCREEN}}, {{5, 5}, {IDM_DRAW_FUNCTION, IDM_CLEAR_SCREEN}},
    };
    for (const Scenario& s : scenarios) {
        win32::gdi::Pixels pictures[2];
        for (int deferred = 0; deferred < 2; ++deferred) {
            // Must be set before picture_of, and has to outlast the fixture reset that picture_of
            // performs before running the program. Index 0 holds the immediate erase, index 1 the
            // deferred one.
            win32::gdi::set_deferred_erase(deferred == 1);
            std::vector<HeadlessHost::Step> steps;
            // Each command gets its own step, so a draw is handled before the clear that follows
            // it. The identifier is captured by value because the loop variable is gone when the
            // step runs.
            for (WPARAM id : s.commands) steps.push_back([id](HeadlessHost&) { command(id); });
            win32::Size size;
            pictures[deferred] = picture_of(std::move(steps), s.client, size);
        }
        win32::gdi::set_deferred_erase(true);
        EXPECT_TRUE(pictures[0] == pictures[1]) << s.client.first << "x" << s.client.second;
    }
}

}  // namespace

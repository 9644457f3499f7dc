// The window's state on the Wayland desktops people run, each nested in an Xvfb of its own:
// maximised and restored by a double click, by the caption's box and by the window menu,
// minimised and back, inactive and active again. Each state is what the desktop did, read in the
// trace, and shows as the snapshot shows it, read off the X root the compositor draws on.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "compositors.h"
#include "weston.h"
#include "snapshot.h"
#include "x11_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::Picture;
namespace fs = std::filesystem;

using e2e::snapshot;

using test_support::count_of;

// What differs from one desktop to the next.
struct Desktop {
    std::string name;
    // Starts the compositor on the display; its clients' environment.
    // Starts the compositor on the display, kept in `slot`; its clients' environment, or none.
    std::function<std::map<std::string, std::string>(const std::string& display, std::shared_ptr<void>& slot)> start;
    std::pair<int, int> output;  // the compositor's output, at the X screen's corner
    bool maximises = true;  // sway keeps a floating window as it is
    bool minimises = true;  // sway has no minimised state
    std::string back_from_minimised;  // xdotool's keys that bring the window back
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    void TearDown() override
    {
        other.reset();
        program.reset();
        compositor.reset();
        xvfb.reset();
    }
    void xdotool(const std::string& args) const
    {
        e2e::run_command("DISPLAY=" + xvfb->display() + " xdotool " + args + " >/dev/null 2>&1");
        std::this_thread::sleep_for(80ms);
    }
    void point(int x, int y) const { xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)); }
    void click(int x, int y, const std::string& button = "1") const
    {
        point(x, y);
        xdotool("click " + button);
    }
    void double_click(int x, int y) const
    {
        point(x, y);
        xdotool("click --repeat 2 --delay 80 1");
    }
    // A double click that must change the size: given once more when nothing came of it, as a
    // user would (under load Weston's move, begun at the first press, can swallow the second).
    bool double_click_sizes(int x, int y, const std::string& word, std::size_t times)
    {
        double_click(x, y);
        if (traced(word, times, 2s)) return true;
        double_click(x, y);
        return traced(word, times);
    }
    // The compositors draw the pointer on their output, and take the keys only while it is on
    // their window: it is parked on the output's last pixel, which no picture compared holds.
    void park() const { point(GetParam().output.first - 1, GetParam().output.second - 1); }
    std::optional<std::pair<int, int>> find_on_root(const Picture& pattern, std::chrono::milliseconds timeout = 5s)
    {
        park();
        e2e::Screen screen(xvfb->display());
        const auto until = std::chrono::steady_clock::now() + timeout;
        do {
            const Picture root = screen.capture_area(DefaultRootWindow(screen.display()), 0, 0, 1280, 1024);
            if (auto found = e2e::find(root, pattern)) return found;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    // Waits until the trace holds `word` `times` times.
    bool traced(const std::string& word, std::size_t times = 1, std::chrono::milliseconds timeout = 5s) const
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (count_of(program->stdout_text(), word) < times) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // The client size of the latest SIZE_MAXIMIZED.
    std::pair<int, int> maximised_size() const
    {
        const std::string trace = program->stdout_text();
        const std::size_t at = trace.rfind(" WM_SIZE wParam=0x2 lParam=0x");
        unsigned value = 0;
        if (at != std::string::npos) std::sscanf(trace.c_str() + at, " WM_SIZE wParam=0x2 lParam=0x%x", &value);
        return {static_cast<int>(value & 0xFFFF), static_cast<int>(value >> 16)};
    }
    // Maximised: the menu bar and the client area from the output's left edge, below the
    // caption at its top, as the snapshot draws them at that size. (The pointer, parked in the
    // output's corner, is drawn there by some compositors: that corner is left out.)
    ::testing::AssertionResult shows_maximised()
    {
        const auto [width, height] = maximised_size();
        if (width == 0) return ::testing::AssertionFailure() << "no SIZE_MAXIMIZED";
        const Picture expected = snapshot("--client " + std::to_string(width) + "x" + std::to_string(height) + " --whole-window")
                                     .crop(8, 27, width, height + 19);
        park();
        e2e::Screen screen(xvfb->display());
        int differing = 0;
        const auto until = std::chrono::steady_clock::now() + 5s;
        do {
            const Picture seen = screen.capture_area(DefaultRootWindow(screen.display()), 0, 19, width, height + 19);
            differing = 0;
            for (int y = 0; y < expected.height; ++y)
                for (int x = 0; x < expected.width; ++x) {
                    const bool pointer = x >= expected.width - 64 && y >= expected.height - 64;
                    differing += !pointer && seen.pixel(x, y) != expected.pixel(x, y);
                }
            if (differing == 0) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return ::testing::AssertionFailure() << differing << " pixels differ from the maximised snapshot's";
    }

    std::unique_ptr<e2e::Xvfb> xvfb;
    std::shared_ptr<void> compositor;
    std::unique_ptr<e2e::Child> program;
    std::unique_ptr<e2e::Child> other;
    std::map<std::string, std::string> env;
};

constexpr int kCaptionY = 15;

TEST_P(DesktopTest, MaximiseRestoreMinimiseAndActivationAreTheDesktops)
{
    const Desktop& desktop = GetParam();
    xvfb = std::make_unique<e2e::Xvfb>("1280x1024x24");
    // The pointer starts off the compositor's window: Weston follows the pointer once it has
    // entered its window, and one already inside when it opens may never have.
    point(1279, 1023);
    env = desktop.start(xvfb->display(), compositor);
    ASSERT_FALSE(env.empty()) << desktop.name << " did not start";
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    const Picture corner = snapshot("--whole-window").crop(0, 0, 150, 40);
    const auto at = find_on_root(corner);
    ASSERT_TRUE(at.has_value()) << "the window with its frame: " << program->stderr_text();
    const auto [x, y] = *at;

    // By a double click on the caption; back by the restore box.
    if (!desktop.maximises) double_click(x + 150, y + kCaptionY);
    if (!desktop.maximises) {
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(count_of(program->stdout_text(), " WM_SIZE wParam=0x2 "), 0u) << "nothing maximised, nothing said";
        EXPECT_EQ(find_on_root(corner), at) << "the window as it was";
    }
    if (desktop.maximises) {
    ASSERT_TRUE(double_click_sizes(x + 150, y + kCaptionY, " WM_SIZE wParam=0x2 ", 1)) << "SIZE_MAXIMIZED by the double click";
    EXPECT_TRUE(shows_maximised());
    const int width = maximised_size().first;
    click(width - 28, 9);  // the middle box, the restore box now
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x600180", 2)) << "SIZE_RESTORED by the box, at its size";
    const auto restored = find_on_root(corner);
    ASSERT_TRUE(restored.has_value()) << "restored with its frame";

    // By the maximise box; back by the window menu.
    click(restored->first + 364, restored->second + 17);
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x2 ", 2)) << "SIZE_MAXIMIZED by the box";
    EXPECT_TRUE(shows_maximised());
    click(300, 9, "3");
    ASSERT_TRUE(traced(" WM_INITMENUPOPUP ", 1));
    xdotool("key r");
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x600180", 3)) << "SIZE_RESTORED by the window menu";

    // By the window menu; back by a double click on the maximised caption.
    const auto again = find_on_root(corner);
    ASSERT_TRUE(again.has_value());
    click(again->first + 150, again->second + kCaptionY, "3");
    ASSERT_TRUE(traced(" WM_INITMENUPOPUP ", 2));
    xdotool("key x");
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x2 ", 3)) << "SIZE_MAXIMIZED by the window menu";
    EXPECT_TRUE(shows_maximised());
    ASSERT_TRUE(double_click_sizes(300, 9, " WM_SIZE wParam=0x0 lParam=0x600180", 4)) << "SIZE_RESTORED by the double click";
    }

    // Another program's window takes the focus: the caption goes inactive; a click on it
    // makes it active again. (Dragged to the output's corner first: the compositors put the
    // new window in the middle, over the first if it were there.)
    const auto before = find_on_root(corner);
    ASSERT_TRUE(before.has_value());
    point(before->first + 120, before->second + kCaptionY);
    xdotool("mousedown 1");
    for (int step = 1; step <= 5; ++step) {
        point(before->first + 120 + (20 - before->first) * step / 5, before->second + kCaptionY + (20 - before->second) * step / 5);
    }
    xdotool("mouseup 1");
    ASSERT_TRUE(find_on_root(corner).has_value());
    const std::size_t inactive_before = count_of(program->stdout_text(), " WM_NCACTIVATE wParam=0x0 ");
    other = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    ASSERT_TRUE(traced(" WM_NCACTIVATE wParam=0x0 ", inactive_before + 1)) << "inactive";
    const auto inactive = find_on_root(snapshot("--do focus-out --whole-window").crop(0, 0, 150, 40));
    EXPECT_TRUE(inactive.has_value()) << "the caption in the inactive colours";
    if (inactive) {
        const std::size_t active_before = count_of(program->stdout_text(), " WM_NCACTIVATE wParam=0x1 ");
        click(inactive->first + 100, inactive->second + kCaptionY);
        other.reset();
        EXPECT_TRUE(traced(" WM_NCACTIVATE wParam=0x1 ", active_before + 1)) << "active again";
    }
    // Minimised by its box, where the desktop minimises, and back. No compositor says it
    // minimised a window (xdg-shell has no such state): the window is never claimed minimised.
    const auto shown = find_on_root(corner);
    ASSERT_TRUE(shown.has_value());
    const std::size_t inactive_now = count_of(program->stdout_text(), " WM_NCACTIVATE wParam=0x0 ");
    const std::size_t minimise_asked = count_of(program->stdout_text(), " WM_SYSCOMMAND wParam=0xf020 ");
    click(shown->first + 348, shown->second + 17);
    if (desktop.minimises) {
        ASSERT_TRUE(traced(" WM_SYSCOMMAND wParam=0xf020 ", minimise_asked + 1)) << "the minimise box";
        EXPECT_FALSE(find_on_root(corner, 300ms).has_value()) << "the desktop hides it";
        // (Weston's shell has no way back.)
        if (!desktop.back_from_minimised.empty()) {
            xdotool("key " + desktop.back_from_minimised);
            EXPECT_TRUE(find_on_root(corner).has_value()) << "shown again";
        }
    } else {
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(count_of(program->stdout_text(), " WM_NCACTIVATE wParam=0x0 "), inactive_now) << "still active";
        EXPECT_TRUE(find_on_root(corner).has_value()) << "and shown";
    }
    EXPECT_EQ(count_of(program->stdout_text(), " WM_SIZE wParam=0x1 "), 0u) << "nothing claimed minimised";
    if (desktop.minimises && desktop.back_from_minimised.empty()) return;

    other.reset();
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0) << "Alt+F4";
}

std::map<std::string, std::string> traced(std::map<std::string, std::string> env)
{
    env["W32_TRACE"] = "1";
    env["W32_HOST"] = "wayland";
    return env;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopTest,
    ::testing::Values(
        Desktop{"mutter", [](const std::string& display, std::shared_ptr<void>& slot) { return e2e::keep<e2e::Mutter>(slot, display); },
                {1024, 768}, true, true, "alt+Tab"},
        Desktop{"KWin", [](const std::string& display, std::shared_ptr<void>& slot) { return e2e::keep<e2e::KWin>(slot, display); },
                {1024, 768}, true, true, "alt+Tab"},
        Desktop{"sway",
                [](const std::string& display, std::shared_ptr<void>& slot) {
                    return e2e::keep<e2e::Sway>(slot, display,
                                           "for_window [app_id=\"org.plotvane.Plotvane\"] floating enable, border csd\n");
                },
                {1024, 768}, false, false, ""},
        Desktop{"Weston",
                [](const std::string& display, std::shared_ptr<void>& slot) {
                    auto env = e2e::keep<e2e::Weston>(slot, display, 1);
                    return env.empty() ? env : traced(env);
                },
                {800, 600}, true, true, ""}),
    [](const ::testing::TestParamInfo<Desktop>& param) { return param.param.name; });

}  // namespace

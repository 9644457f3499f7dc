// The window at the desktop's scale, drawn in device pixels: X11 by Xft.dpi, KWin at fractional
// scales through wp_fractional_scale_v1 and wp_viewporter, sway at its whole scales. On each,
// the pixels the desktop shows are the snapshot's at that scale, and clicks land on the items
// under the pointer.
#include <gtest/gtest.h>
#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "compositors.h"
#include "weston.h"
#include "snapshot.h"
#include "x11_session.h"
#include "win32/device_scale.h"

namespace {

using namespace std::chrono_literals;
using e2e::Picture;
using win32::Scale;
namespace fs = std::filesystem;

using e2e::snapshot;

std::string scale_text(Scale s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", s.value());
    return text;
}

// Logical points of the 400 x 150 window.
constexpr int kDrawX = 50, kMenuY = 36, kCaptionY = 15;
// Its menu bar and client area, as an X window manager leaves them to the program.
constexpr win32::Rect kBelowCaption{8, 27, 392, 142};

class ScaleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        program.reset();
        xvfb.reset();
    }
    void xdotool(const std::string& args) const
    {
        e2e::run_command("DISPLAY=" + xvfb->display() + " xdotool " + args + " >/dev/null 2>&1");
        std::this_thread::sleep_for(50ms);
    }
    // The pointer to the device pixel of logical point (x, y) of a window whose picture's
    // (0, 0) is at `at` on the screen.
    void point_at(std::pair<int, int> at, Scale s, int x, int y) const
    {
        xdotool("mousemove --sync " + std::to_string(at.first + win32::to_device(x, s) + win32::to_device(1, s) / 2) + " " +
                std::to_string(at.second + win32::to_device(y, s) + win32::to_device(1, s) / 2));
    }
    std::optional<std::pair<int, int>> find_on_root(const Picture& pattern, int width, int height)
    {
        e2e::Screen screen(xvfb->display());
        const auto until = std::chrono::steady_clock::now() + 5s;
        do {
            if (auto found = e2e::find(screen.capture_area(DefaultRootWindow(screen.display()), 0, 0, width, height), pattern))
                return found;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    // The first buffer the program created, as WAYLAND_DEBUG tells it: width and height.
    std::pair<int, int> first_buffer() const
    {
        std::string protocol;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while ((protocol = program->stderr_text()).find("create_buffer(") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        int width = 0, height = 0;
        const std::size_t at = protocol.find("create_buffer(");
        if (at != std::string::npos) std::sscanf(protocol.c_str() + at, "create_buffer(new id wl_buffer@%*d, %*d, %d, %d", &width, &height);
        return {width, height};
    }

    std::unique_ptr<e2e::Xvfb> xvfb;
    std::unique_ptr<e2e::Child> program;
};

// The X server's resources say Xft.dpi: the window is dpi / 96 times as large, its pixels are
// the snapshot's at that scale, and a click on Draw function at its scaled place draws.
TEST_F(ScaleTest, OnX11EachXftDpiIsItsScaleAndClicksLand)
{
    for (const auto& [dpi, s] : {std::pair{"120", Scale{5, 4}}, std::pair{"144", Scale{3, 2}}, std::pair{"192", Scale{2, 1}}}) {
        SCOPED_TRACE(std::string("Xft.dpi ") + dpi);
        xvfb = std::make_unique<e2e::Xvfb>();
        auto owned_screen = std::make_unique<e2e::Screen>(xvfb->display());
        e2e::Screen& screen = *owned_screen;
        const std::string resources = std::string("Xft.dpi:\t") + dpi + "\n";
        XChangeProperty(screen.display(), DefaultRootWindow(screen.display()), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        XSync(screen.display(), False);
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY},
                                               std::map<std::string, std::string>{{"DISPLAY", xvfb->display()}, {"W32_HOST", "x11"}});
        const auto window = screen.find_window("Plotvane", 5s);
        ASSERT_TRUE(window.has_value()) << program->stderr_text();
        const win32::Rect device = win32::to_device(kBelowCaption, s);
        EXPECT_EQ(screen.size(*window), (std::pair{device.width(), device.height()}));
        const auto shows = [&](const Picture& whole) {
            const Picture expected = whole.crop(device.left, device.top, device.width(), device.height());
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (screen.capture(*window) == expected) return true;
                std::this_thread::sleep_for(20ms);
            }
            return false;
        };
        const std::string at = "--scale " + scale_text(s) + " --whole-window";
        EXPECT_TRUE(shows(snapshot(at))) << "the snapshot at " << scale_text(s);
        // Where the program put its window: its corner at the root's (0, 0).
        point_at({0, 0}, s, kDrawX, kMenuY);
        xdotool("click 1");
        EXPECT_TRUE(shows(snapshot("--do draw " + at))) << "Draw function, clicked at its scaled place";
        screen.send_delete_window(*window);
        EXPECT_EQ(program->wait(5s), 0);
        program.reset();
        owned_screen.reset();  // before its server
        xvfb.reset();
    }
}

// KWin offers fractional scales: the buffer is the window's device size, the viewport gives
// its logical size, and KWin's output shows the snapshot at that scale pixel for pixel. At
// 1.5 the menu bar and the window menu take clicks at their scaled places.
TEST_F(ScaleTest, OnKWinAtFractionalScalesTheBufferIsDeviceSizedAndShowsTheSnapshot)
{
    ASSERT_TRUE(e2e::KWin::available()) << "kwin_wayland is one of the test packages";
    for (const Scale s : {Scale{5, 4}, Scale{3, 2}}) {
        SCOPED_TRACE("scale " + scale_text(s));
        xvfb = std::make_unique<e2e::Xvfb>("1600x1200x24");
        e2e::KWin kwin(xvfb->display(), scale_text(s));
        ASSERT_TRUE(kwin.running());
        auto env = kwin.client_env();
        env["WAYLAND_DEBUG"] = "1";
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
        const win32::Rect device = win32::to_device(win32::Rect{0, 0, 400, 150}, s);
        EXPECT_EQ(first_buffer(), (std::pair{device.width(), device.height()})) << "the first buffer is at the scale";
        const auto screen_width = win32::to_device(1024, s), screen_height = win32::to_device(768, s);
        const std::string at = "--scale " + scale_text(s) + " --whole-window";
        const auto shown = find_on_root(snapshot(at), screen_width, screen_height);
        ASSERT_TRUE(shown.has_value()) << "the snapshot at " << scale_text(s) << " on KWin's output";
        const std::string protocol = program->stderr_text();
        EXPECT_NE(protocol.find("wp_viewport@"), std::string::npos);
        EXPECT_NE(protocol.find(".set_destination(400, 150)"), std::string::npos) << "shown at its logical size";
        if (s == Scale{3, 2}) {
            point_at(*shown, s, kDrawX, kMenuY);
            xdotool("click 1");
            EXPECT_TRUE(find_on_root(snapshot("--do draw " + at), screen_width, screen_height).has_value()) << "Draw function";
            point_at(*shown, s, 150, kCaptionY);
            xdotool("click 3");
            ASSERT_TRUE(program->wait_for_output(" WM_INITMENUPOPUP ", 5s)) << "the window menu";
            // Its Close item, where the snapshot's layout puts it.
            const std::string lines =
                test_support::run_captured(std::string(PLOTVANE_SNAPSHOT) + " --do right-click:150:15 --layout").out;
            const std::size_t close = lines.find("popup-item Close|");
            ASSERT_NE(close, std::string::npos) << lines;
            int left = 0, top = 0, right = 0, bottom = 0;
            std::sscanf(lines.c_str() + close, "popup-item Close| %d %d %d %d", &left, &top, &right, &bottom);
            point_at(*shown, s, (left + right) / 2, (top + bottom) / 2);
            xdotool("click 1");
            EXPECT_EQ(program->wait(5s), 0) << "Close, clicked at its scaled place";
        }
        program.reset();
    }
}

// Debian 12's sway has no fractional scales: at 1.5 its outputs say 2, and the window is drawn
// at 2 by the buffer's scale, with no viewport (sway shrinks it). At 2 the output shows the
// snapshot at 2.
TEST_F(ScaleTest, OnSwayTheWholeScaleOfItsOutputs)
{
    if (!e2e::Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    for (const char* output_scale : {"2", "1.5"}) {
        SCOPED_TRACE(std::string("sway at ") + output_scale);
        xvfb = std::make_unique<e2e::Xvfb>();
        e2e::Sway sway(xvfb->display(), std::string("output * scale ") + output_scale +
                                            "\nfor_window [app_id=\"org.plotvane.Plotvane\"] floating enable, border csd\n"
                                            "seat * hide_cursor 1\n");
        ASSERT_TRUE(sway.running()) << sway.log();
        auto env = sway.client_env();
        env["WAYLAND_DEBUG"] = "1";
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
        const std::pair<int, int> buffer = first_buffer();
        std::this_thread::sleep_for(500ms);
        const std::string protocol = program->stderr_text();
        EXPECT_EQ(protocol.find("wp_fractional_scale_v1@"), std::string::npos) << "sway offers no fractional scale";
        EXPECT_EQ(protocol.find(".set_destination("), std::string::npos);
        EXPECT_NE(protocol.find(".set_buffer_scale(2)"), std::string::npos);
        EXPECT_EQ(buffer.first % 2, 0);
        EXPECT_EQ(buffer.second % 2, 0);
        if (std::string(output_scale) == "2") {
            // The frame's corner with the caption's start: sway may size the window otherwise.
            const Picture corner = snapshot("--scale 2 --whole-window").crop(0, 0, 300, 80);
            EXPECT_TRUE(find_on_root(corner, 1024, 768).has_value()) << "the snapshot at 2 on sway's output";
        }
        xdotool("key alt+F4");
        EXPECT_EQ(program->wait(5s), 0);
        program.reset();
    }
}

// The output's scale changes while the window is shown (as on a move to another screen): the
// window is drawn again at the new scale, its size kept, and sway's output shows the snapshot at
// 2, whose first frame was at 1.
TEST_F(ScaleTest, OnSwayANewOutputScaleDrawsTheWindowAgainAtIt)
{
    if (!e2e::Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    xvfb = std::make_unique<e2e::Xvfb>();
    e2e::Sway sway(xvfb->display(), "for_window [app_id=\"org.plotvane.Plotvane\"] floating enable, border csd\n"
                                    "seat * hide_cursor 1\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    auto env = sway.client_env();
    env["WAYLAND_DEBUG"] = "1";
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    const Picture corner_at_1 = snapshot("--whole-window").crop(0, 0, 150, 40);
    ASSERT_TRUE(find_on_root(corner_at_1, 1024, 768).has_value()) << "shown at 1 first";
    // (sway frames the window itself at first: the first buffer may be the menu bar and client
    // area alone, 384 wide.)
    EXPECT_LE(first_buffer().first, 400) << "the first buffer at 1";
    ASSERT_EQ(sway.swaymsg("output * scale 2"), 0);
    const Picture corner_at_2 = snapshot("--scale 2 --whole-window").crop(0, 0, 300, 80);
    EXPECT_TRUE(find_on_root(corner_at_2, 1024, 768).has_value()) << "drawn again at 2";
    EXPECT_NE(program->stderr_text().find(".set_buffer_scale(2)"), std::string::npos);
    const std::string trace = program->stdout_text();
    EXPECT_EQ(test_support::count_of(trace, " WM_SIZE "), test_support::count_of(trace, " WM_SIZE wParam=0x0 lParam=0x600180\n"))
        << "the size stays:\n" << trace;
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

}  // namespace

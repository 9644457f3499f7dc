// plotvane on a real Wayland compositor: Weston's headless backend for pictures, its X11
// backend inside Xvfb for input (xdotool's clicks on Weston's window reach the client as
// Wayland input). Each test starts and stops its own servers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "compositors.h"
#include "key_codes.h"
#include "key_loops.h"
#include "weston.h"
#include "snapshot.h"
#include "x11_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::Picture;
using e2e::Weston;
using e2e::find;
using e2e::KWin;
using e2e::Sway;
namespace fs = std::filesystem;

using e2e::snapshot;

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists("/usr/bin/weston") || !fs::exists("/usr/bin/weston-screenshooter")) GTEST_SKIP() << "no Weston here";
    }
    void headless(int scale = 1) { weston = std::make_unique<Weston>("", scale); }
    void on_xvfb(int scale = 1)
    {
        xvfb = std::make_unique<e2e::Xvfb>(scale == 1 ? "1024x768x24" : "1700x1300x24");
        weston = std::make_unique<Weston>(xvfb->display(), scale);
        // Weston follows the pointer once it has entered its window, where it starts: it leaves
        // first, beyond the window's corner.
        xdotool(scale == 1 ? "mousemove --sync 1010 760" : "mousemove --sync 1690 1290");
        xdotool("mousemove --sync 700 590");
    }
    void TearDown() override
    {
        program.reset();
        weston.reset();
        xvfb.reset();
    }
    void start(std::map<std::string, std::string> extra = {})
    {
        auto env = weston->client_env();
        for (auto& [k, v] : extra) env[k] = v;
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    }
    // xdotool on the X server Weston's window is on; Weston's output starts at its (0, 0).
    void xdotool(const std::string& args) const
    {
        e2e::run_command("DISPLAY=" + xvfb->display() + " xdotool " + args + " >/dev/null 2>&1");
        std::this_thread::sleep_for(50ms);
    }
    // Weston draws the pointer into its screenshots: after each action it is parked beside the
    // window, where it covers none of it.
    void park(std::pair<int, int> at) const
    {
        const int x = at.first >= 40 ? at.first - 35 : at.first + 520;
        xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(at.second + 10));
    }
    // plotvane on Weston inside Xvfb, until its first picture shows: where the window lies.
    std::optional<std::pair<int, int>> start_shown(std::map<std::string, std::string> extra = {})
    {
        on_xvfb();
        start(std::move(extra));
        return weston->wait_for(snapshot("--whole-window"));
    }
    // The pointer to (dx, dy) of the window at `at`.
    void point_at(std::pair<int, int> at, int dx, int dy) const
    {
        xdotool("mousemove --sync " + std::to_string(at.first + dx) + " " + std::to_string(at.second + dy));
    }
    void click(std::pair<int, int> at, int dx, int dy) const
    {
        point_at(at, dx, dy);
        xdotool("click 1");
        park(at);
    }
    // A click on the panel, which does nothing, makes sure the window has the keyboard before
    // the keys a test sends (under load the keyboard can arrive after the first picture).
    void focus(std::pair<int, int> at) const { click(at, 200, 100); }
    // Drags from (dx, dy) of the window at `at` by (by_x, by_y); `moves` when the window follows.
    void drag(std::pair<int, int> at, int dx, int dy, int by_x, int by_y, bool moves) const
    {
        point_at(at, dx, dy);
        xdotool("mousedown 1");
        for (int step = 1; step <= 5; ++step) point_at(at, dx + by_x * step / 5, dy + by_y * step / 5);
        xdotool("mouseup 1");
        park(moves ? std::pair{at.first + by_x, at.second + by_y} : at);
    }

    std::unique_ptr<e2e::Xvfb> xvfb;
    std::unique_ptr<Weston> weston;
    std::unique_ptr<e2e::Child> program;
};

// Where the two menu items and the close box lie in the 400 x 150 window.
constexpr int kDrawX = 50, kClearX = 140, kMenuY = 36, kCloseX = 382, kCaptionY = 15;

TEST_F(WaylandTest, TheFirstPictureIsTheSnapshotsWholeWindow)
{
    headless();
    start();
    EXPECT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << program->stderr_text();
    EXPECT_FALSE(program->wait(0ms).has_value()) << "still running";
}

// Shown and left alone, with no session bus to find (the bridge tries again, less and less
// often), the program sleeps: far under a tenth of a processor over two seconds.
TEST_F(WaylandTest, AnIdleWindowWithoutABusSleeps)
{
    headless();
    start();
    ASSERT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << program->stderr_text();
    std::this_thread::sleep_for(500ms);
    const long before = test_support::cpu_ms(program->pid());
    std::this_thread::sleep_for(2s);
    const long used = test_support::cpu_ms(program->pid()) - before;
    ASSERT_GE(before, 0);
    EXPECT_LT(used, 200) << "ms of processor time while idle";
}

TEST_F(WaylandTest, MenuWorksByMouseAndKeyboard)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    click(*at, kDrawX, kMenuY);
    EXPECT_TRUE(weston->wait_for(snapshot("--do draw --whole-window")).has_value()) << "Draw function by the mouse";
    click(*at, kClearX, kMenuY);
    EXPECT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << "Clear screen by the mouse";
    xdotool("key F10 Return");
    EXPECT_TRUE(weston->wait_for(snapshot("--do draw --whole-window")).has_value()) << "F10, Enter";
    xdotool("key alt");
    xdotool("key Right Return");
    EXPECT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << "Alt, Right, Enter";
    click(*at, kCloseX, kCaptionY);
    EXPECT_EQ(program->wait(5s), 0) << "the close box";
}

TEST_F(WaylandTest, AReleaseOnAnotherItemRunsThatItem)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    click(*at, kDrawX, kMenuY);
    ASSERT_TRUE(weston->wait_for(snapshot("--do draw --whole-window")).has_value());
    // Pressed on Draw function, dragged along the bar, released on Clear screen: it clears.
    drag(*at, kDrawX, kMenuY, kClearX - kDrawX, 0, false);
    EXPECT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << "Clear screen ran";
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(WaylandTest, AnotherWindowTakingTheFocusGreysTheCaption)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    click(*at, kDrawX, kMenuY);
    ASSERT_TRUE(weston->wait_for(snapshot("--do draw --whole-window")).has_value());
    // A second program's window takes the focus.
    e2e::Child other(std::vector<std::string>{PLOTVANE_BINARY}, weston->client_env());
    EXPECT_TRUE(weston->wait_for(snapshot("--do draw,focus-out --whole-window")).has_value())
        << "the first window's caption in the inactive colours";
    EXPECT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << "the second one's active";
}

// Weston has no keyboard move or size: the window menu's Size is the layer's loop, the arrows
// size the window and reach nobody else, Esc gives the size back and Enter keeps it.
TEST_F(WaylandTest, TheWindowMenusSizeIsTheLayersLoopWhereTheCompositorHasNone)
{
    const auto at = start_shown({{"W32_TRACE", "1"}});
    ASSERT_TRUE(at.has_value());
    focus(*at);
    const auto sized = [&](std::size_t from, const std::string& size) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (program->stdout_text().find(size, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return program->stdout_text().find(size, from) != std::string::npos;
    };
    for (const char* ender : {"Escape", "Return"}) {
        SCOPED_TRACE(ender);
        const std::size_t from = program->stdout_text().size();
        xdotool("key alt+space");
        ASSERT_TRUE(sized(from, " WM_INITMENUPOPUP "));
        xdotool("key s");
        ASSERT_TRUE(sized(from, " WM_ENTERSIZEMOVE "));
        xdotool("key Right Right Down");
        // 384 x 96 grown by 16 and 8.
        EXPECT_TRUE(sized(from, " WM_SIZE wParam=0x0 lParam=0x680190\n")) << program->stdout_text().substr(from);
        xdotool(std::string("key ") + ender);
        ASSERT_TRUE(sized(from, " WM_EXITSIZEMOVE ")) << program->stdout_text().substr(from);
        const std::string loop = program->stdout_text().substr(from);
        EXPECT_EQ(loop.find(" WM_KEYDOWN wParam=0x27 "), std::string::npos) << loop;
        if (std::string(ender) == "Escape") {
            EXPECT_TRUE(sized(from + loop.find(" lParam=0x680190\n"), " WM_SIZE wParam=0x0 lParam=0x600180\n")) << "given back";
        }
    }
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(WaylandTest, AltSpaceOpensTheWindowMenuAndEscClosesIt)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    focus(*at);
    xdotool("key alt+space");
    // The popup below the caption's left end, Restore highlighted: as the snapshot draws it.
    EXPECT_EQ(weston->wait_for(snapshot("--do key:alt+space --whole-window")), at) << "the window menu";
    xdotool("key Down Down");
    EXPECT_EQ(weston->wait_for(snapshot("--do key:alt+space,key:down,key:down --whole-window")), at) << "Down, Down: Size";
    xdotool("key Escape");
    EXPECT_EQ(weston->wait_for(snapshot("--whole-window")), at) << "Esc closes it";
    xdotool("key alt+space");
    ASSERT_EQ(weston->wait_for(snapshot("--do key:alt+space --whole-window")), at);
    xdotool("key c");
    EXPECT_EQ(program->wait(5s), 0) << "Close by its letter";
}

// The keyboard moves to the popup and back: the window stays the active one throughout.
// The keypad, the locks, Pause and Print Screen through Weston, pressed by their keycodes.
TEST_F(WaylandTest, TheKeypadAndTheLocksGiveThePlatformsKeys)
{
    const auto at = start_shown({{"W32_TRACE", "1"}});
    ASSERT_TRUE(at.has_value());
    focus(*at);
    e2e::run_key_cases(
        e2e::keypad_cases(), [&](const std::vector<e2e::Stroke>& strokes) { ASSERT_TRUE(e2e::press_keys(xvfb->display(), strokes)); },
        [&] { return program->stdout_text(); });
}

TEST_F(WaylandTest, TheWindowMenuKeepsTheWindowActive)
{
    const auto at = start_shown({{"W32_TRACE", "1"}});
    ASSERT_TRUE(at.has_value());
    focus(*at);
    for (int round = 0; round < 2; ++round) {
        xdotool("key alt+space");
        ASSERT_TRUE(program->wait_for_output(" WM_INITMENUPOPUP ", 5s));
        xdotool("key Escape");
        std::this_thread::sleep_for(300ms);
    }
    const std::string trace = program->stdout_text();
    EXPECT_EQ(trace.find(" WM_NCACTIVATE wParam=0x0 "), std::string::npos) << "the caption never went inactive";
    EXPECT_EQ(weston->wait_for(snapshot("--whole-window")), at) << "and shows active";
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(WaylandTest, ARightClickOnTheCaptionOpensTheWindowMenuAndItsCloseCloses)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    point_at(*at, 150, kCaptionY);
    xdotool("click 3");
    // The pointer stays drawn over the popup's top-left corner: the rest of it is compared.
    const Picture menu = snapshot("--do right-click:150:15 --whole-window").crop(170, 40, 120, 95);
    EXPECT_EQ(weston->wait_for(menu), (std::pair{at->first + 170, at->second + 40})) << "the menu at the pointer";
    // A press outside closes it and does nothing more.
    click(*at, 350, 100);
    EXPECT_EQ(weston->wait_for(snapshot("--whole-window")), at) << "closed by a press elsewhere";
    point_at(*at, 150, kCaptionY);
    xdotool("click 3");
    ASSERT_EQ(weston->wait_for(menu), (std::pair{at->first + 170, at->second + 40}));
    // Close: the last item, 3 + 5 x 18 + 9 pixels below the popup's top, 18 high.
    click(*at, 200, kCaptionY + 111);
    EXPECT_EQ(program->wait(5s), 0) << "Close from the window menu";
}

// The compositor minimises, and says nothing of it (xdg-shell has no minimised state): the
// window is not claimed minimised.
TEST_F(WaylandTest, TheMinimiseBoxAsksTheCompositorWhichHidesTheWindow)
{
    const auto at = start_shown({{"W32_TRACE", "1"}});
    ASSERT_TRUE(at.has_value());
    click(*at, 348, 17);  // the minimise box
    ASSERT_TRUE(program->wait_for_output(" WM_SYSCOMMAND wParam=0xf020 ", 5s));
    std::this_thread::sleep_for(300ms);
    // The menu bar, which activation does not change, is nowhere on the output.
    EXPECT_FALSE(find(weston->screenshot(), snapshot("--whole-window").crop(8, 27, 300, 18)).has_value())
        << "the compositor hides the window";
    EXPECT_EQ(program->stdout_text().find(" WM_SIZE wParam=0x1 "), std::string::npos) << "no SIZE_MINIMIZED on a guess";
    EXPECT_FALSE(program->wait(0ms).has_value()) << "and the program runs on";
}

// Every menu loop ended every way leaves the keys fresh: F10 and Alt open the bar again.
TEST_F(WaylandTest, AfterEveryMenuLoopTheKeysAreFresh)
{
    const auto at = start_shown({{"W32_TRACE", "1"}});
    ASSERT_TRUE(at.has_value());
    focus(*at);
    e2e::run_key_loop_table({[this](const std::string& keys) { xdotool("key " + keys); },
                             [this, at] { click(*at, 300, 120); },
                             [this] { return program->stdout_text(); }});
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(WaylandTest, TheFrameMovesAndResizesTheWindowAndTheCurveFollows)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    click(*at, kDrawX, kMenuY);
    ASSERT_TRUE(weston->wait_for(snapshot("--do draw --whole-window")).has_value());
    drag(*at, 120, kCaptionY, 60, 40, true);
    const auto moved = weston->wait_for(snapshot("--do draw --whole-window"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, (std::pair{at->first + 60, at->second + 40})) << "the caption moves the window";
    drag(*moved, 399, 149, 100, 50, false);
    // 500 x 200 outside: a 484 x 146 client area below the caption and the one-row menu bar.
    EXPECT_TRUE(weston->wait_for(snapshot("--client 484x146 --do draw --whole-window")).has_value())
        << "the corner resizes the window and the curve follows";
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0) << "Alt+F4";
}

TEST_F(WaylandTest, TheMaximiseBoxFillsTheOutput)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    click(*at, 364, 17);  // the maximise box
    // Weston draws the pointer into its screenshots: parked in the output's bottom-right
    // corner it covers only pixels the comparison leaves out.
    xdotool("mousemove --sync 799 599");
    // The window lies at (-8, -8), its borders off the 800 x 600 output: the caption and menu
    // bar from the output's left edge, then an 800 x 562 client area at (0, 38).
    const Picture whole = snapshot("--client 800x562 --whole-window");
    const Picture client = whole.crop(8, 46, 790, 552);
    const auto maximised = weston->wait_for(client);
    ASSERT_TRUE(maximised.has_value()) << "the window fills the output";
    EXPECT_EQ(*maximised, (std::pair{0, 38}));
    // (Left of the caption's boxes: maximised, the middle one shows the restore glyph.)
    EXPECT_EQ(weston->screenshot().crop(0, 0, 700, 38), whole.crop(8, 8, 700, 38))
        << "the caption and menu bar from the output's edges, no border";
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

// The move is asked for at the caption's press; a second press soon after is still a double click.
TEST_F(WaylandTest, ADoubleClickOnTheCaptionOrTheWindowMenuMaximisesAndRestores)
{
    const auto at = start_shown();
    ASSERT_TRUE(at.has_value());
    point_at(*at, 150, kCaptionY);
    xdotool("click --repeat 2 --delay 80 1");
    xdotool("mousemove --sync 799 599");
    const Picture client = snapshot("--client 800x562 --whole-window").crop(8, 46, 790, 552);
    EXPECT_EQ(weston->wait_for(client), (std::pair{0, 38})) << "maximised";
    // The window menu restores it and maximises it again.
    xdotool("key alt+space");
    xdotool("key r");
    EXPECT_EQ(weston->wait_for(snapshot("--whole-window")), at) << "restored by the window menu, where it was";
    xdotool("key alt+space");
    xdotool("key x");
    EXPECT_EQ(weston->wait_for(client), (std::pair{0, 38})) << "maximised by the window menu";
    xdotool("mousemove --sync 300 9");  // the maximised caption, at the output's top
    xdotool("click --repeat 2 --delay 80 1");
    xdotool("mousemove --sync 799 599");
    EXPECT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << "restored to its size";
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(WaylandTest, TheFailureBoxIsItsOwnWindowUntilDismissed)
{
    on_xvfb();
    start({{"W32_FAULT", "register-class"}});
    const auto at = weston->wait_for(snapshot("--fault register-class"));
    ASSERT_TRUE(at.has_value()) << program->stderr_text();
    point_at(*at, 20, 40);
    xdotool("key Return");
    EXPECT_EQ(program->wait(5s), 0);
}

// The output's scale is known before the first frame: the first buffer is already at 2.
TEST_F(WaylandTest, ScaleTwoIsTheSnapshotAtTwoFromTheFirstBuffer)
{
    headless(2);
    start({{"WAYLAND_DEBUG", "1"}});
    EXPECT_TRUE(weston->wait_for(snapshot("--scale 2 --whole-window")).has_value());
    const std::string protocol = program->stderr_text();
    const std::size_t first = protocol.find("create_buffer(");
    ASSERT_NE(first, std::string::npos) << protocol;
    int width = 0, height = 0;
    std::sscanf(protocol.c_str() + first, "create_buffer(new id wl_buffer@%*d, %*d, %d, %d", &width, &height);
    EXPECT_EQ(width, 800) << protocol.substr(first, 60);
    EXPECT_EQ(height, 300);
    EXPECT_NE(protocol.find(".set_buffer_scale(2)"), std::string::npos);
}

// Over a window at scale 2 the cursor is its theme's at twice the size, shown at scale 2 with
// its hotspot in the surface's own pixels.
TEST_F(WaylandTest, AtScaleTwoTheCursorIsTheThemesAtTwiceItsSize)
{
    on_xvfb(2);
    // Weston draws the pointer into its screenshots: it waits on the output's last pixel, which
    // Weston's placement of a new window never covers.
    xdotool("mousemove --sync 1598 1198");
    start({{"WAYLAND_DEBUG", "1"}, {"XCURSOR_THEME", "Adwaita"}, {"XCURSOR_SIZE", "24"}});
    const auto at = weston->wait_for(snapshot("--scale 2 --whole-window"));
    ASSERT_TRUE(at.has_value()) << program->stderr_text();
    point_at(*at, 400, 200);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (program->stderr_text().find(".set_cursor(") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    const std::string protocol = program->stderr_text();
    const std::size_t call = protocol.find(".set_cursor(");
    ASSERT_NE(call, std::string::npos) << protocol;
    int surface = 0, hotspot_x = 0, hotspot_y = 0;
    ASSERT_EQ(std::sscanf(protocol.c_str() + call, ".set_cursor(%*u, wl_surface@%d, %d, %d)", &surface, &hotspot_x, &hotspot_y), 3)
        << protocol.substr(call, 80);
    const std::string cursor = "wl_surface@" + std::to_string(surface);
    EXPECT_NE(protocol.rfind(cursor + ".set_buffer_scale(2)", call), std::string::npos) << protocol;
    // The image the surface shows is 48 pixels: the buffer attached to it last before the call.
    const std::size_t attach = protocol.rfind(cursor + ".attach(wl_buffer@", call);
    ASSERT_NE(attach, std::string::npos);
    int buffer = 0;
    std::sscanf(protocol.c_str() + attach + cursor.size(), ".attach(wl_buffer@%d", &buffer);
    const std::size_t made = protocol.find("create_buffer(new id wl_buffer@" + std::to_string(buffer) + ",");
    ASSERT_NE(made, std::string::npos);
    int width = 0, height = 0;
    std::sscanf(protocol.c_str() + made, "create_buffer(new id wl_buffer@%*d, %*d, %d, %d", &width, &height);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 48);
    EXPECT_LE(hotspot_x, 24);
    EXPECT_LE(hotspot_y, 24);
}

TEST_F(WaylandTest, NoCompositorIsOneLineAndStatusOne)
{
    program = std::make_unique<e2e::Child>(
        std::vector<std::string>{PLOTVANE_BINARY},
        std::map<std::string, std::string>{{"W32_HOST", "wayland"}, {"WAYLAND_DISPLAY", "plotvane-nobody"}, {"DISPLAY", ""},
                                           {"XDG_RUNTIME_DIR", fs::temp_directory_path().string()}});
    EXPECT_EQ(program->wait(5s), 1);
    EXPECT_EQ(program->stderr_text(),
              "plotvane: cannot connect to the Wayland compositor 'plotvane-nobody': no compositor listens there\n");
    // Without XDG_RUNTIME_DIR a name has no socket to stand for, and the line says so.
    program = std::make_unique<e2e::Child>(
        std::vector<std::string>{PLOTVANE_BINARY},
        std::map<std::string, std::string>{{"W32_HOST", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""},
                                           {"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(program->wait(5s), 1);
    EXPECT_EQ(program->stderr_text(), "plotvane: cannot connect to the Wayland compositor 'wayland-0': XDG_RUNTIME_DIR is "
                                      "not set, so its socket cannot be found\n");
    // Not asked for Wayland: a compositor that does not answer leaves X11 to try, and with no
    // DISPLAY the one line says both.
    program = std::make_unique<e2e::Child>(
        std::vector<std::string>{PLOTVANE_BINARY},
        std::map<std::string, std::string>{{"W32_HOST", ""}, {"WAYLAND_DISPLAY", "plotvane-nobody"}, {"DISPLAY", ""},
                                           {"XDG_RUNTIME_DIR", fs::temp_directory_path().string()}});
    EXPECT_EQ(program->wait(5s), 1);
    EXPECT_EQ(program->stderr_text(), "plotvane: cannot connect to the Wayland compositor 'plotvane-nobody': no compositor "
                                      "listens there, and DISPLAY is not set\n");
}

TEST_F(WaylandTest, ACompositorKilledWhileRunningIsOneLineAndStatusOne)
{
    headless();
    start();
    ASSERT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value());
    weston->kill_now();
    const auto start_time = std::chrono::steady_clock::now();
    EXPECT_EQ(program->wait(5s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start_time, 1s);
    EXPECT_EQ(program->stderr_text(), "plotvane: lost the connection to the Wayland compositor; ending\n");
}

// HiDPI on X11: W32_SCALE=2 draws at twice the size, and clicks at doubled coordinates land.
TEST_F(WaylandTest, ScaleTwoOnX11IsCrispAndClicksLand)
{
    xvfb = std::make_unique<e2e::Xvfb>();
    e2e::Screen screen(xvfb->display());
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY},
                                           std::map<std::string, std::string>{{"DISPLAY", xvfb->display()}, {"W32_SCALE", "2"}});
    const auto window = screen.find_window("Plotvane", 5s);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(screen.size(*window), (std::pair{768, 230}));
    const auto shows = [&](const Picture& expected) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen.capture(*window) == expected) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    EXPECT_TRUE(shows(snapshot("--scale 2 --whole-window").crop(16, 54, 768, 230)));
    xdotool("mousemove --sync " + std::to_string(2 * kDrawX) + " " + std::to_string(2 * kMenuY) + " click 1");
    EXPECT_TRUE(shows(snapshot("--scale 2 --do draw --whole-window").crop(16, 54, 768, 230))) << "Draw function";
    screen.send_delete_window(*window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(WaylandTest, OnlyTheWaylandStackIsLoaded)
{
    headless();
    start();
    ASSERT_TRUE(weston->wait_for(snapshot("--whole-window")).has_value()) << program->stderr_text();
    const std::string maps = test_support::read_file("/proc/" + std::to_string(program->pid()) + "/maps");
    EXPECT_NE(maps.find("libwayland-client.so"), std::string::npos);
    for (const char* absent : {"libX11", "libxcb", "libXext", "libfreetype", "libfontconfig", "libpng"}) {
        EXPECT_EQ(maps.find(absent), std::string::npos) << absent << " is loaded on Wayland";
    }
}

TEST_F(WaylandTest, FullscreenFromTheFirstConfigureIsTheClientAreaAloneFromTheFirstBuffer)
{
    if (!fs::exists("/usr/lib/x86_64-linux-gnu/weston/kiosk-shell.so")) GTEST_SKIP() << "no kiosk shell";
    // The kiosk shell makes every toplevel fullscreen on the 800 x 600 output before its first
    // buffer; a first buffer of another size would be a protocol error that ends the program.
    weston = std::make_unique<Weston>("", 1, "kiosk-shell.so");
    auto env = weston->client_env();
    env["W32_TRACE"] = "1";
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    // Fullscreen, the client area alone fills the output: 800 x 600, counted as maximised.
    EXPECT_TRUE(program->wait_for_output(" WM_SIZE wParam=0x2 lParam=0x2580320", 5s))
        << "fullscreen on the output from the start";
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(program->wait(0ms).has_value()) << "still running: " << program->stderr_text();
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

// A compositor nested in Xvfb shows its output in an X window: the window is found on the root.
class NestedTest : public WaylandTest {
protected:
    std::optional<std::pair<int, int>> find_on_root(const Picture& pattern)
    {
        e2e::Screen screen(xvfb->display());
        const auto until = std::chrono::steady_clock::now() + 5s;
        do {
            if (auto found = find(screen.capture_area(DefaultRootWindow(screen.display()), 0, 0, 1024, 768), pattern)) return found;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    // Drags the caption at `at` by (60, 40) in five steps; where the window then is.
    std::optional<std::pair<int, int>> drag_caption(std::pair<int, int> at, const Picture& corner)
    {
        point_at(at, 120, kCaptionY);
        xdotool("mousedown 1");
        for (int step = 1; step <= 5; ++step) point_at(at, 120 + 12 * step, kCaptionY + 8 * step);
        xdotool("mouseup 1");
        return find_on_root(corner);
    }
    // The window's frame at its top-left corner with the caption's start: the compositor may
    // give the window another size.
    static Picture frame_corner() { return snapshot("--whole-window").crop(0, 0, 150, 40); }

    // The program, traced, on sway's Wayland or through its Xwayland as an X11 client, until
    // its window is active.
    ::testing::AssertionResult start_on_sway(const Sway& sway, bool x11)
    {
        if (!sway.running()) return ::testing::AssertionFailure() << sway.log();
        auto env = sway.client_env();
        std::vector<std::string> argv{PLOTVANE_BINARY};
        if (x11) {
            const auto [xwayland, authority] = sway.xwayland_display();
            if (xwayland.empty()) return ::testing::AssertionFailure() << "no Xwayland display: " << sway.log();
            env["DISPLAY"] = xwayland;
            env["XAUTHORITY"] = authority;
            env["WAYLAND_DISPLAY"] = "";
            env["W32_HOST"] = "x11";
            // Xwayland takes clients of sway's own user only.
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        }
        program = std::make_unique<e2e::Child>(argv, env);
        if (!program->wait_for_output(" WM_ACTIVATE wParam=0x1", 10s)) {
            return ::testing::AssertionFailure() << program->stderr_text() << sway.log();
        }
        std::this_thread::sleep_for(300ms);
        return ::testing::AssertionSuccess();
    }
};

TEST_F(NestedTest, WhereTheCompositorFramesTheWindowOnlyTheMenuBarAndClientAreaShow)
{
    if (!Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    // sway draws its own title bars (server-side decorations) and tiles every window.
    xvfb = std::make_unique<e2e::Xvfb>();
    Sway sway(xvfb->display(), "");
    ASSERT_TRUE(sway.running()) << sway.log();
    auto env = sway.client_env();
    env["WAYLAND_DEBUG"] = "1";
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    // The first buffer is the menu bar and client area alone: 384 x 115.
    std::string protocol;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while ((protocol = program->stderr_text()).find("create_buffer(") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    const std::size_t buffer = protocol.find("create_buffer(");
    ASSERT_NE(buffer, std::string::npos);
    EXPECT_NE(protocol.find(", 0, 384, 115, ", buffer), std::string::npos) << protocol.substr(buffer, 80);
    // Tiled, the client area is the tile less the menu bar.
    std::this_thread::sleep_for(500ms);
    protocol = program->stderr_text();
    int width = 0, height = 0;
    for (std::size_t at = protocol.find("xdg_toplevel@"); at != std::string::npos; at = protocol.find("xdg_toplevel@", at + 1)) {
        const std::size_t call = protocol.find(".configure(", at);
        if (call != std::string::npos && call - at < 20) std::sscanf(protocol.c_str() + call, ".configure(%d, %d", &width, &height);
    }
    ASSERT_GT(width, 400) << "sway tiles the window";
    char size[64];
    std::snprintf(size, sizeof size, " WM_SIZE wParam=0x0 lParam=0x%x\n", static_cast<unsigned>((height - 19) << 16 | width));
    EXPECT_NE(program->stdout_text().find(size), std::string::npos) << size << program->stdout_text();
    program.reset();  // before its compositor goes
}

// sway starts an interactive move from where the pointer is when the move is asked for: asked
// at the press, the window keeps under the pointer to the pixel. (sway applies the rule that
// gives the window its own frame after the first picture: the frame must then appear.)
TEST_F(NestedTest, UnderSwayTheCaptionDragFollowsThePointerAndTheWindowMenuCloses)
{
    if (!Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    xvfb = std::make_unique<e2e::Xvfb>();
    // Floating, with the window's own frame (client-side decorations).
    Sway sway(xvfb->display(), "for_window [app_id=\"org.plotvane.Plotvane\"] floating enable, border csd\n"
                               "seat * hide_cursor 1\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, sway.client_env());
    const auto at = find_on_root(frame_corner());
    ASSERT_TRUE(at.has_value()) << "the window, floating, with its own frame";
    const auto moved = drag_caption(*at, frame_corner());
    ASSERT_EQ(moved, (std::pair{at->first + 60, at->second + 40})) << "moved by the whole drag";
    // The window menu, as a popup sway places at the pointer; the pointer is hidden.
    point_at(*moved, 150, kCaptionY);
    xdotool("click 3");
    // (sway may place a floating window at half pixels: the pointer can then land a pixel
    // higher in the window than on the screen, and the menu opens where the program saw it.)
    const Picture menu = snapshot("--do right-click:150:15 --whole-window").crop(150, 15, 140, 120);
    const auto shown = find_on_root(menu);
    ASSERT_TRUE(shown.has_value()) << "the window menu";
    EXPECT_EQ(shown->first, moved->first + 150);
    EXPECT_LE(std::abs(shown->second - (moved->second + kCaptionY)), 1) << shown->second;
    xdotool("key c");
    EXPECT_EQ(program->wait(5s), 0) << "Close from it";
}

// sway sizes a floating window while it frames it, then gives the frame to the window (border
// csd) and goes on configuring the size it first saw, the menu bar and client area's: the
// client stays 384 x 96 through every configure (here, leaving the workspace and coming back).
TEST_F(NestedTest, UnderSwayAFloatingWindowKeepsItsClientAcrossConfigures)
{
    if (!Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    xvfb = std::make_unique<e2e::Xvfb>();
    Sway sway(xvfb->display(), "for_window [app_id=\"org.plotvane.Plotvane\"] floating enable, border csd\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, sway.client_env());
    ASSERT_TRUE(find_on_root(frame_corner()).has_value()) << "the window, floating, with its own frame";
    for (const char* command : {"workspace 2", "workspace 1", "workspace 2", "workspace 1"}) {
        EXPECT_EQ(sway.swaymsg(command), 0) << command;
        std::this_thread::sleep_for(400ms);
    }
    const std::string trace = program->stdout_text();
    EXPECT_EQ(test_support::count_of(trace, " WM_SIZE "), test_support::count_of(trace, " WM_SIZE wParam=0x0 lParam=0x600180\n")) << trace;
    EXPECT_TRUE(find_on_root(frame_corner()).has_value()) << "shown again as it was";
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

// mutter keeps Alt+Space for its own window menu: the window sees Alt pressed and released,
// and then the release of a Space whose press mutter kept. It does not enter its menu bar.
TEST_F(NestedTest, UnderMutterAltSpaceIsMuttersAndTheBarStaysClosed)
{
    xvfb = std::make_unique<e2e::Xvfb>();
    e2e::Mutter mutter(xvfb->display());
    ASSERT_TRUE(mutter.running());
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, mutter.client_env());
    const auto at = find_on_root(frame_corner());
    ASSERT_TRUE(at.has_value()) << program->stderr_text();
    point_at(*at, 200, 100);
    xdotool("click 1");
    ASSERT_TRUE(program->wait_for_output(" WM_ACTIVATE wParam=0x1 ", 5s)) << "the window has the keyboard";
    const std::size_t before = program->stdout_text().size();
    xdotool("key alt+space");
    std::this_thread::sleep_for(1500ms);
    xdotool("key Escape");  // closes mutter's menu
    std::this_thread::sleep_for(1s);
    const std::string trace = program->stdout_text().substr(before);
    EXPECT_EQ(trace.find(" WM_ENTERMENULOOP "), std::string::npos) << "no menu loop of the program's:\n" << trace;
    EXPECT_EQ(trace.find(" WM_SYSCOMMAND wParam=0xf100 "), std::string::npos) << trace;
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
    program.reset();
}

// KWin moves from where the pointer is when the move is asked for, and moves the keyboard from
// a popup back to its window with an enter of its own: the window follows the whole drag, and
// closing the window menu leaves it active.
TEST_F(NestedTest, UnderKWinTheCaptionDragAndTheWindowMenuBehave)
{
    ASSERT_TRUE(KWin::available()) << "kwin_wayland is one of the test packages";
    xvfb = std::make_unique<e2e::Xvfb>();
    KWin kwin(xvfb->display());
    ASSERT_TRUE(kwin.running());
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, kwin.client_env());
    const auto at = find_on_root(frame_corner());
    ASSERT_TRUE(at.has_value()) << program->stderr_text();
    const auto moved = drag_caption(*at, frame_corner());
    ASSERT_EQ(moved, (std::pair{at->first + 60, at->second + 40})) << "moved by the whole drag";
    // (xdotool's --sync waits for a motion: the pointer is moved to the caption once.)
    point_at(*moved, 150, kCaptionY);
    for (int round = 0; round < 2; ++round) {
        xdotool("click 3");
        ASSERT_TRUE(program->wait_for_output(" WM_INITMENUPOPUP ", 5s));
        xdotool("key Escape");
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(program->stdout_text().find(" WM_NCACTIVATE wParam=0x0 "), std::string::npos) << "the caption never went inactive";
    xdotool("click 3");
    std::this_thread::sleep_for(300ms);
    xdotool("key c");
    EXPECT_EQ(program->wait(5s), 0) << "Close from the window menu";
}

// A socket where a compositor would be, that accepts and then says nothing, says what is not
// Wayland, or hangs up at once.
class FakeCompositor {
public:
    enum class Behaviour { silent, garbage, hang_up, protocol_error };
    FakeCompositor(const fs::path& path, Behaviour behaviour) : path_(path)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        thread_ = std::thread([this, behaviour] {
            while (!stop_) {
                const int peer = ::accept(listener_, nullptr, nullptr);
                if (peer < 0) return;
                if (behaviour == Behaviour::garbage) {
                    const char junk[] = "\x01\x02\x03\x04GET / HTTP/1.1\r\n\xff\xfe\xfd\xfc\x00\x00\x00\x00";
                    for (int i = 0; i < 64; ++i) {
                        if (::write(peer, junk, sizeof junk) < 0) break;
                    }
                }
                if (behaviour == Behaviour::protocol_error) {
                    // wl_display.error on the display itself: code 1, "refused by the test".
                    const char text[] = "refused by the test";  // 20 bytes with its NUL
                    std::uint32_t message[5 + 5] = {1, (40u << 16) | 0, 1, 1, sizeof text};
                    std::memcpy(&message[5], text, sizeof text);
                    [[maybe_unused]] const ssize_t sent = ::write(peer, message, 40);
                }
                if (behaviour == Behaviour::hang_up) ::close(peer);
                else peers_.push_back(peer);
            }
        });
    }
    ~FakeCompositor()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        for (int peer : peers_) ::close(peer);
        fs::remove(path_);
    }

private:
    fs::path path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<int> peers_;
    std::thread thread_;
};

TEST_F(WaylandTest, ASocketThatIsNoCompositorNeitherHangsNorHidesX11)
{
    xvfb = std::make_unique<e2e::Xvfb>();
    const fs::path runtime = fs::temp_directory_path() / ("plotvane-fake-wl-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    const std::string x_socket = "/tmp/.X11-unix/X" + xvfb->display().substr(1);
    struct Case {
        const char* what;
        std::optional<FakeCompositor::Behaviour> behaviour;  // none: the X server's socket
        const char* fault;
    };
    const Case cases[] = {
        {"silent", FakeCompositor::Behaviour::silent, "did not answer within 2 s"},
        {"garbage", FakeCompositor::Behaviour::garbage, "not the Wayland protocol"},
        {"hang-up", FakeCompositor::Behaviour::hang_up, "broke the connection at once, or speaks no Wayland"},
        // Its own error, in libwayland's words: the interface, the object, the code and the text.
        {"error", FakeCompositor::Behaviour::protocol_error, "ended the connection: 'wl_display@1: error 1: refused by the test'"},
        {"x11", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        std::optional<FakeCompositor> fake;
        std::string name = x_socket;
        if (c.behaviour) {
            name = "fake-" + std::string(c.what);
            fake.emplace(runtime / name, *c.behaviour);
        }
        const std::map<std::string, std::string> env = {
            {"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", name}, {"DISPLAY", xvfb->display()}};
        // Asked for: one line and status 1, within the handshake's bound.
        auto forced = env;
        forced["W32_HOST"] = "wayland";
        const auto started = std::chrono::steady_clock::now();
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, forced);
        EXPECT_EQ(program->wait(5s), 1) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms) << c.what;
        const std::string said = program->stderr_text();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
        EXPECT_EQ(said.rfind("plotvane: the Wayland compositor '", 0), 0u) << said;
        if (c.fault != nullptr) {
            EXPECT_NE(said.find(c.fault), std::string::npos) << said;
        }
        // Not asked for: the X11 window opens, with at most one line said.
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
        e2e::Screen screen(xvfb->display());
        const auto window = screen.find_window("Plotvane", 6s);
        ASSERT_TRUE(window.has_value()) << c.what << ": fell back to X11";
        screen.send_delete_window(*window);
        EXPECT_EQ(program->wait(5s), 0) << c.what;
        const std::string fallback = program->stderr_text();
        EXPECT_LE(std::count(fallback.begin(), fallback.end(), '\n'), 1) << fallback;
    }
    program.reset();
    fs::remove_all(runtime);
}

// The layouts people type on, as sway gives them (its configuration's xkb_layout), and the
// keypad: to the
// Wayland window, and to the same program's X11 window through sway's Xwayland, which takes the
// compositor's keymap. Keys are pressed by their places.
TEST_F(NestedTest, EachLayoutsKeysOnSwayOnWaylandAndThroughXwayland)
{
    if (!Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    if (!fs::exists("/usr/bin/Xwayland")) GTEST_SKIP() << "no Xwayland";
    for (const std::string layout : {"de", "fr", "ru", "us(intl)"}) {
        for (const bool x11 : {false, true}) {
            SCOPED_TRACE(layout + (x11 ? " through Xwayland" : " on Wayland"));
            xvfb = std::make_unique<e2e::Xvfb>();
            const bool intl = layout == "us(intl)";
            Sway sway(xvfb->display(), "input * xkb_layout " + (intl ? std::string("us\ninput * xkb_variant intl") : layout) + "\n");
            ASSERT_TRUE(start_on_sway(sway, x11));
            // With the keypad too, on the US layout.
            std::vector<e2e::KeyCase> cases = e2e::layout_cases(layout);
            if (intl) {
                const std::vector<e2e::KeyCase> keypad = e2e::keypad_cases();
                cases.insert(cases.end(), keypad.begin(), keypad.end());
            }
            e2e::run_key_cases(
                cases,
                [&](const std::vector<e2e::Stroke>& strokes) { ASSERT_TRUE(e2e::press_keys(xvfb->display(), strokes)); },
                [&] { return program->stdout_text(); });
            program.reset();
            xvfb->kill_now();
        }
    }
}

// A layout set while the program runs (swaymsg input * xkb_layout de) is followed, by the
// Wayland window and by the X11 one through Xwayland: the Y key types z from then on.
TEST_F(NestedTest, ALayoutSetWhileTheProgramRunsIsFollowed)
{
    if (!Sway::available()) GTEST_SKIP() << "no sway, or not root to run it as nobody";
    if (!fs::exists("/usr/bin/Xwayland")) GTEST_SKIP() << "no Xwayland";
    for (const bool x11 : {false, true}) {
        SCOPED_TRACE(x11 ? "through Xwayland" : "on Wayland");
        xvfb = std::make_unique<e2e::Xvfb>();
        Sway sway(xvfb->display(), "input * xkb_layout us\n");
        ASSERT_TRUE(start_on_sway(sway, x11));
        const auto trace = [&] { return program->stdout_text(); };
        const auto press = [&](const std::vector<e2e::Stroke>& strokes) { ASSERT_TRUE(e2e::press_keys(xvfb->display(), strokes)); };
        e2e::run_key_cases({{"us: the Y key types y", {{e2e::kKeyY}}, {" WM_CHAR wParam=0x79 "}, {}}}, press, trace);
        ASSERT_EQ(sway.swaymsg("input * xkb_layout de"), 0);
        std::this_thread::sleep_for(500ms);
        e2e::run_key_cases({{"de: the Y key types z", {{e2e::kKeyY}}, {" WM_KEYDOWN wParam=0x5a ", " WM_CHAR wParam=0x7a "}, {}}}, press, trace);
        program.reset();
        xvfb->kill_now();
    }
}

}  // namespace

// The real plotvane binary in a real X server: what a user sees and does.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "key_codes.h"
#include "x11_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::Picture;

// Rows from the window's top to its client area. Captures cut them off and resizes add them: a
// 96-row client needs a window of 96 + 19 = 115 rows.
constexpr int kMenuBarHeight = 19;
constexpr unsigned kMenuFace = 0xC0C0C0;

class X11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<e2e::Xvfb>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { screen = std::make_unique<e2e::Screen>(server->display()); }
    void TearDown() override
    {
        // Leave the pointer off every window for the next test.
        xdotool("mousemove 1000 700");
        screen.reset();
    }

    // Takes the environment by value because it adds to it.
    std::unique_ptr<e2e::Child> start(std::map<std::string, std::string> env = {})
    {
        // emplace leaves an existing DISPLAY alone, so a caller can name another display.
        env.emplace("DISPLAY", server->display());
        return std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    }

    // plotvane running with its window shown, and where its two menu items lie.
    struct Running {
        std::unique_ptr<e2e::Child> process;
        ::Window window = 0;
        // Centres in the window's own x coordinates. click() takes screen coordinates, so passing
        // them straight on holds while the window sits at the screen's left edge.
        std::vector<int> items;
    };
    // Starts the process first, since both later steps wait for what it draws. The count is
    // checked with EXPECT, as ASSERT can't be used in a function that returns a value; a test that
    // indexes `items` must assert the size itself.
    Running start_with_menu(std::map<std::string, std::string> env = {})
    {
        Running running{start(std::move(env)), 0, {}};
        running.window = main_window();
        running.items = menu_item_centres(running.window);
        EXPECT_EQ(running.items.size(), 2u) << "two items on the menu bar";
        return running;
    }

    // Closes by WM_DELETE_WINDOW; the program must end with status 0.
    void close_expecting_zero(Running& running)
    {
        screen->send_delete_window(running.window);
        // A timeout gives nullopt, which is not equal to 0, so a program that hangs fails here
        // just as a bad status does.
        EXPECT_EQ(running.process->wait(5s), 0);
    }

    ::Window main_window()
    {
        const auto window = screen->find_window("Plotvane", 5s);
        EXPECT_TRUE(window.has_value()) << "no Plotvane window appeared";
        // 0 is no valid window id. It lets the caller go on after the failure has been recorded.
        return window.value_or(0);
    }

    // Runs through a shell, with DISPLAY set for that one command; the test's own environment
    // stays as it is.
    int xdotool(const std::string& args) const
    {
        return e2e::run_command("DISPLAY=" + server->display() + " xdotool " + args + " >/dev/null 2>&1");
    }

    // Where the program's X window lies on the root: where the program put its window, less
    // the frame it draws only where no window manager does.
    std::pair<int, int> origin() const
    {
        const auto window = screen->find_window("Plotvane", 1s);
        int x = 0;
        int y = 0;
        ::Window child = 0;
        if (window) XTranslateCoordinates(screen->display(), *window, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // A click at (x, y) of the program's X window.
    void click(int x, int y) const
    {
        const auto [left, top] = origin();
        xdotool("mousemove --sync " + std::to_string(left + x) + " " + std::to_string(top + y) + " click 1");
    }

    // What plotvane-snapshot shows for the same client size and actions.
    static Picture snapshot(int width, int height, const std::string& actions)
    {
        // The pid keeps test processes running side by side from overwriting each other's file.
        // Within one process the name is reused, so the picture is read and the file removed
        // before the next call.
        const std::string file = std::filesystem::temp_directory_path() / ("plotvane-e2e-" + std::to_string(getpid()) + ".png");
        // With no actions --do is left out altogether. snapshot(384, 96, "draw") gives "--client
        // 384x96 --do draw --out" and the file.
        const std::string command = std::string(PLOTVANE_SNAPSHOT) + " --client " + std::to_string(width) + "x" +
                                    std::to_string(height) + (actions.empty() ? "" : " --do " + actions) + " --out " + file;
        EXPECT_EQ(e2e::run_command(command), 0);
        Picture picture = test_support::read_png(file);
        std::filesystem::remove(file);
        return picture;
    }

    // The pointer on the window, where the keyboard follows it without a window manager.
    void rest_pointer_on(::Window window)
    {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(screen->display(), window, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
        xdotool("mousemove --sync " + std::to_string(x + 370) + " " + std::to_string(y + 100));
    }

    // Cuts the menu bar off a capture, so 115 rows become 96. A window no taller than the bar has
    // no client area and gives an empty picture, which keeps crop from getting a height of zero or
    // less.
    Picture client_of(::Window window)
    {
        const Picture whole = screen->capture(window);
        if (whole.height <= kMenuBarHeight) return {};
        return whole.crop(0, kMenuBarHeight, whole.width, whole.height - kMenuBarHeight);
    }

    // Waits until the window's client area shows exactly `expected`.
    ::testing::AssertionResult shows(::Window window, const Picture& expected)
    {
        // The snapshot passed as `expected` was made before this call, so its running time does
        // not count against the five seconds.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        Picture seen;
        while (std::chrono::steady_clock::now() < deadline) {
            seen = client_of(window);
            if (seen == expected) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(20ms);
        }
        // Reports sizes alone: equal sizes here mean that the pixels differed, unequal ones that a
        // resize did not come through.
        return ::testing::AssertionFailure() << "client area " << seen.width << "x" << seen.height << " never matched the "
                                             << expected.width << "x" << expected.height << " snapshot";
    }

    // The menu items found by their ink on the bar: runs of text more than 8 pixels apart. The
    // window may be mapped a moment before its first picture arrives, so this waits for two.
    std::vector<int> menu_item_centres(::Window window)
    {
        std::vector<int> centres;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // The scan comes before the clock in this condition, so the bar is looked at once whatever
        // the time. After a timeout the last scan is returned, whatever its count, and the caller
        // reports it.
        while ((centres = ink_runs_on_menu_bar(window)).size() != 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return centres;
    }

    // Sweeps the bar column by column, joins nearby ink columns into runs and returns the middle
    // of each run, from left to right.
    std::vector<int> ink_runs_on_menu_bar(::Window window)
    {
        // Covers the starting width of 384 and leaves out the bar's last row: a line drawn along
        // it would make each column ink and melt the items into one run.
        const Picture bar = screen->capture(window).crop(0, 0, 384, kMenuBarHeight - 1);
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < bar.width; ++x) {
            bool ink = false;
            // One pixel that differs from the face colour is enough to make the column ink.
            for (int y = 0; y < bar.height; ++y) ink = ink || bar.pixel(x, y) != kMenuFace;
            if (!ink) continue;
            // The distance is taken from the last ink column. After ink at 11, ink at 19 is 8 away
            // and joins the run, while ink at 20 is 9 away and starts a new one. Gaps between
            // letters are bridged this way.
            if (runs.empty() || x - runs.back().second > 8) runs.push_back({x, x});
            runs.back().second = x;
        }
        std::vector<int> centres;
        // Integer division rounds down: a run from 10 to 41 has its centre at 25.
        for (const auto& [from, to] : runs) centres.push_back((from + to) / 2);
        return centres;
    }

    // Static because SetUpTestSuite runs before a fixture object exists. What a test changes on
    // the root window stays there for the tests after it.
    static inline std::unique_ptr<e2e::Xvfb> server;
    std::unique_ptr<e2e::Screen> screen;
};

TEST_F(X11Test, StartsWithTheEmptyPanelAndDrawsExactlyLikeTheSnapshot)
{
    Running plotvane = start_with_menu();
    ASSERT_EQ(plotvane.items.size(), 2u);
    // The size is the whole window's: 384 by 96 + 19 = 115.
    EXPECT_EQ(screen->size(plotvane.window), (std::pair{384, 96 + kMenuBarHeight}));
    EXPECT_TRUE(shows(plotvane.window, snapshot(384, 96, "")));
    // Row 9 is the middle of the bar's rows 0 to 18.
    click(plotvane.items[0], 9);
    EXPECT_TRUE(shows(plotvane.window, snapshot(384, 96, "draw")));
    close_expecting_zero(plotvane);
}

TEST_F(X11Test, CurveFollowsAResizeAndClearEmptiesThePanel)
{
    Running plotvane = start_with_menu();
    ASSERT_EQ(plotvane.items.size(), 2u);
    click(plotvane.items[0], 9);
    EXPECT_TRUE(shows(plotvane.window, snapshot(384, 96, "draw")));
    // windowsize sets the whole window, so the bar is added: 159 rows leave a client of 140. No
    // click follows, so the curve at the new size must come from the program's own redraw.
    xdotool("windowsize " + std::to_string(plotvane.window) + " 420 " + std::to_string(140 + kMenuBarHeight));
    EXPECT_TRUE(shows(plotvane.window, snapshot(420, 140, "draw")));
    // The centre was measured at the old width, so this relies on the items keeping their place
    // when the window widens.
    click(plotvane.items[1], 9);
    EXPECT_TRUE(shows(plotvane.window, snapshot(420, 140, "")));
    close_expecting_zero(plotvane);
}

TEST_F(X11Test, KeyboardWorksTheMenuBar)
{
    Running plotvane = start_with_menu();
    // With no window manager, keys go to the window under the pointer, and TearDown has left the
    // pointer away from it. This must come before the first key.
    xdotool("mousemove --sync 100 60");
    xdotool("key F10 Return");
    EXPECT_TRUE(shows(plotvane.window, snapshot(384, 96, "draw"))) << "F10 then Enter picks the first item";
    xdotool("key alt");
    xdotool("key Right Return");
    EXPECT_TRUE(shows(plotvane.window, snapshot(384, 96, ""))) << "Alt, Right, Enter picks the second";
    // The panel is empty at this point, so a Return that still picked the first item would show up
    // as a curve.
    xdotool("key F10 Escape Return");
    // Nothing may change now, so give the keys time to arrive before looking.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(shows(plotvane.window, snapshot(384, 96, ""))) << "Esc leaves the bar without a command";
    close_expecting_zero(plotvane);
}

TEST_F(X11Test, AltF4ClosesWithoutAWindowManager)
{
    auto plotvane = start();
    const ::Window window = main_window();
    // Waiting for the first picture makes sure the program is running and drawing before keys are
    // sent.
    EXPECT_TRUE(shows(window, snapshot(384, 96, "")));
    xdotool("mousemove --sync 100 60");
    xdotool("key alt+F4");
    EXPECT_EQ(plotvane->wait(5s), 0);
}

// Alt+Space: the window menu as a window of its own at the window's top-left corner, holding
// the keyboard; its letters choose.
TEST_F(X11Test, AltSpaceOpensTheWindowMenuAndItsLettersChoose)
{
    auto plotvane = start();
    const ::Window window = main_window();
    EXPECT_TRUE(shows(window, snapshot(384, 96, "")));
    // Without a window manager the keyboard follows the pointer: it rests on the window, right
    // of where the menu opens.
    // The snapshot draws the open menu into the window's picture, at (8, 27): the client's
    // top-left corner on this host, which shows no caption.
    const std::string file = std::filesystem::temp_directory_path() / ("plotvane-menu-" + std::to_string(getpid()) + ".png");
    ASSERT_EQ(e2e::run_command(std::string(PLOTVANE_SNAPSHOT) + " --do key:alt+space --whole-window --out " + file), 0);
    const Picture menu = test_support::read_png(file).crop(8, 27, 140, 120);
    std::filesystem::remove(file);
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(screen->display(), window, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
    // The window is 384 by 115, so (370, 100) lies inside it and to the right of the 140 columns
    // compared below; a pointer over the menu could change what is highlighted.
    xdotool("mousemove --sync " + std::to_string(x + 370) + " " + std::to_string(y + 100));
    xdotool("key alt+space");
    // Without a window manager nothing moves, sizes or iconifies the window: Move, Size and
    // Minimize (rows 21 to 75 of the popup) are greyed here, where the snapshot has them enabled.
    static constexpr int kGreyedTop = 21;
    // Exclusive: the greyed rows are 21 to 74, which makes 54 rows.
    static constexpr int kGreyedBottom = 75;
    // Returns a copy with the greyed rows blacked out, so that two pictures compare equal when
    // they agree everywhere else. Pixels lie row by row, three bytes each: at width 140, channel 1
    // of (2, 21) is byte (21 * 140 + 2) * 3 + 1 = 8827.
    const auto outside_greyed = [](const Picture& p) {
        Picture kept = p;
        for (int py = kGreyedTop; py < std::min(kGreyedBottom, p.height); ++py)
            for (int px = 0; px < p.width; ++px)
                for (int c = 0; c < 3; ++c) kept.rgb[static_cast<std::size_t>((py * p.width + px) * 3 + c)] = 0;
        return kept;
    };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    Picture seen;
    // Captures from the root because the menu is a window of its own, which a capture of the main
    // window need not hold. `seen` is assigned inside the condition and keeps the last picture for
    // the checks below.
    while (std::chrono::steady_clock::now() < deadline &&
           outside_greyed(seen = screen->capture_area(DefaultRootWindow(screen->display()), x, y, 140, 120)) != outside_greyed(menu)) {
        std::this_thread::sleep_for(20ms);
    }
    // The loop ignored these rows, so they are checked here: they must differ from the snapshot,
    // where the three items are enabled.
    EXPECT_NE(seen.crop(0, kGreyedTop, 140, kGreyedBottom - kGreyedTop), menu.crop(0, kGreyedTop, 140, kGreyedBottom - kGreyedTop))
        << "Move, Size and Minimize greyed";
    // Compares again pixel by pixel, skipping the greyed rows, so that a failure can name a place
    // and both colours. The string stays empty when nothing differs, and filling it ends both
    // loops.
    std::string first_difference;
    for (int py = 0; py < std::min(seen.height, menu.height) && first_difference.empty(); ++py) {
        if (py >= kGreyedTop && py < kGreyedBottom) continue;
        for (int px = 0; px < std::min(seen.width, menu.width) && first_difference.empty(); ++px) {
            if (seen.pixel(px, py) != menu.pixel(px, py)) {
                char text[80];
                std::snprintf(text, sizeof text, "(%d, %d): %06x, not %06x", px, py, seen.pixel(px, py), menu.pixel(px, py));
                first_difference = text;
            }
        }
    }
    EXPECT_TRUE(first_difference.empty()) << "the window menu shows at the window's corner; first difference at "
                                          << first_difference;
    xdotool("key Escape");
    EXPECT_TRUE(shows(window, snapshot(384, 96, ""))) << "Esc closes it";
    xdotool("key alt+space");
    // Gives the menu time to open and take the keyboard; a letter sent too early would go to the
    // main window instead.
    std::this_thread::sleep_for(200ms);
    xdotool("key c");
    EXPECT_EQ(plotvane->wait(5s), 0) << "Close by its letter";
}

// The window menu's Move asks the window manager for its keyboard move, when it says it has one.
TEST_F(X11Test, TheWindowMenusMoveIsTheWindowManagersKeyboardMove)
{
    Display* display = screen->display();
    const ::Window root = DefaultRootWindow(display);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom moveresize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    // Standing in for a window manager that offers it: the root lists it, and this connection
    // hears what is sent to the root.
    XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&moveresize), 1);
    // A client message sent to the root reaches the clients that selected the event mask it was
    // sent with. SubstructureNotify can be selected by several clients at once, unlike
    // SubstructureRedirect.
    XSelectInput(display, root, SubstructureNotifyMask);
    // The server must have the property in place before plotvane starts and can look for it.
    XSync(display, False);
    auto plotvane = start();
    const ::Window window = main_window();
    EXPECT_TRUE(shows(window, snapshot(384, 96, "")));
    xdotool("mousemove --sync 370 100");
    xdotool("key alt+space");
    std::this_thread::sleep_for(200ms);
    xdotool("key m");
    std::optional<XClientMessageEvent> request;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!request && std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue, so it is called just while events are pending;
        // otherwise the deadline could pass unnoticed.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // The selected mask also brings notices of windows being created, mapped or moved,
            // which are dropped here.
            if (event.type == ClientMessage && event.xclient.message_type == moveresize) request = event.xclient;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Undone before the assertions, because a failing ASSERT leaves the test at once and the
    // shared server would go on announcing a window manager to later tests.
    XDeleteProperty(display, root, supported);
    XSelectInput(display, root, NoEventMask);
    XSync(display, False);
    ASSERT_TRUE(request.has_value()) << "_NET_WM_MOVERESIZE sent to the root";
    EXPECT_EQ(request->window, window);
    EXPECT_EQ(request->format, 32);
    EXPECT_EQ(request->data.l[2], 10) << "_NET_WM_MOVERESIZE_MOVE_KEYBOARD";
    // Nobody carries out the requested move, so the window is still there and is closed in the
    // usual way.
    screen->send_delete_window(window);
    EXPECT_EQ(plotvane->wait(5s), 0);
}

TEST_F(X11Test, RefusedRegistrationShowsTheDialogUntilEnter)
{
    auto plotvane = start({{"W32_FAULT", "register-class"}});
    const auto dialog = screen->find_window("Error", 5s);
    ASSERT_TRUE(dialog.has_value()) << "no dialog titled Error";
    EXPECT_EQ(screen->text_property(*dialog, "_W32_MESSAGE_TEXT"),
              "Error - can't register window class...\rProgram terminated");
    // Without a window manager the box shows its own frame, caption and icon: the snapshot's.
    const std::string file = std::filesystem::temp_directory_path() / ("plotvane-e2e-box-" + std::to_string(getpid()) + ".png");
    // The snapshot tool is given the same fault, so it draws the same dialog.
    ASSERT_EQ(e2e::run_command(std::string(PLOTVANE_SNAPSHOT) + " --fault register-class --out " + file), 0);
    const Picture expected = test_support::read_png(file);
    std::filesystem::remove(file);
    ASSERT_GT(expected.width, 0);
    // The whole dialog is compared, frame and caption included, with no menu bar cut off as
    // client_of() does.
    EXPECT_EQ(screen->capture(*dialog), expected);
    EXPECT_FALSE(screen->find_window("Plotvane", 100ms).has_value()) << "no main window on this path";
    const auto [width, height] = screen->size(*dialog);
    // The pointer has to be over the dialog for Return to reach it.
    xdotool("mousemove --sync " + std::to_string(width / 2) + " " + std::to_string(height / 4));
    xdotool("key Return");
    EXPECT_EQ(plotvane->wait(5s), 0);
}

TEST_F(X11Test, NoDisplayIsOneClearLineAndStatusOne)
{
    // Searches upward from a high number for a display with no socket file, so that nothing
    // answers there.
    int unused = 3999;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string display = ":" + std::to_string(unused);
    e2e::Child plotvane({PLOTVANE_BINARY}, {{"DISPLAY", display}});
    // Waiting first means the program has ended and its error text is complete when it is read.
    EXPECT_EQ(plotvane.wait(5s), 1);
    EXPECT_EQ(plotvane.stderr_text(), "plotvane: cannot open display '" + display + "'\n");
    EXPECT_FALSE(plotvane.dumped_core());
}

TEST_F(X11Test, LosingTheDisplayEndsTheProgramWithOneLine)
{
    // A server of its own, since killing the shared one would break the tests that follow.
    e2e::Xvfb own_server;
    auto plotvane = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY},
                                                 std::map<std::string, std::string>{{"DISPLAY", own_server.display()}});
    {
        // The inner block closes this connection before the server is killed. Xlib's default
        // handler ends the process when a connection breaks, which would take the test program
        // down.
        e2e::Screen own_screen(own_server.display());
        ASSERT_TRUE(own_screen.find_window("Plotvane", 5s).has_value());
    }
    own_server.kill_now();
    // Timed from after the kill. The wait allows five seconds, so a slow ending is still reported
    // with its status, and the one-second limit is checked separately.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plotvane->wait(5s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    const std::string err = plotvane->stderr_text();
    EXPECT_EQ(err, "plotvane: lost the connection to the X display; ending\n");
}

// Reads the resident size from the process's status file, or gives -1 when the process is gone or
// has no such line.
long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // substr(6) drops "VmRSS:"; stol then skips the blanks and stops at the unit, so "VmRSS:
        // 5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

using test_support::count_of;

TEST_F(X11Test, FiveHundredResizesThenDrawGiveTheRightPicture)
{
    Running plotvane = start_with_menu();
    ASSERT_EQ(plotvane.items.size(), 2u);
    const ::Window window = plotvane.window;
    // A fixed seed gives the same 500 sizes on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps at 32 bits by definition.
    unsigned state = 12345;
    for (int i = 0; i < 500; ++i) {
        state = state * 1103515245u + 12345u;
        // The shifts skip the low bits, which repeat after short periods in this kind of
        // generator. Widths are 200 to 999 and heights 1 to 600, so some windows are shorter than
        // the menu bar. The first size is 638 by 390.
        const unsigned width = 200 + (state >> 8) % 800;
        const unsigned height = 1 + (state >> 20) % 600;
        XResizeWindow(screen->display(), window, width, height);
        // Sends the request without waiting for an answer, so the resizes reach the program as a
        // burst.
        XFlush(screen->display());
    }
    XResizeWindow(screen->display(), window, 420, 140 + kMenuBarHeight);
    XSync(screen->display(), False);
    EXPECT_TRUE(shows(window, snapshot(420, 140, "")));
    click(plotvane.items[0], 9);
    EXPECT_TRUE(shows(window, snapshot(420, 140, "draw")));
    close_expecting_zero(plotvane);
}

// A window manager that floods the window with sizes, far faster than it can draw them, does
// not freeze it: once the flood ends, the last size is drawn at once and the menu works.
TEST_F(X11Test, AFloodOfSizesLeavesTheLastOneDrawnAtOnce)
{
    Running plotvane = start_with_menu();
    ASSERT_EQ(plotvane.items.size(), 2u);
    for (int i = 0; i < 100000; ++i) {
        // Growing and shrinking in turn on the screen: every growth exposes a strip.
        const bool grow = i % 2 == 0;
        XResizeWindow(screen->display(), plotvane.window, grow ? 1000u : 980u, grow ? 700u : 680u);
    }
    XResizeWindow(screen->display(), plotvane.window, 420, 140 + kMenuBarHeight);
    XSync(screen->display(), False);
    EXPECT_TRUE(shows(plotvane.window, snapshot(420, 140, "")));
    click(plotvane.items[0], 9);
    EXPECT_TRUE(shows(plotvane.window, snapshot(420, 140, "draw")));
    close_expecting_zero(plotvane);
}

TEST_F(X11Test, ResidentMemoryStaysFlatOverAThousandRepaints)
{
    // The trace is what makes repaints countable: the test looks for WM_PAINT lines on standard
    // output.
    Running plotvane = start_with_menu({{"W32_TRACE", "1"}});
    ASSERT_EQ(plotvane.items.size(), 2u);
    const ::Window window = plotvane.window;
    click(plotvane.items[0], 9);
    ASSERT_TRUE(shows(window, snapshot(384, 96, "draw")));
    // Each exposure of the client area is one repaint; wait for it before the next.
    auto repaint = [&](int times) {
        // Starts from the paints already in the trace, so that a wait is ended by a new one.
        std::size_t paints = count_of(plotvane.process->stdout_text(), " WM_PAINT ");
        for (int i = 0; i < times; ++i) {
            // Zeroed, so the event's count is 0, which says that no further exposures follow. The
            // rectangle starts below the menu bar and covers the 384 by 96 client.
            XEvent expose{};
            expose.xexpose.type = Expose;
            expose.xexpose.window = window;
            expose.xexpose.y = kMenuBarHeight;
            expose.xexpose.width = 384;
            expose.xexpose.height = 96;
            XSendEvent(screen->display(), window, False, ExposureMask, &expose);
            XFlush(screen->display());
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (count_of(plotvane.process->stdout_text(), " WM_PAINT ") <= paints) {
                // This ASSERT leaves the lambda, not the test, so the code after repaint() still
                // runs.
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "repaint " << i << " never came";
                std::this_thread::sleep_for(200us);
            }
            ++paints;
        }
    };
    // Warms up first, so that memory taken once by the early repaints is already in the `before`
    // figure.
    repaint(100);
    const long before = resident_kib(plotvane.process->pid());
    repaint(1000);
    const long after = resident_kib(plotvane.process->pid());
    // Rules out the -1 of a failed reading before the difference is judged.
    ASSERT_GT(before, 0);
    // Leaves room for small changes but not for a steady leak: 2 KiB lost per repaint would add up
    // to 2000 KiB.
    EXPECT_LT(after - before, 1024) << "resident memory grew from " << before << " KiB to " << after << " KiB";
    EXPECT_TRUE(shows(window, snapshot(384, 96, "draw")));
    close_expecting_zero(plotvane);
}

TEST_F(X11Test, OnlyAWellFormedDeleteRequestClosesTheWindow)
{
    Running running = start_with_menu();
    for (int format : {8, 16}) screen->send_delete_window(running.window, format);
    XSync(screen->display(), False);
    // Nothing should happen, so there is nothing to wait for; the pause gives a wrong closing time
    // to show.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(screen->find_window("Plotvane", 100ms).has_value()) << "format 8 and 16 messages close nothing";
    close_expecting_zero(running);
}

// Shown and left alone, with no session bus to find, the program sleeps.
TEST_F(X11Test, AnIdleWindowWithoutABusSleeps)
{
    Running running = start_with_menu();
    std::this_thread::sleep_for(500ms);
    const long before = test_support::cpu_ms(running.process->pid());
    std::this_thread::sleep_for(2s);
    const long used = test_support::cpu_ms(running.process->pid()) - before;
    ASSERT_GE(before, 0);
    EXPECT_LT(used, 200) << "ms of processor time while idle";
    close_expecting_zero(running);
}

TEST_F(X11Test, OnlyTheX11StackIsLoaded)
{
    Running running = start_with_menu();
    // The maps list libraries opened at run time as well as linked ones. They are read once the
    // window is up, after the program has connected to the display.
    const std::string maps = test_support::read_file("/proc/" + std::to_string(running.process->pid()) + "/maps");
    // Also proves that the maps were really read; on an empty text the checks for absent libraries
    // would pass for nothing.
    EXPECT_NE(maps.find("libX11.so"), std::string::npos);
    for (const char* absent : {"libwayland", "libxkbcommon", "libfreetype", "libfontconfig", "libpng"}) {
        EXPECT_EQ(maps.find(absent), std::string::npos) << absent << " is loaded on X11";
    }
    close_expecting_zero(running);
}

}  // namespace

namespace {

// The keys a user presses, as the live window turns them into messages (no window manager: the
// keyboard follows the pointer, which rests on the window).
TEST_F(X11Test, KeysGiveTheMessagesThePlatformGives)
{
    Running plotvane = start_with_menu({{"W32_TRACE", "1"}});
    rest_pointer_on(plotvane.window);
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // xdotool key arguments, in turn
        const char* wanted;             // a line part the trace must show, or nullptr
        const char* unwanted;           // one it must not show, or nullptr
    };
    const Case cases[] = {
        {"Alt+Shift switches layouts, opens no menu", {"alt+shift"}, nullptr, " WM_ENTERMENULOOP "},
        {"Ctrl+Alt opens no menu", {"ctrl+alt"}, " WM_KEYDOWN wParam=0x12 ", " WM_ENTERMENULOOP "},
        {"Shift+F10 asks for the shortcut menu", {"shift+F10"}, " WM_CONTEXTMENU wParam=0x10010 lParam=0xffffffff", " WM_ENTERMENULOOP "},
        {"the Menu key asks for it too", {"Menu"}, " WM_CONTEXTMENU wParam=0x10010 lParam=0xffffffff", nullptr},
        {"Home carries its scan code and the extended bit", {"Home"}, " WM_KEYDOWN wParam=0x24 lParam=0x1470001", nullptr},
        {"Alt, Left opens the window menu", {"alt", "Left", "Escape"}, " WM_INITMENUPOPUP wParam=0x20014 lParam=0x10000", nullptr},
        {"Alt+Space, Right, Enter draws", {"alt+space", "Right", "Return"}, " WM_COMMAND wParam=0x1 ", nullptr},
    };
    std::size_t seen = plotvane.process->stdout_text().size();
    for (const Case& c : cases) {
        for (const std::string& key : c.keys) {
            xdotool("key " + key);
            std::this_thread::sleep_for(150ms);
        }
        if (c.wanted != nullptr) {
            EXPECT_TRUE(plotvane.process->wait_for_output(c.wanted, 3s)) << c.name;
        }
        std::this_thread::sleep_for(200ms);
        const std::string trace = plotvane.process->stdout_text().substr(seen);
        seen += trace.size();
        if (c.wanted != nullptr) {
            EXPECT_NE(trace.find(c.wanted), std::string::npos) << c.name << "\n" << trace;
        }
        if (c.unwanted != nullptr) {
            EXPECT_EQ(trace.find(c.unwanted), std::string::npos) << c.name << "\n" << trace;
        }
    }
    close_expecting_zero(plotvane);
}

}  // namespace

namespace {

// The keypad, the locks, Pause and Print Screen on the live window, pressed by their keycodes.
TEST_F(X11Test, TheKeypadAndTheLocksGiveThePlatformsKeys)
{
    Running plotvane = start_with_menu({{"W32_TRACE", "1"}});
    rest_pointer_on(plotvane.window);
    e2e::run_key_cases(
        e2e::keypad_cases(), [&](const std::vector<e2e::Stroke>& strokes) { ASSERT_TRUE(e2e::press_keys(server->display(), strokes)); },
        [&] { return plotvane.process->stdout_text(); });
    close_expecting_zero(plotvane);
}

}  // namespace

namespace {

// A class that repaints on every size change gets one paint for each, growing or shrinking: the
// strip a growth uncovers is painted with it, not again on its exposure.
TEST_F(X11Test, EachSizeChangeIsOnePaint)
{
    Running plotvane = start_with_menu({{"W32_TRACE", "1"}});
    const auto paints = [&] {
        const std::string trace = plotvane.process->stdout_text();
        int count = 0;
        for (std::size_t at = trace.find(" WM_PAINT "); at != std::string::npos; at = trace.find(" WM_PAINT ", at + 1)) ++count;
        return count;
    };
    // Resizes the window and waits for the matching WM_SIZE line. Its lParam has the client height
    // in the high word and the width in the low one: 404 by 125 gives height 106, or 0x6a, and
    // 0x194, so 0x6a0194.
    const auto sized = [&](int width, int height) {
        const std::string size = " WM_SIZE wParam=0x0 lParam=0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", ((height - kMenuBarHeight) << 16) | width);  // the client below the bar
            return std::string(hex);
        }();
        XResizeWindow(screen->display(), plotvane.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(screen->display(), False);
        EXPECT_TRUE(plotvane.process->wait_for_output(size, 3s)) << width << " x " << height;
        std::this_thread::sleep_for(150ms);  // the exposure, and any paint it would bring
    };
    // Lets the start-up paints finish, so that they fall into `first` and not into the counts
    // below.
    std::this_thread::sleep_for(200ms);
    const int first = paints();
    // Grows from 404 by 125 to 484 by 165.
    for (int i = 1; i <= 5; ++i) sized(384 + 20 * i, 115 + 10 * i);
    EXPECT_EQ(paints() - first, 5) << "one paint per growth";
    // Starts at 4 because the window already has size 5, and asking for it again would change
    // nothing. The five steps end at the starting size of 384 by 115.
    for (int i = 4; i >= 0; --i) sized(384 + 20 * i, 115 + 10 * i);
    // Counted from the same `first`, so the five growths are included.
    EXPECT_EQ(paints() - first, 10) << "one paint per shrink";
    close_expecting_zero(plotvane);
}

}  // namespace

namespace {

// Moved on the screen, the window says where (WM_MOVE with its client area's corner), and the
// screen coordinates its messages carry are the screen's.
TEST_F(X11Test, AMoveIsToldAndScreenCoordinatesAreTheScreens)
{
    Running plotvane = start_with_menu({{"W32_TRACE", "1"}});
    // Shown where the program put it: its client area at (8, 46) as its first WM_MOVE says,
    // the X window (the menu bar and client area) at (8, 27).
    EXPECT_TRUE(plotvane.process->wait_for_output(" WM_MOVE wParam=0x0 lParam=0x2e0008", 3s)) << "WM_MOVE to (8, 46)";
    EXPECT_EQ(origin(), (std::pair{8, 27}));
    EXPECT_EQ(test_support::count_of(plotvane.process->stdout_text(), " WM_MOVE "), 1) << "told once, rightly";
    XMoveWindow(screen->display(), plotvane.window, 100, 50);
    XSync(screen->display(), False);
    // The client area lies below the menu bar: at (100, 50 + 19).
    EXPECT_TRUE(plotvane.process->wait_for_output(" WM_MOVE wParam=0x0 lParam=0x450064", 3s)) << "WM_MOVE to (100, 69)";
    xdotool("mousemove --sync 110 79 click 3");
    EXPECT_TRUE(plotvane.process->wait_for_output(" WM_CONTEXTMENU wParam=0x10010 lParam=0x4f006e", 3s))
        << "the click at the screen's (110, 79)";
    close_expecting_zero(plotvane);
}

}  // namespace

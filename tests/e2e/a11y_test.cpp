// What a screen reader finds of the real program, through AT-SPI on a real accessibility bus:
// each test runs in a session bus of its own (dbus-run-session), starts the accessibility bus
// as a desktop does, and its own X server or compositor.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "a11y_fixture.h"
#include "win32/device_scale.h"
#include "weston.h"
#include "x11_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::Picture;
namespace fs = std::filesystem;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// One node as the probe prints it: depth|role|name|x y w h|states|actions.
struct Seen {
    int depth = 0;
    std::string role, name, extents, states, actions;
    bool has(const std::string& state) const { return ("," + states + ",").find("," + state + ",") != std::string::npos; }
};

std::string output_of(const std::string& command)
{
    const auto r = test_support::run_captured(command);
    return r.out;
}

std::string probe_command(const std::string& args)
{
    return std::string("/usr/bin/python3 ") + PLOTVANE_ATSPI_PROBE + " " + args;
}

int probe_status(const std::string& args) { return e2e::run_command(probe_command(args) + " >/dev/null 2>&1"); }

std::vector<Seen> tree(const std::string& coordinates)
{
    std::vector<Seen> nodes;
    std::istringstream lines(output_of(probe_command("tree " + coordinates)));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
            fields.push_back(line.substr(from, bar - from));
        }
        fields.push_back(line.substr(from));
        if (fields.size() != 6) continue;
        nodes.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return nodes;
}

const Seen* named(const std::vector<Seen>& nodes, const std::string& role, const std::string& name = "")
{
    for (const Seen& n : nodes) {
        if (n.role == role && (name.empty() || n.name == name)) return &n;
    }
    return nullptr;
}

// The layer's rectangles, as plotvane-snapshot reports them for the same window.
std::map<std::string, Rect> layout(const std::string& args = "")
{
    std::map<std::string, Rect> parts;
    std::istringstream lines(output_of(std::string(PLOTVANE_SNAPSHOT) + " --layout " + args));
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(0, line.find(' '));
        std::string numbers = line.substr(name.size());
        if (name == "item") {
            const std::size_t bar = line.find('|');
            name = line.substr(5, bar - 5);
            numbers = line.substr(bar + 1);
        }
        std::istringstream in(numbers);
        Rect r;
        in >> r.left >> r.top >> r.right >> r.bottom;
        parts[name] = r;
    }
    return parts;
}

std::string extents(const Rect& r, int dx, int dy, int k = 1)
{
    return std::to_string((r.left + dx) * k) + " " + std::to_string((r.top + dy) * k) + " " +
           std::to_string((r.right - r.left) * k) + " " + std::to_string((r.bottom - r.top) * k);
}

// At a scale: the device pixels of `r` from those of the corner of the part shown.
std::string extents_at(const Rect& r, const Rect& shown, win32::Scale s)
{
    const win32::Rect d = win32::to_device(win32::Rect{r.left, r.top, r.right, r.bottom}, s);
    const win32::Point corner = win32::to_device(win32::Point{shown.left, shown.top}, s);
    return std::to_string(d.left - corner.x) + " " + std::to_string(d.top - corner.y) + " " + std::to_string(d.width()) + " " +
           std::to_string(d.height());
}

class A11yTest : public e2e::A11yFixture {
protected:
    void TearDown() override
    {
        program.reset();
        weston.reset();
        A11yFixture::TearDown();
    }

    void start_on_x11(std::map<std::string, std::string> env = {})
    {
        xvfb = std::make_unique<e2e::Xvfb>();
        env["DISPLAY"] = xvfb->display();
        env["W32_HOST"] = "x11";
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    }
    ::Window main_window(e2e::Screen& screen)
    {
        const auto window = screen.find_window("Plotvane", 5s);
        EXPECT_TRUE(window.has_value());
        return window.value_or(0);
    }
    // The probe listening for the first `count` nodes to gain the focus, within 8 s.
    static std::unique_ptr<e2e::Child> focus_listener(int count)
    {
        auto listener = std::make_unique<e2e::Child>(
            std::vector<std::string>{"/usr/bin/python3", PLOTVANE_ATSPI_PROBE, "focus", "8", std::to_string(count)},
            std::map<std::string, std::string>{});
        listener->wait_for_output("listening", 5s);
        std::this_thread::sleep_for(200ms);  // the listener's registration reaches the registry
        return listener;
    }

    // The slow registry (tests/a11y/held_registry.py) in `mode`, before any other.
    static std::unique_ptr<e2e::Child> held_registry(const std::string& mode, const std::string& seconds)
    {
        return std::make_unique<e2e::Child>(std::vector<std::string>{"/usr/bin/python3", PLOTVANE_HELD_REGISTRY, mode, seconds},
                                            std::map<std::string, std::string>{});
    }

    std::unique_ptr<e2e::Weston> weston;
};

TEST_F(A11yTest, OnX11TheTreeIsTheLayersWithScreenExtents)
{
    start_accessibility_bus();
    start_on_x11();
    ASSERT_EQ(probe_status("wait 5"), 0) << "Plotvane appears on the desktop";
    // Its Embed started the registry: it is listed once all the same.
    EXPECT_EQ(output_of(probe_command("apps")), "Plotvane\n");
    // The bridge speaks D-Bus itself: no bus library is loaded for it.
    const std::string maps = test_support::read_file("/proc/" + std::to_string(program->pid()) + "/maps");
    for (const char* absent : {"libsystemd", "libdbus", "libgio", "libglib"}) {
        EXPECT_EQ(maps.find(absent), std::string::npos) << absent << " is loaded";
    }
    const auto nodes = tree("screen");
    const auto parts = layout();
    // The X window shows the menu bar and client area where the program put them: its window's
    // corner at the root's (0, 0), so each part is on the screen where it is in the window.
    const int dx = 0;
    const int dy = 0;
    const Seen* frame = named(nodes, "frame", "Plotvane");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->depth, 1);
    for (const char* state : {"active", "focusable", "resizable", "showing", "visible", "enabled"}) {
        EXPECT_TRUE(frame->has(state)) << state << " in " << frame->states;
    }
    EXPECT_EQ(frame->extents, extents(parts.at("below-caption"), dx, dy));
    const Seen* bar = named(nodes, "menu bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->depth, 2);
    EXPECT_EQ(bar->extents, extents(parts.at("menu-bar"), dx, dy));
    for (const char* item : {"Draw function", "Clear screen"}) {
        const Seen* node = named(nodes, "menu item", item);
        ASSERT_NE(node, nullptr) << item;
        EXPECT_EQ(node->depth, 3) << item;
        EXPECT_EQ(node->extents, extents(parts.at(item), dx, dy)) << item;
        EXPECT_EQ(node->actions, "click") << item;
        for (const char* state : {"enabled", "selectable", "showing", "visible"}) EXPECT_TRUE(node->has(state)) << item << " " << state;
        EXPECT_FALSE(node->has("focused")) << item << ": no menu loop runs";
    }
    const Seen* client = named(nodes, "drawing area");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->extents, extents(parts.at("client"), dx, dy));
    e2e::Screen screen(xvfb->display());
    screen.send_delete_window(main_window(screen));
    EXPECT_EQ(program->wait(5s), 0);
}

// Minimised (the X window unmapped, as a window manager iconifies it), the frame is iconified and
// nothing of the window is showing; shown again, it all is.
TEST_F(A11yTest, AMinimisedWindowIsIconifiedAndNothingOfItShows)
{
    start_accessibility_bus();
    start_on_x11();
    ASSERT_EQ(probe_status("wait 5"), 0) << "Plotvane appears on the desktop";
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    for (const bool minimised : {true, false}) {
        xdotool(std::string(minimised ? "windowunmap --sync " : "windowmap --sync ") + std::to_string(window));
        std::this_thread::sleep_for(300ms);
        const auto nodes = tree("screen");
        const Seen* frame = named(nodes, "frame", "Plotvane");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->has("iconified"), minimised) << frame->states;
        EXPECT_EQ(frame->has("showing"), !minimised) << frame->states;
        for (const char* item : {"Draw function", "Clear screen"}) {
            const Seen* node = named(nodes, "menu item", item);
            ASSERT_NE(node, nullptr) << item;
            EXPECT_EQ(node->has("showing"), !minimised) << item << ": " << node->states;
        }
        EXPECT_EQ(named(nodes, "drawing area")->has("showing"), !minimised);
    }
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(A11yTest, ClickOnAnItemDoesWhatAClickDoes)
{
    start_accessibility_bus();
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    ASSERT_EQ(probe_status("wait 5"), 0);
    auto client_shows = [&](const std::string& actions) {
        const std::string file = fs::temp_directory_path() / ("plotvane-a11y-" + std::to_string(getpid()) + ".png");
        e2e::run_command(std::string(PLOTVANE_SNAPSHOT) + (actions.empty() ? "" : " --do " + actions) + " --out " + file);
        const Picture expected = test_support::read_png(file);
        fs::remove(file);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            const Picture whole = screen.capture(window);
            if (whole.height > 19 && whole.crop(0, 19, whole.width, whole.height - 19) == expected) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(client_shows(""));
    EXPECT_EQ(output_of(probe_command("do 'Draw function'")), "True\n");
    EXPECT_TRUE(client_shows("draw")) << "the curve is drawn, as a click on Draw function draws it";
    EXPECT_EQ(output_of(probe_command("do 'Clear screen'")), "True\n");
    EXPECT_TRUE(client_shows("draw,clear")) << "and cleared";
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(A11yTest, TheKeyboardMenuMovesTheFocusThroughTheItems)
{
    start_accessibility_bus();
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    ASSERT_EQ(probe_status("wait 5"), 0);
    const auto listener_process = focus_listener(2);
    e2e::Child& listener = *listener_process;
    xdotool("mousemove --sync 200 60");  // without a window manager the focus follows the pointer
    xdotool("key F10");
    xdotool("key Right");
    EXPECT_EQ(listener.wait(10s), 0) << listener.stdout_text();
    EXPECT_EQ(listener.stdout_text(), "listening\nDraw function\nClear screen\n");
    xdotool("key Escape");
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// What the screen reader missed before the program joined the desktop is told once it has: the
// drawing area has the keyboard. When a menu loop ends, the keyboard is the drawing area's again.
TEST_F(A11yTest, TheDrawingAreaHasTheFocusFromTheStartAndAgainAfterEachMenu)
{
    start_accessibility_bus();
    const auto listener_process = focus_listener(1);
    ASSERT_TRUE(listener_process->wait_for_output("listening", 5s));
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    xdotool("mousemove --sync 200 60");  // without a window manager the focus follows the pointer
    EXPECT_EQ(listener_process->wait(10s), 0) << listener_process->stdout_text();
    EXPECT_EQ(listener_process->stdout_text(), "listening\ndrawing area\n") << "heard from the start";
    // Esc, a command, and a click outside the menu bar end the menu loop.
    for (const char* end : {"key Escape", "key Return", "mousemove --sync 200 70 click 1"}) {
        SCOPED_TRACE(end);
        const auto listener = focus_listener(2);
        ASSERT_TRUE(listener->wait_for_output("listening", 5s));
        xdotool("key F10");
        xdotool(end);
        EXPECT_EQ(listener->wait(10s), 0) << listener->stdout_text();
        EXPECT_EQ(listener->stdout_text(), "listening\nDraw function\ndrawing area\n");
        const auto nodes = tree("screen");
        ASSERT_NE(named(nodes, "menu item", "Draw function"), nullptr);
        EXPECT_FALSE(named(nodes, "menu item", "Draw function")->has("focused")) << "the item lost the focus";
        EXPECT_TRUE(named(nodes, "drawing area")->has("focused"));
    }
    const auto listener = focus_listener(2);
    ASSERT_TRUE(listener->wait_for_output("listening", 5s));
    xdotool("key alt+space");
    xdotool("key Escape");
    EXPECT_EQ(listener->wait(10s), 0) << listener->stdout_text();
    EXPECT_EQ(listener->stdout_text(), "listening\nRestore\ndrawing area\n") << "after the window menu";
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// A screen reader hears the keys first: what it takes (KP_Enter here, its "where am I") never
// reaches the program; the rest does, in order.
TEST_F(A11yTest, KeysGoByTheScreenReaderWhichMayTakeThem)
{
    start_accessibility_bus();
    start_on_x11({{"W32_TRACE", "1"}});
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    ASSERT_EQ(probe_status("wait 5"), 0);
    xdotool("mousemove --sync 200 60");  // without a window manager the focus follows the pointer
    auto listener = std::make_unique<e2e::Child>(
        std::vector<std::string>{"/usr/bin/python3", PLOTVANE_ATSPI_PROBE, "keys", "8", "KP_Enter"},
        std::map<std::string, std::string>{});
    ASSERT_TRUE(listener->wait_for_output("listening", 5s));
    std::this_thread::sleep_for(500ms);  // the listener's registration reaches the program
    xdotool("key x");
    xdotool("key KP_Enter");
    xdotool("key y");
    EXPECT_EQ(listener->wait(10s), 0);
    EXPECT_EQ(listener->stdout_text(), "listening\nx\nKP_Enter\ny\n") << "each key offered, in order";
    ASSERT_TRUE(program->wait_for_output(" WM_CHAR wParam=0x79 ", 5s)) << program->stdout_text();
    const std::string trace = program->stdout_text();
    EXPECT_NE(trace.find(" WM_CHAR wParam=0x78 "), std::string::npos) << "x reached the program";
    EXPECT_EQ(trace.find(" WM_KEYDOWN wParam=0xd "), std::string::npos) << "KP_Enter was the screen reader's";
    EXPECT_LT(trace.find(" WM_CHAR wParam=0x78 "), trace.find(" WM_CHAR wParam=0x79 ")) << "in order";
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(A11yTest, TheWindowMenuIsAPopupWhoseItemsTakeTheFocusAndClick)
{
    start_accessibility_bus();
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    main_window(screen);
    ASSERT_EQ(probe_status("wait 5"), 0);
    const auto listener_process = focus_listener(2);
    e2e::Child& listener = *listener_process;
    xdotool("mousemove --sync 370 100");  // on the window, beside where the menu opens
    xdotool("key alt+space");
    xdotool("key Down");
    EXPECT_EQ(listener.wait(10s), 0) << listener.stdout_text();
    EXPECT_EQ(listener.stdout_text(), "listening\nRestore\nMove\n");
    const auto nodes = tree("screen");
    const Seen* popup = named(nodes, "menu", "");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->depth, 1) << "a child of the application";
    // It opens where the menu bar starts: the X window's corner, where the program's window
    // puts it, at the root's (8, 27); its whole height shows, though it reaches below the window.
    const std::string popup_extents = popup->extents;
    EXPECT_EQ(popup_extents.substr(0, 5), "8 27 ") << popup_extents;
    EXPECT_EQ(popup_extents.substr(popup_extents.rfind(' ') + 1), "123") << popup_extents;
    std::vector<std::string> items;
    for (const Seen& n : nodes) {
        if (n.depth == 2 && (n.role == "menu item" || n.role == "separator") && &n > popup) items.push_back(n.role == "separator" ? "-" : n.name);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "-", "Close"}));
    const Seen* restore = named(nodes, "menu item", "Restore");
    ASSERT_NE(restore, nullptr);
    EXPECT_FALSE(restore->has("enabled") || restore->has("sensitive")) << "greyed: " << restore->states;
    const Seen* move = named(nodes, "menu item", "Move");
    ASSERT_NE(move, nullptr);
    // No window manager moves the window by the keys here: Move is greyed, and has the focus.
    EXPECT_TRUE(move->has("focused") && !move->has("enabled")) << move->states;
    EXPECT_EQ(move->actions, "click");
    EXPECT_EQ(output_of(probe_command("do Close")), "True\n");
    EXPECT_EQ(program->wait(5s), 0) << "Close from the window menu ends the program";
}

TEST_F(A11yTest, OnWaylandExtentsAreInWindowCoordinates)
{
    start_accessibility_bus();
    weston = std::make_unique<e2e::Weston>("", 2);
    auto env = weston->client_env();
    env["W32_HOST"] = "wayland";
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    ASSERT_EQ(probe_status("wait 5"), 0) << program->stderr_text();
    const auto nodes = tree("window");
    const auto parts = layout();
    // The whole window is the surface, frame and all, in its logical pixels at the output's
    // scale of 2, as a GTK 3 window on the same Weston reports its own.
    const Seen* frame = named(nodes, "frame", "Plotvane");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->extents, extents(parts.at("window"), 0, 0, 1));
    for (const char* item : {"Draw function", "Clear screen"}) {
        const Seen* node = named(nodes, "menu item", item);
        ASSERT_NE(node, nullptr) << item;
        EXPECT_EQ(node->extents, extents(parts.at(item), 0, 0, 1)) << item;
    }
    EXPECT_EQ(named(nodes, "drawing area")->extents, extents(parts.at("client"), 0, 0, 1));
}

// At Xft.dpi 144 (or W32_SCALE=1.5) the X window is in the screen's pixels, as a GTK window's
// extents are there: the parts are where their device pixels are.
TEST_F(A11yTest, OnX11AtOneAndAHalfExtentsAreTheScreensPixels)
{
    start_accessibility_bus();
    start_on_x11({{"W32_SCALE", "1.5"}});
    ASSERT_EQ(probe_status("wait 5"), 0) << program->stderr_text();
    const auto nodes = tree("screen");
    const auto parts = layout();
    // The window's corner at the root's (0, 0): each part where its device pixels are.
    const Rect corner{0, 0, 0, 0};
    const win32::Scale s{3, 2};
    EXPECT_EQ(named(nodes, "frame", "Plotvane")->extents, extents_at(parts.at("below-caption"), corner, s));
    EXPECT_EQ(named(nodes, "frame", "Plotvane")->extents, "12 41 576 172");
    for (const char* item : {"Draw function", "Clear screen"}) {
        const Seen* node = named(nodes, "menu item", item);
        ASSERT_NE(node, nullptr) << item;
        EXPECT_EQ(node->extents, extents_at(parts.at(item), corner, s)) << item;
    }
    EXPECT_EQ(named(nodes, "drawing area")->extents, extents_at(parts.at("client"), corner, s));
    e2e::Screen screen(xvfb->display());
    screen.send_delete_window(main_window(screen));
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(A11yTest, TheFailureBoxReadsItsTextAndItsOKEndsTheProgram)
{
    start_accessibility_bus();
    start_on_x11({{"W32_FAULT", "register-class"}});
    ASSERT_EQ(probe_status("wait 5"), 0);
    const auto nodes = tree("screen");
    const Seen* box = named(nodes, "alert", "Error");
    ASSERT_NE(box, nullptr) << "the box is an alert named by its caption";
    EXPECT_EQ(box->depth, 1);
    EXPECT_EQ(named(nodes, "frame"), nullptr) << "no main window exists";
    const Seen* ok = named(nodes, "push button", "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->actions, "click");
    EXPECT_EQ(output_of(probe_command("text")), "Error - can't register window class...\nProgram terminated\n");
    EXPECT_EQ(output_of(probe_command("do OK")), "True\n");
    EXPECT_EQ(program->wait(5s), 0) << "OK ends the program as a click would";
}

TEST_F(A11yTest, AnAccessibilityBusThatComesBackIsJoinedAgain)
{
    start_accessibility_bus();
    start_on_x11();
    ASSERT_EQ(probe_status("wait 5"), 0);
    // The launcher goes, and its bus with it; a new one is started as a desktop would.
    const std::string owner = output_of(
        "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus");
    const std::size_t number = owner.find("uint32 ");  // "(uint32 PID,)"
    ASSERT_NE(number, std::string::npos) << owner;
    const pid_t launcher = static_cast<pid_t>(std::stol(owner.substr(number + 7)));
    ASSERT_GT(launcher, 1) << owner;
    // Its bus daemon first: orphaned, it would hold the test's output open after the test.
    e2e::run_command("pkill -KILL -P " + std::to_string(launcher));
    ASSERT_EQ(::kill(launcher, SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (e2e::run_command("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                            "--method org.freedesktop.DBus.NameHasOwner org.a11y.Bus | grep -q false") != 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    start_accessibility_bus();
    const std::string new_owner = output_of(
        "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus");
    EXPECT_NE(new_owner, owner) << "a new launcher runs the new bus";
    EXPECT_EQ(probe_status("wait 5"), 0) << "Plotvane is on the new bus's desktop";
    EXPECT_FALSE(program->wait(0ms).has_value()) << "and runs on";
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

// A registry that answers only after 6 s (past any usual call timeout): the program is joined
// once, and then tells it the active window and where the keyboard is.
TEST_F(A11yTest, ARegistryThatAnswersLateIsJoinedOnceAndToldWhatItMissed)
{
    start_accessibility_bus();
    const auto registry_process = held_registry("late", "6");
    ASSERT_TRUE(registry_process->wait_for_output("owned", 5s)) << registry_process->stderr_text();
    const e2e::Child& registry = *registry_process;
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    xdotool("mousemove --sync 200 60");  // without a window manager the focus follows the pointer
    ASSERT_TRUE(registry.wait_for_output("StateChanged:focused /org/a11y/atspi/accessible/client", 15s)) << registry.stdout_text();
    EXPECT_EQ(registry.stdout_text(), "owned\nembed\nanswered\n"
                                      "Window:Activate /org/a11y/atspi/accessible/frame\n"
                                      "StateChanged:active /org/a11y/atspi/accessible/frame\n"
                                      "StateChanged:focused /org/a11y/atspi/accessible/client\n")
        << "asked once, awaited, then told";
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

// A registry that holds the Embed and gives its name up without answering: the program asks the
// one that comes next, and is on its desktop once.
TEST_F(A11yTest, ARegistryThatNeverAnswersGivesWayToTheNextOne)
{
    start_accessibility_bus();
    const auto registry_process = held_registry("mute", "2");
    ASSERT_TRUE(registry_process->wait_for_output("owned", 5s)) << registry_process->stderr_text();
    const e2e::Child& registry = *registry_process;
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    ASSERT_TRUE(registry.wait_for_output("embed", 5s)) << "the first registry has the call";
    ASSERT_TRUE(registry.wait_for_output("released", 5s));
    EXPECT_EQ(probe_status("wait 5"), 0) << "Plotvane is on the next registry's desktop";
    std::this_thread::sleep_for(6s);  // past a timeout of the first call, that would ask again
    EXPECT_EQ(output_of(probe_command("apps")), "Plotvane\n") << "once";
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

// The registry ends (as when it crashes) and the next caller starts another: the program is on
// the new one's desktop, once.
TEST_F(A11yTest, ARegistryStartedAgainListsTheProgramOnce)
{
    start_accessibility_bus();
    start_on_x11();
    ASSERT_EQ(probe_status("wait 5"), 0);
    // This session's registry, by its process on the accessibility bus.
    const std::string pid = output_of(
        "gdbus call --address \"$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
        "--method org.a11y.Bus.GetAddress | sed \"s/^('//; s/',)$//\")\" --dest org.freedesktop.DBus "
        "--object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID "
        "org.a11y.atspi.Registry | sed 's/.*uint32 \\([0-9]*\\).*/\\1/'");
    ASSERT_FALSE(pid.empty() || pid == "\n") << "the registry ran";
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(probe_status("wait 5"), 0) << "on the new registry's desktop";
    EXPECT_EQ(output_of(probe_command("apps")), "Plotvane\n");
    e2e::Screen screen(xvfb->display());
    screen.send_delete_window(main_window(screen));
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(A11yTest, NoAccessibilityBusOrOneThatNeverAnswersCostsNothing)
{
    // No launcher: nothing is started for us, nothing is said, the window works.
    start_on_x11();
    {
        e2e::Screen screen(xvfb->display());
        const ::Window window = main_window(screen);
        screen.send_delete_window(window);
        EXPECT_EQ(program->wait(5s), 0);
        EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
    }
    EXPECT_EQ(e2e::run_command("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                               "--method org.freedesktop.DBus.NameHasOwner org.a11y.Bus | grep -q false"),
              0)
        << "the launcher was not started for us";
    // A bus name whose owner never answers: the program starts, paints and closes as ever.
    e2e::Child mute({"/usr/bin/python3", PLOTVANE_MUTE_BUS}, {});
    ASSERT_TRUE(mute.wait_for_output("owned", 5s));
    xvfb.reset();
    start_on_x11();
    e2e::Screen screen(xvfb->display());
    const auto started = std::chrono::steady_clock::now();
    const ::Window window = main_window(screen);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the window is not held back";
    xdotool("mousemove --sync 30 9 click 1");
    std::this_thread::sleep_for(300ms);
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0) << "input and close still work";
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

// A screen reader whose keystroke listener never answers, or answers each key only after 2 s:
// each key waits for it at most 250 ms from its arrival however many keys wait before it, and
// an exposure is painted at once, ahead of the keys held.
class HeldKeysTest : public A11yTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldKeysTest, KeysWaitBrieflyAsAWholeAndPaintingGoesOn)
{
    start_accessibility_bus();
    e2e::Child registry({"/usr/bin/python3", PLOTVANE_KEY_REGISTRY, GetParam(), "2"}, {});
    ASSERT_TRUE(registry.wait_for_output("owned", 5s)) << registry.stderr_text();
    start_on_x11({{"W32_TRACE", "1"}});
    e2e::Screen screen(xvfb->display());
    const ::Window window = main_window(screen);
    ASSERT_TRUE(registry.wait_for_output("listeners", 10s)) << registry.stdout_text();
    xdotool("mousemove --sync 30 60");  // without a window manager the focus follows the pointer
    std::this_thread::sleep_for(300ms);

    // A window of the test's own covers part of the program's, away from the pointer (the
    // keyboard follows it); uncovering it exposes that part.
    Display* display = screen.display();
    const ::Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 40, 120, 40, 0, 0, 0xFF00FF);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    const std::size_t before = program->stdout_text().size();

    // Twelve letters, then F10 and Enter: Draw function. Held one after another (250 ms each),
    // they would take 3.5 s; held together, a quarter of a second or so.
    xdotool("type --delay 5 abcdefghijkl");
    XUnmapWindow(display, cover);
    XSync(display, False);
    xdotool("key F10 Return");
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(program->wait_for_output(" WM_COMMAND wParam=0x1 ", 10s)) << program->stdout_text().substr(before);
    EXPECT_LT(std::chrono::steady_clock::now() - typed, 1500ms) << "the keys' waits run together";
    const std::string trace = program->stdout_text().substr(before);
    const std::size_t painted = trace.find(" WM_PAINT ");
    const std::size_t first = trace.find(" WM_CHAR wParam=0x61 ");
    const std::size_t last = trace.find(" WM_CHAR wParam=0x6c ");
    ASSERT_NE(painted, std::string::npos) << "the uncovered part is painted\n" << trace;
    ASSERT_NE(first, std::string::npos) << "a reached the program\n" << trace;
    ASSERT_NE(last, std::string::npos) << "l reached the program\n" << trace;
    EXPECT_LT(painted, last) << "before the last letter's wait is over\n" << trace;
    EXPECT_LT(first, last) << "the keys keep their order";
    XDestroyWindow(display, cover);
    screen.send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(ScreenReaders, HeldKeysTest, ::testing::Values("never", "late"));

// Alt+Space reaches the program late, behind a screen reader that answers each key after 200 ms:
// by then Weston has sent the key's release and Alt's. The window menu's grab goes with the
// serial of the press that opened it, and Weston keeps the menu open.
TEST_F(A11yTest, OnWestonTheWindowMenuOpensWhenItsKeyCameLate)
{
    start_accessibility_bus();
    e2e::Child registry({"/usr/bin/python3", PLOTVANE_KEY_REGISTRY, "late", "0.2"}, {});
    ASSERT_TRUE(registry.wait_for_output("owned", 5s)) << registry.stderr_text();
    xvfb = std::make_unique<e2e::Xvfb>();
    weston = std::make_unique<e2e::Weston>(xvfb->display(), 1);
    ASSERT_TRUE(weston->running());
    auto env = weston->client_env();
    env["W32_HOST"] = "wayland";
    env["W32_TRACE"] = "1";
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    ASSERT_TRUE(registry.wait_for_output("listeners", 10s)) << registry.stdout_text() << program->stderr_text();
    ASSERT_TRUE(program->wait_for_output(" WM_ACTIVATE wParam=0x1 ", 5s)) << "the window has the keyboard";
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = program->stdout_text().size();
        xdotool("key alt+space");
        ASSERT_TRUE(program->wait_for_output(" WM_INITMENUPOPUP ", 5s));
        std::this_thread::sleep_for(1s);
        const std::string trace = program->stdout_text().substr(before);
        ASSERT_NE(trace.find(" WM_INITMENUPOPUP "), std::string::npos) << round;
        EXPECT_EQ(trace.find(" WM_UNINITMENUPOPUP "), std::string::npos) << "round " << round << ": the menu stays open\n" << trace;
        xdotool("key Escape");
        ASSERT_TRUE(program->wait_for_output(" WM_EXITMENULOOP ", 5s));
        std::this_thread::sleep_for(300ms);
    }
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0);
}

// A peer on the accessibility bus, by libdbus: what a hostile client can send through the bus.
class BusPeer {
public:
    explicit BusPeer(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ != nullptr && !dbus_bus_register(connection_, &error)) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
            connection_ = nullptr;
        }
        dbus_error_free(&error);
    }
    ~BusPeer()
    {
        if (connection_ == nullptr) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;
    bool connected() const { return connection_ != nullptr; }

    // The unique name of the connection that process `pid` has on the bus, or "".
    std::string name_of(pid_t pid)
    {
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
        DBusMessage* reply = send(call, 5000);
        std::string found;
        DBusMessageIter it, names;
        if (reply != nullptr && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&it, &names);
            for (; dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING; dbus_message_iter_next(&names)) {
                const char* name = nullptr;
                dbus_message_iter_get_basic(&names, &name);
                if (name[0] != ':') continue;
                DBusMessage* ask = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                                "GetConnectionUnixProcessID");
                dbus_message_append_args(ask, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
                DBusMessage* answer = send(ask, 5000);
                dbus_uint32_t owner = 0;
                if (answer != nullptr && dbus_message_get_args(answer, nullptr, DBUS_TYPE_UINT32, &owner, DBUS_TYPE_INVALID) &&
                    static_cast<pid_t>(owner) == pid) {
                    found = name;
                }
                if (answer != nullptr) dbus_message_unref(answer);
            }
        }
        if (reply != nullptr) dbus_message_unref(reply);
        return found;
    }
    // Sends the call and waits for its answer; the answer's error name, "" for a return, or
    // "none" when nothing came.
    std::string answer_to(DBusMessage* call, int timeout_ms = 5000)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, timeout_ms, &error);
        dbus_message_unref(call);
        std::string what = reply != nullptr ? "" : error.name != nullptr ? error.name : "none";
        if (std::string(what) == DBUS_ERROR_NO_REPLY || what == DBUS_ERROR_TIMEOUT) what = "none";
        if (reply != nullptr) dbus_message_unref(reply);
        dbus_error_free(&error);
        return what;
    }
    void send_only(DBusMessage* m)
    {
        dbus_connection_send(connection_, m, nullptr);
        dbus_message_unref(m);
        dbus_connection_flush(connection_);
    }

private:
    DBusMessage* send(DBusMessage* call, int timeout_ms)
    {
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, timeout_ms, nullptr);
        dbus_message_unref(call);
        return reply;
    }
    DBusConnection* connection_ = nullptr;
};

std::string accessibility_bus_address()
{
    std::string out = output_of("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress");
    const std::size_t open = out.find('\'');
    const std::size_t close = out.rfind('\'');
    return open == std::string::npos || close <= open ? std::string() : out.substr(open + 1, close - open - 1);
}

// Messages a peer may send that the bus forwards, each one the program cannot or will not
// read whole: it answers each with an error, or drops it, and stays on the bus, its name kept.
TEST_F(A11yTest, AHostilePeerCostsTheProgramNothingButItsOwnMessages)
{
    start_accessibility_bus();
    // A registry of the test's own, which says each time it is asked for the listeners.
    e2e::Child registry({"/usr/bin/python3", PLOTVANE_KEY_REGISTRY, "late", "0"}, {});
    ASSERT_TRUE(registry.wait_for_output("owned", 5s)) << registry.stderr_text();
    start_on_x11();
    ASSERT_TRUE(registry.wait_for_output("listeners", 10s)) << registry.stdout_text();
    BusPeer peer(accessibility_bus_address());
    ASSERT_TRUE(peer.connected());
    const std::string program_name = peer.name_of(program->pid());
    ASSERT_FALSE(program_name.empty());
    const char* name = program_name.c_str();
    const auto ping = [&] { return peer.answer_to(dbus_message_new_method_call(name, "/", "org.freedesktop.DBus.Peer", "Ping")); };
    ASSERT_EQ(ping(), "");

    // 16 dict entries in 17 structs: valid, and within every nesting limit.
    {
        DBusMessage* call = dbus_message_new_method_call(name, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetChildAtIndex");
        DBusMessageIter levels[64];  // 16 arrays and their entries, 17 structs
        dbus_message_iter_init_append(call, &levels[0]);
        int depth = 0;
        std::string inner = std::string(17, '(') + "y" + std::string(17, ')');
        for (int i = 0; i < 16; ++i) {
            std::string element = "{s";
            for (int k = i + 1; k < 16; ++k) element += "a{s";
            element += inner;
            for (int k = i + 1; k < 16; ++k) element += "}";
            element += "}";
            DBusMessageIter* array = &levels[depth + 1];
            dbus_message_iter_open_container(&levels[depth], DBUS_TYPE_ARRAY, element.c_str(), array);
            DBusMessageIter* entry = &levels[depth + 2];
            dbus_message_iter_open_container(array, DBUS_TYPE_DICT_ENTRY, nullptr, entry);
            const char* key = "k";
            dbus_message_iter_append_basic(entry, DBUS_TYPE_STRING, &key);
            depth += 2;
        }
        for (int i = 0; i < 17; ++i, ++depth) dbus_message_iter_open_container(&levels[depth], DBUS_TYPE_STRUCT, nullptr, &levels[depth + 1]);
        const unsigned char byte = 1;
        dbus_message_iter_append_basic(&levels[depth], DBUS_TYPE_BYTE, &byte);
        for (; depth > 0; --depth) dbus_message_iter_close_container(&levels[depth - 1], &levels[depth]);
        EXPECT_EQ(peer.answer_to(call), DBUS_ERROR_INVALID_ARGS) << "deep but valid: the method's arguments are another shape";
    }
    // A call at a 9 MiB object path, and Properties.Get of a 9 MiB interface name: their
    // errors quote a short part, and fit.
    {
        const std::string path = "/" + std::string(9u << 20, 'a');
        EXPECT_EQ(peer.answer_to(dbus_message_new_method_call(name, path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect"), 20000),
                  DBUS_ERROR_UNKNOWN_OBJECT);
        DBusMessage* get = dbus_message_new_method_call(name, "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties", "Get");
        const std::string interface(9u << 20, 'i');
        const char* interface_text = interface.c_str();
        const char* property = "Name";
        dbus_message_append_args(get, DBUS_TYPE_STRING, &interface_text, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
        EXPECT_EQ(peer.answer_to(get, 20000), DBUS_ERROR_UNKNOWN_INTERFACE);
    }
    // A thousand signals that claim the keystroke listeners changed, from a peer that is not
    // the registry: none of them makes the program ask the registry.
    for (int i = 0; i < 1000; ++i) {
        DBusMessage* news = dbus_message_new_signal("/org/a11y/atspi/registry/deviceeventlistener", "org.a11y.atspi.DeviceEventListener",
                                                    "KeystrokeListenerRegistered");
        dbus_message_set_destination(news, name);
        peer.send_only(news);
    }
    EXPECT_EQ(ping(), "") << "still answering";
    EXPECT_EQ(test_support::count_of(registry.stdout_text(), "listeners"), 1u) << "the registry was asked once, at the start";
    EXPECT_EQ(peer.name_of(program->pid()), program_name) << "still on the bus, under the same name";
    EXPECT_FALSE(program->wait(0ms).has_value());
}

// Every path above the objects answers Introspect with the nodes below it, as toolkits' do.
TEST_F(A11yTest, IntrospectAnswersOnEveryParentPath)
{
    start_accessibility_bus();
    start_on_x11();
    ASSERT_EQ(probe_status("wait 5"), 0);
    BusPeer peer(accessibility_bus_address());
    ASSERT_TRUE(peer.connected());
    const std::string name = peer.name_of(program->pid());
    ASSERT_FALSE(name.empty());
    const auto introspect = [&](const std::string& path) {
        return output_of("gdbus introspect --address '" + accessibility_bus_address() + "' --dest " + name + " --object-path " + path +
                         " 2>&1");
    };
    const std::pair<const char*, const char*> parents[] = {
        {"/", "node org"}, {"/org", "node a11y"}, {"/org/a11y", "node atspi"}, {"/org/a11y/atspi", "node accessible"},
        {"/org/a11y/atspi/accessible", "node root"}, {"/org/a11y/atspi/accessible", "node frame"},
    };
    for (const auto& [path, child] : parents) EXPECT_NE(introspect(path).find(child), std::string::npos) << path << "\n" << introspect(path);
    EXPECT_NE(introspect("/org/a11y/atspi/accessible/root").find("org.a11y.atspi.Accessible"), std::string::npos);
    EXPECT_EQ(peer.answer_to(dbus_message_new_method_call(name.c_str(), "/nowhere", "org.freedesktop.DBus.Introspectable", "Introspect")),
              DBUS_ERROR_UNKNOWN_OBJECT);
}

}  // namespace

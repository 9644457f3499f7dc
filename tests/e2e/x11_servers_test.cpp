// plotvane on X servers of every kind and under a window manager; each test starts its own.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "compositors.h"
#include "key_loops.h"
#include "x11_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::Picture;

constexpr int kMenuBarHeight = 19;

using test_support::count_of;

std::string temporary(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("plotvane-servers-" + std::to_string(getpid()) + "-" + name);
}

Picture snapshot(const std::string& args)
{
    const std::string file = temporary("snapshot.png");
    EXPECT_EQ(e2e::run_command(std::string(PLOTVANE_SNAPSHOT) + " " + args + " --out " + file), 0) << args;
    Picture picture = test_support::read_png(file);
    std::filesystem::remove(file);
    return picture;
}

// Each channel kept to its top `bits`, then widened back as a capture widens it.
Picture quantized(const Picture& picture, int red_bits, int green_bits, int blue_bits)
{
    Picture out = picture;
    const int bits[3] = {red_bits, green_bits, blue_bits};
    for (std::size_t i = 0; i < out.rgb.size(); ++i) {
        const int b = std::min(bits[i % 3], 8);
        out.rgb[i] = static_cast<unsigned char>(out.rgb[i] >> (8 - b) << (8 - b));
    }
    return out;
}

class ServerTest : public ::testing::Test {
protected:
    void start_server(const std::string& screen_spec = "1024x768x24", const std::vector<std::string>& extra = {})
    {
        server = std::make_unique<e2e::Xvfb>(screen_spec, extra);
        screen = std::make_unique<e2e::Screen>(server->display());
    }
    // The window managers' files and homes go with the test.
    ~ServerTest() override
    {
        const std::string prefix = std::filesystem::path(temporary("")).filename().string();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ignored)) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    void TearDown() override
    {
        program.reset();
        // Its own children first (mutter's D-Bus session daemon): killed alone, it would leave them.
        if (window_manager != nullptr) e2e::run_command("pkill -KILL -P " + std::to_string(window_manager->pid()));
        window_manager.reset();
        screen.reset();
        server.reset();
    }

    void start_program(std::map<std::string, std::string> env = {}, std::vector<std::string> wrapper = {})
    {
        env.emplace("DISPLAY", server->display());
        wrapper.push_back(PLOTVANE_BINARY);
        program = std::make_unique<e2e::Child>(wrapper, env);
    }

    // A window manager on the server, ready once it redirects the root's requests and `ready`
    // says so too.
    // One that ends or has not come up within 5 s is started once more (once, under load, openbox
    // never came up); what it printed is in the failure.
    void start_window_manager(const std::vector<std::string>& argv, const std::function<bool()>& ready = [] { return true; },
                              std::map<std::string, std::string> env = {})
    {
        std::string first_words;
        env["DISPLAY"] = server->display();
        for (int attempt = 0; attempt < 2; ++attempt) {
            window_manager = std::make_unique<e2e::Child>(argv, env);
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!(redirected() && ready()) && std::chrono::steady_clock::now() < deadline &&
                   !window_manager->wait(0ms).has_value()) {
                std::this_thread::sleep_for(20ms);
            }
            if (redirected()) return;
            first_words += window_manager->stderr_text();
        }
        FAIL() << argv.front() << " did not start: " << first_words;
    }

    // twm with the fonts every X server has.
    void start_twm()
    {
        const std::string rc = temporary("twmrc");
        std::ofstream(rc) << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                             "IconManagerFont \"fixed\"\nRandomPlacement\n";
        start_window_manager({"/usr/bin/twm", "-f", rc});
    }

    // openbox without bindings of its own; a moment more once it is ready (see e2e::Openbox).
    void start_openbox()
    {
        const std::string rc = temporary("openbox-rc.xml");
        std::ofstream(rc) << e2e::Openbox::kConfig;
        start_window_manager({"/usr/bin/openbox", "--config-file", rc}, [this] {
            return screen->long_property(DefaultRootWindow(screen->display()), "_NET_SUPPORTING_WM_CHECK").has_value();
        });
        std::this_thread::sleep_for(500ms);
    }

    // fvwm with no configuration of its own: no key bindings, EWMH as it comes.
    void start_fvwm()
    {
        const std::string rc = temporary("fvwm2rc");
        std::ofstream(rc) << "Style * ClickToFocus\n";
        start_window_manager({"/usr/bin/fvwm", "-f", rc}, [this] {
            return screen->long_property(DefaultRootWindow(screen->display()), "_NET_SUPPORTING_WM_CHECK").has_value();
        });
        std::this_thread::sleep_for(500ms);
    }

    // A home of the test's own, for window managers that read or write their settings there.
    std::map<std::string, std::string> private_home()
    {
        const std::string home = temporary("home");
        std::filesystem::create_directories(home);
        return {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_CACHE_HOME", home + "/.cache"}};
    }
    bool supports_ewmh() const
    {
        return screen->long_property(DefaultRootWindow(screen->display()), "_NET_SUPPORTING_WM_CHECK").has_value();
    }

    // icewm and xfwm4 resize the window before, or after, they write _NET_WM_STATE.
    void start_icewm()
    {
        start_window_manager({"/usr/bin/icewm"}, [this] { return supports_ewmh(); }, private_home());
        std::this_thread::sleep_for(500ms);
    }
    void start_xfwm4()
    {
        start_window_manager({"/usr/bin/dbus-run-session", "--", "/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"},
                             [this] { return supports_ewmh(); }, private_home());
        std::this_thread::sleep_for(500ms);
    }

    // mutter as an X11 window manager and compositor, under a D-Bus session of its own.
    void start_mutter()
    {
        start_window_manager({"/usr/bin/dbus-run-session", "--", "/usr/bin/mutter", "--x11", "--replace", "--sm-disable"}, [this] {
            return screen->long_property(DefaultRootWindow(screen->display()), "_NET_SUPPORTING_WM_CHECK").has_value();
        });
        std::this_thread::sleep_for(1s);
    }

    enum class Manager { none, openbox, fvwm, mutter, icewm, xfwm4 };
    void start_manager(Manager manager)
    {
        switch (manager) {
        case Manager::none: break;
        case Manager::icewm: start_icewm(); break;
        case Manager::xfwm4: start_xfwm4(); break;
        case Manager::openbox: start_openbox(); break;
        case Manager::fvwm: start_fvwm(); break;
        case Manager::mutter: start_mutter(); break;
        }
    }

    // A server with a window manager or without one, plotvane traced on it, shown, and the
    // pointer resting on its window (where, without one, the keyboard follows it); 0 on failure.
    ::Window start_traced_with_the_pointer_on_it(bool managed) { return start_traced_with_the_pointer_on_it(managed ? Manager::openbox : Manager::none); }
    ::Window start_traced_with_the_pointer_on_it(Manager manager)
    {
        start_server();
        start_manager(manager);
        start_program({{"W32_TRACE", "1"}, {"W32_A11Y", "0"}});
        if (!traced(" WM_PAINT ")) return 0;
        const ::Window window = wait_for("Plotvane");
        std::this_thread::sleep_for(300ms);
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(screen->display(), window, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
        xdotool("mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 60));
        return window;
    }

    bool redirected()
    {
        static bool failed = false;
        failed = false;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            failed = true;
            return 0;
        });
        Display* d = screen->display();
        XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
        XSync(d, False);
        if (!failed) XSelectInput(d, DefaultRootWindow(d), 0);
        XSync(d, False);
        XSetErrorHandler(previous);
        return failed;
    }

    int xdotool(const std::string& args) const
    {
        return e2e::run_command("DISPLAY=" + server->display() + " xdotool " + args + " >/dev/null 2>&1");
    }
    // A click at (x, y) of the window, wherever it lies on the root.
    void click_on(::Window window, int x, int y) const
    {
        int left = 0;
        int top = 0;
        ::Window child = 0;
        XTranslateCoordinates(screen->display(), window, DefaultRootWindow(screen->display()), 0, 0, &left, &top, &child);
        xdotool("mousemove --sync " + std::to_string(left + x) + " " + std::to_string(top + y) + " click 1");
    }

    ::Window wait_for(const std::string& title)
    {
        const auto window = screen->find_window(title, 5s);
        EXPECT_TRUE(window.has_value()) << "no window titled " << title;
        return window.value_or(0);
    }

    // Waits until the window shows `expected` at (x, y).
    ::testing::AssertionResult shows(::Window window, const Picture& expected, int x = 0, int y = kMenuBarHeight)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        Picture seen;
        while (std::chrono::steady_clock::now() < deadline) {
            seen = screen->capture_area(window, x, y, expected.width, expected.height);
            if (seen == expected) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(20ms);
        }
        return ::testing::AssertionFailure() << "the window never showed the expected " << expected.width << "x"
                                             << expected.height << " picture";
    }

    // Waits until the traced messages hold `word` at least `times` times.
    bool traced(const std::string& word, std::size_t times = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (count_of(program->stdout_text(), word) < times) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::unique_ptr<e2e::Xvfb> server;
    std::unique_ptr<e2e::Screen> screen;
    std::unique_ptr<e2e::Child> window_manager;
    std::unique_ptr<e2e::Child> program;
};

TEST_F(ServerTest, EveryTrueColorServerShowsTheSnapshotsPixels)
{
    struct Case {
        const char* screen;
        std::vector<std::string> extra;
        const char* shm;
    };
    const Case cases[] = {
        {"1024x768x24", {"-cc", "5"}, "1"},  // a DirectColor default visual beside the TrueColor one
        {"1024x768x16", {}, "1"},
        {"1024x768x16", {}, "0"},
        {"1024x768x30", {}, "1"},
        {"1024x768x30", {}, "0"},
        {"1024x768x24", {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " shm " + c.shm);
        TearDown();
        try {
            start_server(c.screen, c.extra);
        } catch (const std::runtime_error&) {
            std::printf("this Xvfb offers no %s screen; skipped\n", c.screen);
            continue;
        }
        start_program({{"W32_X11_SHM", c.shm}});
        const ::Window window = wait_for("Plotvane");
        XWindowAttributes attributes{};
        XGetWindowAttributes(screen->display(), window, &attributes);
        EXPECT_EQ(attributes.visual->c_class, TrueColor);
        const int bits[] = {__builtin_popcountl(attributes.visual->red_mask),
                            __builtin_popcountl(attributes.visual->green_mask),
                            __builtin_popcountl(attributes.visual->blue_mask)};
        const Picture whole = snapshot("--do draw --whole-window");
        ASSERT_EQ(whole.width, 400);
        // The menu bar and client area, as the snapshot has them, at the server's depth.
        const Picture expected = quantized(whole.crop(8, 27, 384, 115), bits[0], bits[1], bits[2]);
        click_on(window, 30, 9);
        EXPECT_TRUE(shows(window, expected, 0, 0));
        screen->send_delete_window(window);
        EXPECT_EQ(program->wait(5s), 0);
    }
}

TEST_F(ServerTest, AServerWithoutTrueColorIsOneLineAndStatusOne)
{
    try {
        start_server("1024x768x8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "this Xvfb offers no 8-bit screen";
    }
    start_program();
    EXPECT_EQ(program->wait(5s), 1);
    const std::string err = program->stderr_text();
    EXPECT_EQ(err, "plotvane: display '" + server->display() + "' offers no TrueColor visual\n");
}

// What the program says when no window can open, one line each, without a hang; and --help
// and --version, which need no display.
TEST_F(ServerTest, WithoutAWindowEachFaultIsOneLineAndTheOptionsNeedNoDisplay)
{
    start_server();
    const std::string fifo = temporary("fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {"no display at all", {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 1, "",
         "plotvane: no display to show the window on: neither WAYLAND_DISPLAY nor DISPLAY is set\n"},
        {"XAUTHORITY at /dev/zero", {}, {{"DISPLAY", server->display()}, {"WAYLAND_DISPLAY", ""}, {"XAUTHORITY", "/dev/zero"}}, 1, "",
         "plotvane: XAUTHORITY '/dev/zero' is not a regular file\n"},
        {"XAUTHORITY at a FIFO", {}, {{"DISPLAY", server->display()}, {"WAYLAND_DISPLAY", ""}, {"XAUTHORITY", fifo}}, 1, "",
         "plotvane: XAUTHORITY '" + fifo + "' is not a regular file\n"},
        {"a name in another script", {}, {{"W32_HOST", "caf\xc3\xa9"}}, 1, "",
         "plotvane: unknown W32_HOST 'caf\xc3\xa9' (known: x11, wayland)\n"},
        {"--version", {"--version"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 0, "plotvane " PLOTVANE_VERSION "\n", ""},
        {"--help after another argument", {"-x", "--help"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 0, "Usage: plotvane", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{PLOTVANE_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        e2e::Child child(argv, c.env);
        EXPECT_EQ(child.wait(5s), c.status) << c.what;
        EXPECT_EQ(child.stdout_text().substr(0, c.out.size()), c.out) << c.what;
        EXPECT_EQ(child.stderr_text(), c.err) << c.what;
    }
    ::unlink(fifo.c_str());
}

TEST_F(ServerTest, ALongDisplayNameIsCutInItsMessage)
{
    start_server();
    program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY},
                                           std::map<std::string, std::string>{{"DISPLAY", std::string(100000, 'x')}});
    EXPECT_EQ(program->wait(5s), 1);
    const std::string err = program->stderr_text();
    EXPECT_EQ(count_of(err, "\n"), 1u);
    EXPECT_LT(err.size(), 200u);
    EXPECT_EQ(err.rfind("plotvane: cannot open display 'xxxx", 0), 0u) << err;
}

TEST_F(ServerTest, LosingFocusEndsTheKeyboardMenuWithoutACommand)
{
    start_server();
    start_program({{"W32_TRACE", "1"}});
    const ::Window window = wait_for("Plotvane");
    Display* d = screen->display();
    const ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 400, 50, 50, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(traced(" WM_SETFOCUS "));
    xdotool("key F10");
    ASSERT_TRUE(traced(" WM_ENTERMENULOOP "));
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(traced(" WM_KILLFOCUS "));
    EXPECT_TRUE(traced(" WM_CANCELMODE "));
    EXPECT_TRUE(traced(" WM_EXITMENULOOP "));
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(traced(" WM_SETFOCUS ", 2));
    xdotool("key Return");
    ASSERT_TRUE(traced(" WM_KEYUP "));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_of(program->stdout_text(), " WM_COMMAND "), 0u) << "Enter after coming back runs nothing";
    // No item is highlighted: the bar is the snapshot's.
    const Picture bar = snapshot("--whole-window").crop(8, 27, 384, kMenuBarHeight);
    EXPECT_TRUE(shows(window, bar, 0, 0));
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(ServerTest, AWindowDestroyedByAnotherClientEndsTheProgramWithStatusZero)
{
    start_server();
    start_program({{"W32_TRACE", "1"}});
    const ::Window window = wait_for("Plotvane");
    XDestroyWindow(screen->display(), window);
    XSync(screen->display(), False);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program->wait(5s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_GE(count_of(program->stdout_text(), " WM_DESTROY "), 1u);
    EXPECT_GE(count_of(program->stdout_text(), " WM_NCDESTROY "), 1u);
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

// Only the server's own events change the window: what another client sends of it
// (XSendEvent) is not believed, but for a synthetic ConfigureNotify's place, which window
// managers send so.
TEST_F(ServerTest, AnotherClientsSyntheticEventsChangeNothing)
{
    start_server();
    start_program({{"W32_TRACE", "1"}});
    const ::Window window = wait_for("Plotvane");
    ASSERT_TRUE(traced(" WM_PAINT "));
    Display* display = screen->display();
    const std::size_t before = program->stdout_text().size();
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = window;
    configure.xconfigure.window = window;
    configure.xconfigure.x = 50;
    configure.xconfigure.y = 60;
    configure.xconfigure.width = 4300;
    configure.xconfigure.height = 2462;
    XSendEvent(display, window, False, StructureNotifyMask, &configure);
    XEvent unmap{};
    unmap.xunmap.type = UnmapNotify;
    unmap.xunmap.event = window;
    unmap.xunmap.window = window;
    XSendEvent(display, window, False, StructureNotifyMask, &unmap);
    XEvent destroy{};
    destroy.xdestroywindow.type = DestroyNotify;
    destroy.xdestroywindow.event = window;
    destroy.xdestroywindow.window = window;
    XSendEvent(display, window, False, StructureNotifyMask, &destroy);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    // A real resize after them, to know they were all read.
    XResizeWindow(display, window, 300, 120);
    XSync(display, False);
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x65012c")) << program->stdout_text().substr(before);
    const std::string trace = program->stdout_text().substr(before);
    EXPECT_EQ(count_of(trace, " WM_SIZE "), 1u) << "the synthetic size was not taken:\n" << trace;
    EXPECT_EQ(count_of(trace, " WM_DESTROY "), 0u) << trace;
    EXPECT_EQ(count_of(trace, " WM_SIZE wParam=0x1 "), 0u) << "not minimised";
    EXPECT_NE(trace.find(" WM_MOVE "), std::string::npos) << "the synthetic event's place is taken";
    EXPECT_FALSE(program->wait(0ms).has_value());
    EXPECT_EQ(screen->size(window), std::make_pair(300, 120));
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// Without a window manager nothing holds the size hints: sized below its minimum by another
// client, the window asks back for the minimum, and shows the picture of the size it has.
TEST_F(ServerTest, SizedBelowItsMinimumWithoutAWindowManagerItAsksBack)
{
    start_server();
    start_program({{"W32_TRACE", "1"}});
    const ::Window window = wait_for("Plotvane");
    ASSERT_TRUE(traced(" WM_PAINT "));
    const XSizeHints hints = screen->size_hints(window);
    XResizeWindow(screen->display(), window, 64, 200);
    XSync(screen->display(), False);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (screen->size(window) != std::make_pair(hints.min_width, 200) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(screen->size(window), std::make_pair(hints.min_width, 200));
    // The client size the program was last told, below its menu bar (wrapped, at this width).
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x", 2));
    std::this_thread::sleep_for(200ms);
    const std::string trace = program->stdout_text();
    const std::size_t last = trace.rfind(" WM_SIZE ");
    const unsigned long size = std::stoul(trace.substr(trace.find("lParam=0x", last) + 9, 8), nullptr, 16);
    EXPECT_EQ(static_cast<int>(size & 0xFFFF), hints.min_width) << "the program is told the width it has";
    const Picture whole = snapshot("--client " + std::to_string(size & 0xFFFF) + "x" + std::to_string(size >> 16) + " --whole-window");
    const Picture expected = whole.crop(8, 27, hints.min_width, 200);
    EXPECT_TRUE(shows(window, expected, 0, 0));
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(ServerTest, WindowsCarryTheirPidMachineAndType)
{
    start_server();
    start_program();
    const ::Window window = wait_for("Plotvane");
    EXPECT_EQ(screen->long_property(window, "_NET_WM_PID"), std::optional<long>(program->pid()));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(screen->text_property(window, "WM_CLIENT_MACHINE"), host);
    EXPECT_EQ(screen->atom_property(window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
    // It takes the keyboard when given it: WM_HINTS with the input hint set.
    XWMHints* wm_hints = XGetWMHints(screen->display(), window);
    ASSERT_NE(wm_hints, nullptr);
    EXPECT_TRUE((wm_hints->flags & InputHint) != 0 && wm_hints->input == True);
    XFree(wm_hints);
    // The minimum tracking size, less the frame the window manager draws instead of ours; the
    // default maximum reaches past the screen, so it limits nothing (a maximum less our caption
    // would keep a maximised window short of the screen).
    const XSizeHints hints = screen->size_hints(window);
    EXPECT_TRUE((hints.flags & PMinSize) != 0);
    EXPECT_EQ(hints.flags & PMaxSize, 0);
    EXPECT_EQ(hints.min_width, 112 - 16);
    // The class icon at 16 and 32 pixels, the larger the smaller in 2 x 2 blocks; a window with
    // a navy caption and a white client area, transparent round it.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(screen->display(), window, XInternAtom(screen->display(), "_NET_WM_ICON", False), 0, 4096,
                                 False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    // (Xlib hands format-32 values back as longs, sign-extended: each is cut to its 32 bits.)
    std::vector<unsigned long> icon(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    for (unsigned long& value : icon) value &= 0xFFFFFFFFu;
    XFree(data);
    ASSERT_EQ(icon.size(), 2u + 16 * 16 + 2u + 32 * 32);
    EXPECT_EQ(icon[0], 16u);
    EXPECT_EQ(icon[1], 16u);
    EXPECT_EQ(icon[2 + 256], 32u);
    EXPECT_EQ(icon[2 + 256 + 1], 32u);
    const auto small = [&](int x, int y) { return icon[static_cast<std::size_t>(2 + y * 16 + x)]; };
    const auto large = [&](int x, int y) { return icon[static_cast<std::size_t>(2 + 256 + 2 + y * 32 + x)]; };
    EXPECT_EQ(small(0, 0), 0u) << "transparent";
    EXPECT_EQ(small(7, 3), 0xFF000080u) << "the caption";
    EXPECT_EQ(small(7, 8), 0xFFFFFFFFu) << "the client area";
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) differing += large(x, y) != small(x / 2, y / 2);
    EXPECT_EQ(differing, 0);
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(ServerTest, UnderAWindowManagerTheWindowKeepsItsMinimumSize)
{
    start_server();
    start_twm();
    start_program({{"W32_TRACE", "1"}});
    const ::Window window = wait_for("Plotvane");
    EXPECT_EQ(screen->size_hints(window).min_width, 96);
    xdotool("windowsize " + std::to_string(window) + " 20 20");
    // Even so, the window stays 112 pixels wide outside, so its client area is 96 wide.
    ASSERT_TRUE(traced(" WM_SIZE wParam=0x0 lParam="));
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline && count_of(program->stdout_text(), " WM_SIZE ") < 2) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string trace = program->stdout_text();
    const std::size_t last = trace.rfind(" WM_SIZE ");
    ASSERT_NE(last, std::string::npos);
    const std::string lparam = trace.substr(trace.find("lParam=0x", last) + 9, 8);
    EXPECT_EQ(std::stoul(lparam, nullptr, 16) & 0xFFFF, 96u) << trace.substr(last, 60);
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

TEST_F(ServerTest, TheFailureBoxShowsItsIconAndIsPlacedAtOnce)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under twm" : "without a window manager");
        TearDown();
        start_server();
        if (managed) start_twm();
        start_program({{"W32_FAULT", "register-class"}});
        const ::Window dialog = wait_for("Error");
        EXPECT_EQ(screen->atom_property(dialog, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG");
        const Picture framed = snapshot("--fault register-class");
        ASSERT_GT(framed.width, 0);
        // Without a window manager the box has the layer's own frame and caption; under one,
        // the window manager frames it and the box is its content.
        const Picture expected = managed ? framed.crop(3, 22, framed.width - 6, framed.height - 25) : framed;
        EXPECT_EQ(screen->size(dialog), (std::pair{expected.width, expected.height}));
        EXPECT_TRUE(shows(dialog, expected, 0, 0));
        const XSizeHints hints = screen->size_hints(dialog);
        EXPECT_TRUE((hints.flags & PPosition) != 0);
        EXPECT_EQ(hints.x, (1024 - expected.width) / 2) << "centred on the screen";
        EXPECT_EQ(hints.y, (768 - expected.height) / 2);
        // Space presses the focused OK button.
        XSetInputFocus(screen->display(), dialog, RevertToParent, CurrentTime);
        XSync(screen->display(), False);
        xdotool("key space");
        EXPECT_EQ(program->wait(5s), 0);
    }
}

TEST_F(ServerTest, AWindowMadeHugeStopsAtTheMaximumAndDoesNotAbort)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
    start_server();
    start_program({{"W32_TRACE", "1"}}, {"/usr/bin/prlimit", "--as=1000000000", "--"});
    const ::Window window = wait_for("Plotvane");
    ASSERT_TRUE(traced(" WM_PAINT "));
    // At the screen's corner, so that its rows down to the screen's bottom can be read back.
    XMoveResizeWindow(screen->display(), window, 0, 0, 16000, 16000);
    XSync(screen->display(), False);
    ASSERT_TRUE(traced(" WM_PAINT ", 2));
    // The client area stops at the screen plus the frame: 1024 x 749 below the caption. Of the
    // rest only the rows at the bottom of the screen can be read back; they show black.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(program->wait(0ms).has_value()) << program->stderr_text();
    const Picture panel = screen->capture_area(window, 500, 700, 8, 8);
    EXPECT_TRUE(std::all_of(panel.rgb.begin(), panel.rgb.end(), [](unsigned char c) { return c == 0x40; }))
        << "the panel reaches down to its margin";
    const Picture below = screen->capture_area(window, 500, 752, 8, 8);
    EXPECT_TRUE(std::all_of(below.rgb.begin(), below.rgb.end(), [](unsigned char c) { return c == 0; }));
    EXPECT_NE(program->stdout_text().find(" WM_SIZE wParam=0x0 lParam=0x2da0400\n"), std::string::npos)
        << "a client area of 1024 x 730 below the one-row menu bar:\n" << program->stdout_text();
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
    EXPECT_TRUE(program->stderr_text().empty()) << program->stderr_text();
}

TEST_F(ServerTest, IconifiedByTheWindowManagerTheWindowIsMinimisedUntilShownAgain)
{
    start_server();
    start_twm();
    start_program({{"W32_TRACE", "1"}});
    const ::Window window = wait_for("Plotvane");
    ASSERT_TRUE(traced(" WM_PAINT "));
    const std::string id = std::to_string(window);
    xdotool("windowminimize --sync " + id);
    EXPECT_TRUE(traced(" WM_SIZE wParam=0x1 lParam=0x0")) << "SIZE_MINIMIZED, 0 x 0";
    xdotool("windowmap --sync " + id);
    EXPECT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x600180", 2)) << "SIZE_RESTORED with the client size again";
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// Maximise and restore from the window menu, and by another client: the state the layer reports
// is what the window manager did, read back from _NET_WM_STATE; without a window manager the
// window takes the whole screen itself and goes back where it was.
TEST_F(ServerTest, MaximiseAndRestoreFollowTheWindowManagerOrFillTheScreenWithoutOne)
{
    for (const auto& [manager, name] : {std::pair{Manager::none, "without a window manager"}, std::pair{Manager::openbox, "openbox"},
                                        std::pair{Manager::fvwm, "fvwm"}}) {
        SCOPED_TRACE(name);
        const bool managed = manager != Manager::none;
        const ::Window window = start_traced_with_the_pointer_on_it(manager);
        ASSERT_NE(window, 0u);
        const auto maximised_state = [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const Atom state = XInternAtom(screen->display(), "_NET_WM_STATE", False);
            const Atom vertical = XInternAtom(screen->display(), "_NET_WM_STATE_MAXIMIZED_VERT", False);
            int found = 0;
            if (XGetWindowProperty(screen->display(), window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                                   &data) == Success && data != nullptr) {
                for (unsigned long i = 0; i < count; ++i) found += reinterpret_cast<const unsigned long*>(data)[i] == vertical;
                XFree(data);
            }
            return found > 0;
        };
        xdotool("key alt+space");
        ASSERT_TRUE(traced(" WM_INITMENUPOPUP "));
        xdotool("key x");
        EXPECT_TRUE(traced(" WM_SIZE wParam=0x2 ")) << "SIZE_MAXIMIZED";
        XWindowAttributes attributes{};
        XGetWindowAttributes(screen->display(), window, &attributes);
        // (fvwm maximises on the request but writes no _NET_WM_STATE: the layer reads its state
        // from the frame filling the screen.)
        if (managed && manager != Manager::fvwm) {
            EXPECT_TRUE(maximised_state()) << "asked through _NET_WM_STATE";
        }
        if (managed) {
            // The window manager's frame round it, the window fills the rest of the screen.
            EXPECT_GT(attributes.width, 1000);
            EXPECT_GT(attributes.height, 700);
        } else {
            EXPECT_EQ(attributes.width, 1024);
            EXPECT_EQ(attributes.height, 768) << "the whole screen";
        }
        xdotool("key alt+space");
        ASSERT_TRUE(traced(" WM_INITMENUPOPUP ", 2));
        xdotool("key r");
        EXPECT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x600180", 2)) << "SIZE_RESTORED, at the size it had";
        if (managed) {
            if (manager != Manager::fvwm) {
                EXPECT_FALSE(maximised_state());
            }
            // Another client asks the window manager; the layer hears what it did.
            EXPECT_EQ(e2e::run_command("DISPLAY=" + server->display() + " wmctrl -r Plotvane -b add,maximized_vert,maximized_horz"), 0);
            EXPECT_TRUE(traced(" WM_SIZE wParam=0x2 ", 2)) << "SIZE_MAXIMIZED from wmctrl";
        }
        TearDown();
    }
}

// Maximised, restored and made fullscreen by the window manager (through wmctrl, as any client
// asks it): the last WM_SIZE says the state and the size the window has each time, whether the
// window manager resizes before it writes _NET_WM_STATE or after.
TEST_F(ServerTest, TheLastWmSizeCarriesTheWindowManagersStateAndSize)
{
    for (const auto& [manager, name] : {std::pair{Manager::icewm, "icewm"}, std::pair{Manager::xfwm4, "xfwm4"},
                                        std::pair{Manager::openbox, "openbox"}}) {
        SCOPED_TRACE(name);
        const ::Window window = start_traced_with_the_pointer_on_it(manager);
        ASSERT_NE(window, 0u);
        const auto wmctrl = [&](const std::string& change) {
            EXPECT_EQ(e2e::run_command("DISPLAY=" + server->display() + " wmctrl -r Plotvane -b " + change), 0) << change;
        };
        // The last WM_SIZE once the window manager is done: its kind and client size.
        const auto settled = [&](const char* kind) {
            const std::string wanted = std::string(" WM_SIZE wParam=") + kind + " ";
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            std::size_t seen = program->stdout_text().size();
            for (auto quiet_since = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < deadline;) {
                std::this_thread::sleep_for(50ms);
                const std::string trace = program->stdout_text();
                if (trace.size() != seen) {
                    seen = trace.size();
                    quiet_since = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - quiet_since > 600ms && trace.rfind(wanted) != std::string::npos &&
                           trace.rfind(" WM_SIZE ") == trace.rfind(wanted)) {
                    break;
                }
            }
            const std::string trace = program->stdout_text();
            const std::size_t last = trace.rfind(" WM_SIZE ");
            return last == std::string::npos ? std::string() : trace.substr(last + 1, trace.find('\n', last) - last - 1);
        };
        const auto client_of = [&]() {
            XWindowAttributes attributes{};
            XGetWindowAttributes(screen->display(), window, &attributes);
            char lparam[32];
            std::snprintf(lparam, sizeof lparam, "lParam=0x%x", ((attributes.height - kMenuBarHeight) << 16) | attributes.width);
            return std::string(lparam);
        };
        wmctrl("add,maximized_vert,maximized_horz");
        std::string last = settled("0x2");
        EXPECT_EQ(last.substr(0, 18), "WM_SIZE wParam=0x2") << "maximised: " << last;
        EXPECT_EQ(last.substr(19), client_of()) << "the size it has";
        wmctrl("remove,maximized_vert,maximized_horz");
        last = settled("0x0");
        EXPECT_EQ(last, "WM_SIZE wParam=0x0 lParam=0x600180") << "restored, at the size it had";
        wmctrl("add,fullscreen");
        last = settled("0x2");
        EXPECT_EQ(last, "WM_SIZE wParam=0x2 lParam=0x2ed0400") << "fullscreen counts as maximised: the whole screen";
        wmctrl("remove,fullscreen");
        last = settled("0x0");
        EXPECT_EQ(last, "WM_SIZE wParam=0x0 lParam=0x600180") << "restored again";
        TearDown();
    }
}

// A window manager's key binding grabs the keyboard between Alt's press and its release (here
// another client grabs it, as a binding's grab does): the window kept the focus but not the
// keyboard, and Alt's release opens no menu. Alt alone, with nothing between, still does.
TEST_F(ServerTest, AltWhoseKeyboardWasGrabbedMeanwhileOpensNoMenu)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::none);
    ASSERT_NE(window, 0u);
    Display* display = screen->display();
    xdotool("keydown alt");
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(display, False);
    std::this_thread::sleep_for(200ms);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(200ms);
    xdotool("keyup alt");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program->stdout_text().find(" WM_SYSCOMMAND wParam=0xf100 "), std::string::npos) << program->stdout_text();
    xdotool("key alt");
    EXPECT_TRUE(traced(" WM_SYSCOMMAND wParam=0xf100 ")) << "Alt alone opens the bar";
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// The window menu's Move under openbox is openbox's own keyboard move: the arrows move the
// window and reach nobody else, Enter ends it, and the keys are the window's again after.
TEST_F(ServerTest, UnderOpenboxTheWindowMenusMoveIsItsKeyboardMove)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::openbox);
    ASSERT_NE(window, 0u);
    const auto place = [&] {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(screen->display(), window, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
        return std::pair<int, int>{x, y};
    };
    const auto before = place();
    xdotool("key alt+space");
    ASSERT_TRUE(traced(" WM_INITMENUPOPUP "));
    xdotool("key m");
    ASSERT_TRUE(traced(" WM_ENTERSIZEMOVE "));
    std::this_thread::sleep_for(300ms);
    const std::size_t moving = program->stdout_text().size();
    xdotool("key Right Right Right Down");
    std::this_thread::sleep_for(300ms);
    xdotool("key Return");
    std::this_thread::sleep_for(500ms);
    const auto after = place();
    EXPECT_GT(after.first, before.first) << "the arrows moved the window";
    EXPECT_GT(after.second, before.second);
    const std::string during = program->stdout_text().substr(moving);
    EXPECT_EQ(during.find(" WM_KEYDOWN wParam=0x27 "), std::string::npos) << "Right reached the program:\n" << during;
    EXPECT_EQ(during.find(" WM_KEYDOWN wParam=0xd "), std::string::npos) << "Enter reached the program:\n" << during;
    xdotool("key F10");
    EXPECT_TRUE(traced(" WM_SYSCOMMAND wParam=0xf100 ")) << "F10 is the window's again";
    EXPECT_NE(program->stdout_text().find(" WM_EXITSIZEMOVE "), std::string::npos);
    xdotool("key Escape");
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// The window manager's close while the bar's keyboard loop runs: the loop ends first, then the
// window hears WM_CLOSE, as the platform's would.
TEST_F(ServerTest, UnderOpenboxTheDesktopsCloseEndsTheBarsLoopFirst)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::openbox);
    ASSERT_NE(window, 0u);
    xdotool("key F10");
    ASSERT_TRUE(traced(" WM_ENTERMENULOOP "));
    const std::size_t from = program->stdout_text().size();
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
    const std::string after = program->stdout_text().substr(from);
    const std::size_t exit_loop = after.find(" WM_EXITMENULOOP ");
    const std::size_t close = after.find(" WM_CLOSE ");
    ASSERT_NE(exit_loop, std::string::npos) << after;
    ASSERT_NE(close, std::string::npos) << after;
    EXPECT_LT(exit_loop, close) << after;
}

// A click quicker than the window manager's way to the focus still activates as a click: under
// xfwm4, which focuses on a click, an inactive window clicked hears WA_CLICKACTIVE.
TEST_F(ServerTest, AShortClickThatActivatesTheWindowIsAClick)
{
    const ::Window first = start_traced_with_the_pointer_on_it(Manager::xfwm4);
    ASSERT_NE(first, 0u);
    Display* display = screen->display();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, first, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // A second window takes the keyboard, placed clear of the first.
    e2e::Child second(std::vector<std::string>{PLOTVANE_BINARY}, {{"DISPLAY", server->display()}, {"W32_A11Y", "0"}});
    ASSERT_TRUE(traced(" WM_ACTIVATE wParam=0x0 ")) << "the first window became inactive";
    std::this_thread::sleep_for(300ms);
    // The second one moved clear of the first: its frame (the root's child holding it) goes down.
    ::Window root = 0, parent = 0, *frames = nullptr;
    unsigned count = 0;
    ::Window first_frame = first;
    for (::Window w = first; XQueryTree(display, w, &root, &parent, &frames, &count) && parent != root; w = parent) {
        if (frames != nullptr) XFree(frames);
        first_frame = parent;
    }
    if (frames != nullptr) XFree(frames);
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &frames, &count);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (frames[i] != first_frame && XGetWindowAttributes(display, frames[i], &a) && a.map_state == IsViewable && a.width >= 384) {
            XMoveWindow(display, frames[i], 0, 500);
        }
    }
    if (frames != nullptr) XFree(frames);
    XSync(display, False);
    std::this_thread::sleep_for(300ms);
    const std::size_t from = program->stdout_text().size();
    // Press and release at once (xdotool's click): no pause between them.
    xdotool("mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 60) + " click 1");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (program->stdout_text().find(" WM_ACTIVATE wParam=", from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string after = program->stdout_text().substr(from);
    EXPECT_NE(after.find(" WM_ACTIVATE wParam=0x2 "), std::string::npos) << after;
    EXPECT_NE(after.find(" WM_MOUSEACTIVATE "), std::string::npos) << after;
}

// Every menu loop ended every way leaves the keys fresh: F10 and Alt open the bar again.
TEST_F(ServerTest, AfterEveryMenuLoopTheKeysAreFresh)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::none);
    ASSERT_NE(window, 0u);
    e2e::run_key_loop_table({[this](const std::string& keys) { xdotool("key " + keys); },
                             // (Not --sync: the pointer is often there already, and xdotool would wait
                             // for a motion that never comes.)
                             [this] { xdotool("mousemove 300 80 click 1"); },
                             [this] { return program->stdout_text(); }});
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// TranslateMessage follows Caps Lock, and Shift takes it back, for the letters.
TEST_F(ServerTest, LettersFollowCapsLockAndShiftTakesItBack)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::none);
    ASSERT_NE(window, 0u);
    xdotool("key Caps_Lock");
    xdotool("key a");
    ASSERT_TRUE(traced(" WM_CHAR wParam=0x41 ")) << "A, with Caps Lock\n" << program->stdout_text();
    xdotool("key shift+a");
    EXPECT_TRUE(traced(" WM_CHAR wParam=0x61 ")) << "a, with Caps Lock and Shift";
    xdotool("key 1");
    EXPECT_TRUE(traced(" WM_CHAR wParam=0x31 ")) << "a digit stays a digit";
    xdotool("key Caps_Lock");
    const std::size_t before = count_of(program->stdout_text(), " WM_CHAR wParam=0x61 ");
    xdotool("key a");
    EXPECT_TRUE(traced(" WM_CHAR wParam=0x61 ", before + 1)) << "a again, without it";
    screen->send_delete_window(window);
    EXPECT_EQ(program->wait(5s), 0);
}

// The window menu greys what the desktop cannot do: without a window manager nothing moves the
// window by the keys or iconifies it; openbox does both.
TEST_F(ServerTest, TheWindowMenuGreysWhatTheDesktopCannotDo)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
        const ::Window window = start_traced_with_the_pointer_on_it(managed);
        ASSERT_NE(window, 0u);
        xdotool("key alt+space");
        ASSERT_TRUE(traced(" WM_INITMENUPOPUP "));
        // Down to Move, to Size, to Minimize: each highlight says whether it is greyed.
        for (int i = 0; i < 3; ++i) xdotool("key Down");
        xdotool("key Escape");
        ASSERT_TRUE(traced(" WM_EXITMENULOOP "));
        const std::string trace = program->stdout_text();
        const auto greyed = [&](unsigned command) {
            char hilite[64];
            std::snprintf(hilite, sizeof hilite, " WM_MENUSELECT wParam=0x%x ", (0x2081u << 16) | command);
            return trace.find(hilite) != std::string::npos;
        };
        EXPECT_EQ(greyed(0xF010), !managed) << "Move";
        EXPECT_EQ(greyed(0xF000), !managed) << "Size";
        EXPECT_EQ(greyed(0xF020), !managed) << "Minimize";
        TearDown();
    }
}

}  // namespace

// The keyboard is the one the server says: another client setting the focus while the window
// menu holds the keyboard (twm), or the pointer taking the focus along (no window manager, the
// focus following it), is a loss of the keyboard. The menu closes and lets go of its grabs, and
// the keys typed next reach the other client.
TEST_F(ServerTest, AnotherClientTakingTheKeyboardEndsTheWindowMenuAndGetsTheKeys)
{
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under twm" : "without a window manager, the focus following the pointer");
        start_server();
        if (managed) start_twm();
        start_program({{"W32_TRACE", "1"}, {"W32_A11Y", "0"}});
        ASSERT_TRUE(traced(" WM_PAINT "));
        const ::Window first = wait_for("Plotvane");
        const std::string listing = temporary("windows");
        auto other = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY},
                                                  std::map<std::string, std::string>{{"DISPLAY", server->display()},
                                                                                     {"W32_TRACE", "1"},
                                                                                     {"W32_A11Y", "0"}});
        ASSERT_TRUE(other->wait_for_output(" WM_PAINT ", 5s));
        ASSERT_EQ(e2e::run_command("DISPLAY=" + server->display() + " xdotool search --sync --onlyvisible --pid " +
                                   std::to_string(other->pid()) + " > " + listing),
                  0);
        const ::Window second = std::stoul(test_support::read_file(listing));
        std::filesystem::remove(listing);
        // Side by side, the pointer on the first.
        xdotool("windowmove --sync " + std::to_string(first) + " 20 20");
        xdotool("windowmove --sync " + std::to_string(second) + " 520 20");
        std::this_thread::sleep_for(300ms);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(screen->display(), first, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
        xdotool("mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 60));
        if (managed) {
            XSetInputFocus(screen->display(), first, RevertToParent, CurrentTime);
            XSync(screen->display(), False);
        }
        ASSERT_TRUE(traced(" WM_SETFOCUS "));
        xdotool("key alt+space");
        ASSERT_TRUE(traced(" WM_INITMENUPOPUP "));
        // Held by the menu, the keyboard stays with it wherever the pointer goes.
        XTranslateCoordinates(screen->display(), second, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
        xdotool("mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 60));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(count_of(program->stdout_text(), " WM_EXITMENULOOP "), 0u) << "the pointer alone does not close the menu";
        if (managed) {
            XSetInputFocus(screen->display(), second, RevertToParent, CurrentTime);
            XSync(screen->display(), False);
        } else {
            // Once the menu is closed, the pointer has taken the keyboard to the other window.
            xdotool("key Escape");
        }
        EXPECT_TRUE(traced(" WM_ACTIVATE wParam=0x0 ")) << "the first window is told it is inactive";
        EXPECT_TRUE(traced(" WM_EXITMENULOOP ")) << "its window menu is closed";
        xdotool("type cat");
        EXPECT_TRUE(other->wait_for_output(" WM_CHAR wParam=0x74 ", 5s)) << "the keys reach the other window";
        EXPECT_EQ(count_of(program->stdout_text(), " WM_CHAR "), 0u) << program->stdout_text();
        EXPECT_EQ(count_of(program->stdout_text(), " WM_CLOSE "), 0u) << "no letter chose Close";
        EXPECT_FALSE(program->wait(0ms).has_value()) << "the first window keeps running";
        other.reset();
        TearDown();
    }
}

// Fullscreen by the window manager: the window is the whole screen, the menu bar and the client
// area at that size, exactly as the snapshot draws them.
TEST_F(ServerTest, FullscreenByTheWindowManagerFillsTheScreenWithThePicture)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::openbox);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(e2e::run_command("DISPLAY=" + server->display() + " wmctrl -r Plotvane -b add,fullscreen"), 0);
    EXPECT_TRUE(traced(" WM_SIZE wParam=0x2 lParam=0x2ed0400")) << "counted as maximised, the client area 1024 x 749 below the menu bar";
    const Picture expected = snapshot("--client 1024x749 --whole-window").crop(8, 27, 1024, 768);
    EXPECT_TRUE(shows(window, expected, 0, 0));
    int x = -1, y = -1;
    ::Window child = 0;
    XTranslateCoordinates(screen->display(), window, DefaultRootWindow(screen->display()), 0, 0, &x, &y, &child);
    EXPECT_EQ(std::pair(x, y), std::pair(0, 0)) << "at the screen's corner";
    // The window menu's Restore leaves fullscreen.
    xdotool("key alt+space");
    ASSERT_TRUE(traced(" WM_INITMENUPOPUP "));
    xdotool("key r");
    EXPECT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x600180", 2)) << "restored to its size";
}

// mutter keeps an iconified client mapped (its compositor still draws it, for previews): only
// WM_STATE says it is minimised.
TEST_F(ServerTest, MinimisedUnderMutterWhileStillMappedAndShownAgain)
{
    const ::Window window = start_traced_with_the_pointer_on_it(Manager::mutter);
    ASSERT_NE(window, 0u);
    // (mutter keeps Alt+Space for its own menu: ours is reached from the menu bar.)
    xdotool("key F10");
    xdotool("key Left");
    ASSERT_TRUE(traced(" WM_INITMENUPOPUP "));
    xdotool("key n");
    EXPECT_TRUE(traced(" WM_SIZE wParam=0x1 lParam=0x0")) << "SIZE_MINIMIZED";
    XWindowAttributes attributes{};
    XGetWindowAttributes(screen->display(), window, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable) << "mutter keeps it mapped";
    ASSERT_EQ(e2e::run_command("DISPLAY=" + server->display() + " wmctrl -a Plotvane"), 0);
    EXPECT_TRUE(traced(" WM_SIZE wParam=0x0 lParam=0x600180", 2)) << "SIZE_RESTORED when it is shown again";
}

// Orca itself, on the desktops people run, with speech-dispatcher's dummy module: what it says is
// read from its debug file as it writes it. The steps a screen-reader user takes first, what Orca
// says after each, as it says it for a toolkit's window, and the keys Orca keeps for itself.
#include <gtest/gtest.h>
#include <unistd.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "a11y_fixture.h"
#include "compositors.h"
#include "weston.h"
#include "x11_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Where the walk runs. The desktop starts in the test's Xvfb; keys typed into the Xvfb reach
// the window that has the keyboard there, with the pointer resting at `pointer`.
struct ReaderDesktop {
    std::string name;
    std::function<std::map<std::string, std::string>(const std::string& display, std::shared_ptr<void>& slot)> start;
    std::pair<int, int> pointer;
    bool alt_space = true;  // mutter keeps Alt+Space for a window menu of its own
};

void PrintTo(const ReaderDesktop& desktop, std::ostream* out) { *out << desktop.name; }

using test_support::count_of;

class OrcaTest : public e2e::A11yFixture, public ::testing::WithParamInterface<ReaderDesktop> {
protected:
    void TearDown() override
    {
        if (orca != nullptr) ::kill(orca->pid(), SIGTERM);
        orca.reset();
        program.reset();
        desktop.reset();
        A11yFixture::TearDown();
    }
    void start_orca()
    {
        home = runtime / "home";
        fs::create_directories(home / ".config" / "speech-dispatcher");
        std::ofstream(home / ".config" / "speech-dispatcher" / "speechd.conf") << "AddModule \"dummy\" \"sd_dummy\" \"\"\n"
                                                                                  "DefaultModule dummy\n";
        fs::create_directories(runtime / "orca-prefs");
        transcript = runtime / "orca.log";
        // Orca refuses to start beside another Orca of the same user, and --replace would end
        // the user's own screen reader: the test's runs in a PID namespace of its own, where no
        // other Orca is seen. Without root, and with the user's Orca running, it cannot be kept
        // apart: the test is skipped then, and says so.
        std::vector<std::string> argv = {"/usr/bin/python3", PLOTVANE_ORCA_LINE_BUFFERED, "-u", (runtime / "orca-prefs").string(),
                                         "--debug-file=" + transcript.string()};
        if (::geteuid() == 0) {
            argv.insert(argv.begin(), {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "--kill-child"});
        } else if (e2e::run_command("pgrep -u " + std::to_string(::getuid()) + " -x orca >/dev/null") == 0) {
            GTEST_SKIP() << "the user's own Orca runs, and without root the test's cannot be kept apart from it";
        }
        orca = std::make_unique<e2e::Child>(
            argv, std::map<std::string, std::string>{{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                     {"XDG_CACHE_HOME", (home / ".cache").string()}, {"DISPLAY", xvfb->display()},
                                                     {"WAYLAND_DISPLAY", ""}});
        // Orca is ready once it listens for keys (its keystroke listeners are with the registry).
        const std::string listeners =
            "gdbus call --address \"$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
            "--method org.a11y.Bus.GetAddress | sed \"s/^('//; s/',)$//\")\" --dest org.a11y.atspi.Registry "
            "--object-path /org/a11y/atspi/registry/deviceeventcontroller "
            "--method org.a11y.atspi.DeviceEventController.GetKeystrokeListeners 2>/dev/null";
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (test_support::run_captured(listeners).out.find("objectpath") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(200ms);
        }
        ASSERT_TRUE(said_from(0, "Screen reader on.").has_value()) << orca->stderr_text();
    }
    // What Orca has said so far, each utterance whole:
    // SPEECH OUTPUT: 'words'{'established': False}, where the words may hold quotes and line
    // breaks of their own.
    std::vector<std::string> words() const
    {
        std::vector<std::string> out;
        const std::string log = test_support::read_file(transcript);
        const std::string head = "SPEECH OUTPUT: '";
        for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
            const std::size_t start = at + head.size();
            std::size_t end = log.find("{'established", start);
            if (end == std::string::npos) break;
            if (end > start && log[end - 1] == ' ') --end;
            if (end > start && log[end - 1] == '\'') --end;
            out.push_back(log.substr(start, end - start));
        }
        return out;
    }
    // Waits (8 s at most) for an utterance from index `from` on that matches; the index after it.
    std::optional<std::size_t> said_from(std::size_t from, const std::string& pattern) const
    {
        const std::regex wanted(pattern);
        const auto deadline = std::chrono::steady_clock::now() + 8s;
        do {
            const auto now = words();
            for (std::size_t i = from; i < now.size(); ++i) {
                if (std::regex_match(now[i], wanted)) return i + 1;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }
    std::string all_said() const
    {
        std::string text;
        for (const std::string& w : words()) text += w + " | ";
        return text;
    }
    // The last lines of the program's trace, for a failure's message.
    std::string trace_end() const
    {
        const std::string trace = program != nullptr ? program->stdout_text() : std::string();
        std::size_t at = trace.size();
        for (int lines = 0; lines < 25 && at > 0; ++lines) {
            const std::size_t newline = trace.rfind('\n', at - 1);
            at = newline == std::string::npos ? 0 : newline;
        }
        return trace.substr(at);
    }
    // Types `keys` and expects Orca to say each of `then` in order, after the keys; false, with
    // `why` said, when one was not said.
    bool heard(const std::string& keys, const std::vector<std::string>& then, std::string& why)
    {
        std::size_t at = words().size();
        xdotool("key " + keys);
        for (const std::string& pattern : then) {
            const auto next = said_from(at, pattern);
            if (!next.has_value()) {
                why = keys + ": \"" + pattern + "\" not said; Orca said: " + all_said() + "\nthe program's trace ends: " + trace_end();
                return false;
            }
            at = *next;
        }
        return true;
    }
    void step(const std::string& keys, const std::vector<std::string>& then)
    {
        std::string why;
        ASSERT_TRUE(heard(keys, then, why)) << why;
    }
    // The program on the desktop, traced, with Orca's HOME.
    void start_program(std::map<std::string, std::string> extra = {})
    {
        std::map<std::string, std::string> env = environment;
        env["W32_TRACE"] = "1";
        env["HOME"] = home.string();
        for (const auto& [name, value] : extra) env[name] = value;
        program = std::make_unique<e2e::Child>(std::vector<std::string>{PLOTVANE_BINARY}, env);
    }

    std::shared_ptr<void> desktop;
    std::map<std::string, std::string> environment;
    fs::path home;
    fs::path transcript;
    std::unique_ptr<e2e::Child> orca;
};

TEST_P(OrcaTest, SaysWhatItSaysForAToolkitWindowAndKeepsItsKeys)
{
    ASSERT_TRUE(fs::exists("/usr/bin/orca")) << "orca is one of the test packages";
    const ReaderDesktop& where = GetParam();
    start_accessibility_bus();
    xvfb = std::make_unique<e2e::Xvfb>("1280x1024x24");
    environment = where.start(xvfb->display(), desktop);
    ASSERT_FALSE(environment.empty()) << where.name << " did not start";
    xdotool("mousemove --sync " + std::to_string(where.pointer.first) + " " + std::to_string(where.pointer.second));
    ASSERT_NO_FATAL_FAILURE(start_orca());
    if (IsSkipped()) return;

    start_program();
    ASSERT_TRUE(said_from(0, "Plotvane frame\\.").has_value()) << "at launch: " << all_said() << program->stderr_text();
    ASSERT_TRUE(said_from(*said_from(0, "Plotvane frame\\."), "drawing area\\.").has_value()) << "then the focus: " << all_said();
    ASSERT_NO_FATAL_FAILURE(step("F10", {"F10 ?", "Draw function\\."}));  // Orca echoes the key it was offered
    ASSERT_NO_FATAL_FAILURE(step("Right", {"Clear screen\\."}));
    ASSERT_NO_FATAL_FAILURE(step("Left", {"Draw function\\."}));
    ASSERT_NO_FATAL_FAILURE(step("Return", {"drawing area\\."}));  // runs Draw function
    ASSERT_NO_FATAL_FAILURE(step("F10", {"Draw function\\."}));
    ASSERT_NO_FATAL_FAILURE(step("Escape", {"drawing area\\."}));
    if (where.alt_space) {
        ASSERT_NO_FATAL_FAILURE(step("alt+space", {"menu", "Restore grayed\\."}));
        ASSERT_NO_FATAL_FAILURE(step("Escape", {"Plotvane frame\\.", "drawing area\\."}));
    }
    ASSERT_NO_FATAL_FAILURE(step("KP_Enter", {"drawing area\\."}));     // Orca's "where am I"
    // Flat review, by the keypad without Num Lock: the line in focus, then the one above it.
    ASSERT_NO_FATAL_FAILURE(step("KP_Up", {"drawing area.*"}));
    ASSERT_NO_FATAL_FAILURE(step("KP_Home", {"Draw function.*Clear screen.*"}));
    ASSERT_NO_FATAL_FAILURE(step("Insert+t", {"[0-9]{1,2}:[0-9]{2}(:[0-9]{2})?( [AP]M)?"}));  // its time
    // Learn mode: every key is Orca's until Esc, which is Orca's too.
    ASSERT_NO_FATAL_FAILURE(step("Insert+h", {"Entering learn mode[\\s\\S]*"}));
    ASSERT_NO_FATAL_FAILURE(step("x", {"x ?"}));
    ASSERT_NO_FATAL_FAILURE(step("Escape", {"Exiting learn mode\\."}));
    xdotool("key alt+F4");
    EXPECT_EQ(program->wait(5s), 0) << "Alt+F4 closed it";
    const std::string trace = program->stdout_text();
    // Orca's own keys are Orca's: neither reaches the program.
    // (KP_Enter and Insert are extended keys: scan codes 0x1C and 0x52 with bit 24.)
    EXPECT_NE(trace.find(" WM_SYSKEYDOWN wParam=0x79 lParam=0x440001"), std::string::npos) << "F10 reached it, as it should";
    EXPECT_EQ(trace.find(" WM_KEYDOWN wParam=0xd lParam=0x11c0001"), std::string::npos) << "KP_Enter reached the program";
    EXPECT_EQ(trace.find(" WM_KEYDOWN wParam=0x2d lParam=0x1520001"), std::string::npos) << "Insert reached the program";
    EXPECT_EQ(trace.find(" WM_KEYDOWN wParam=0x26 lParam=0x480001"), std::string::npos) << "KP_Up reached the program";
    EXPECT_EQ(trace.find(" WM_KEYDOWN wParam=0x24 lParam=0x470001"), std::string::npos) << "KP_Home reached the program";
    EXPECT_EQ(trace.find(" WM_CHAR wParam=0x78 "), std::string::npos) << "x in learn mode reached the program";
    EXPECT_EQ(count_of(trace, " WM_COMMAND "), 1u) << "only Enter's Draw function ran";

    // The failure box at launch, dismissed by Enter.
    const std::size_t before_box = words().size();
    start_program({{"W32_FAULT", "register-class"}});
    const auto box = said_from(before_box, "alert Error\\.");
    ASSERT_TRUE(box.has_value()) << "the failure box: " << all_said() << program->stderr_text();
    const auto text = said_from(*box, "Error - can't register window class[\\s\\S]*");
    ASSERT_TRUE(text.has_value()) << "its text: " << all_said();
    ASSERT_TRUE(said_from(*text, "OK push button\\.").has_value()) << "then its button: " << all_said();
    // Orca reads the box once it has the keyboard: the Enter of a user who heard it reaches it.
    xdotool("key Return");
    EXPECT_EQ(program->wait(5s), 0) << "OK ended it";
}

std::map<std::string, std::string> on_wayland(std::map<std::string, std::string> env)
{
    if (!env.empty()) env["W32_HOST"] = "wayland";
    return env;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OrcaTest,
    ::testing::Values(
        // Without a window manager the keyboard follows the pointer, here over the window.
        ReaderDesktop{"X11",
                      [](const std::string& display, std::shared_ptr<void>&) {
                          return std::map<std::string, std::string>{{"DISPLAY", display}, {"W32_HOST", "x11"}};
                      },
                      {200, 60}},
        ReaderDesktop{"openbox",
                      [](const std::string& display, std::shared_ptr<void>& slot) { return e2e::keep<e2e::Openbox>(slot, display); },
                      {1279, 1023}},
        ReaderDesktop{"Weston",
                      [](const std::string& display, std::shared_ptr<void>& slot) {
                          return on_wayland(e2e::keep<e2e::Weston>(slot, display, 1));
                      },
                      {799, 599}},
        ReaderDesktop{"KWin",
                      [](const std::string& display, std::shared_ptr<void>& slot) { return e2e::keep<e2e::KWin>(slot, display); },
                      {1023, 767}},
        ReaderDesktop{"mutter",
                      [](const std::string& display, std::shared_ptr<void>& slot) { return e2e::keep<e2e::Mutter>(slot, display); },
                      {1023, 767},
                      false},
        ReaderDesktop{"sway",
                      [](const std::string& display, std::shared_ptr<void>& slot) { return e2e::keep<e2e::Sway>(slot, display, ""); },
                      {1023, 767}}),
    [](const ::testing::TestParamInfo<ReaderDesktop>& param) { return param.param.name; });

}  // namespace

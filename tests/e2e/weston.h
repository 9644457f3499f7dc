// A Weston of a test's own: the headless backend for pictures, or the X11 backend inside an
// Xvfb for input; screenshots by weston-screenshooter.
#ifndef PLOTVANE_TESTS_E2E_WESTON_H
#define PLOTVANE_TESTS_E2E_WESTON_H

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <signal.h>
#include <unistd.h>

#include "x11_session.h"

namespace e2e {

using namespace std::chrono_literals;

// Where `pattern` lies in `picture`, exactly.
inline std::optional<std::pair<int, int>> find(const Picture& picture, const Picture& pattern)
{
    // The bounds keep the pattern wholly inside the picture: a 16x16 pattern in an 800x600 picture
    // is tried up to x = 784, y = 584. A pattern larger than the picture, or a picture left empty
    // by a failed screenshot, gives no position at all.
    for (int y = 0; y + pattern.height <= picture.height; ++y)
        for (int x = 0; x + pattern.width <= picture.width; ++x) {
            // Comparing one pixel first spares a crop at most positions.
            if (picture.pixel(x, y) != pattern.pixel(0, 0)) continue;
            if (picture.crop(x, y, pattern.width, pattern.height) == pattern) return std::pair{x, y};
        }
    return std::nullopt;
}

// Owns one compositor process and its runtime directory; the socket in that directory is how
// clients and the screenshot tool reach it.
class Weston {
public:
    // `x_display` empty: the headless backend; else the X11 backend on that display.
    // `shell` another of Weston's shells (kiosk-shell.so: every toplevel fills the output).
    Weston(const std::string& x_display, int scale, const std::string& shell = "")
    {
        // The process id keeps parallel test programs apart. Two objects alive in one process
        // would share directory and socket name, so one must be gone before the next is made.
        runtime_ = std::filesystem::temp_directory_path() / ("plotvane-wl-runtime-" + std::to_string(getpid()));
        // A socket left by an earlier process with the same id would end the wait below before
        // Weston is up.
        std::filesystem::remove_all(runtime_);
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        const std::string config = (runtime_ / "weston.ini").string();
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // Weston reads it. Without animations or a panel, pictures settle quickly and can be
        // compared exactly.
        std::ofstream(config) << "[core]\nidle-time=0\n[shell]\nanimation=none\nclose-animation=none\n"
                                 "startup-animation=none\nfocus-animation=none\nbackground-color=0xff002244\n"
                                 "panel-position=none\n";
        socket_ = "plotvane-" + std::to_string(getpid());
        std::vector<std::string> argv = {"/usr/bin/weston", "--config=" + config, "--socket=" + socket_, "--use-pixman",
                                         "--debug", "--width=800", "--height=600", "--scale=" + std::to_string(scale)};
        if (!shell.empty()) argv.push_back("--shell=" + shell);
        argv.push_back(x_display.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so");
        std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", ""}};
        if (!x_display.empty()) env["DISPLAY"] = x_display;
        process_ = std::make_unique<e2e::Child>(argv, env);
        // Running out of time raises nothing here; running() tells whether the socket appeared.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(runtime_ / socket_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(300ms);  // the desktop shell client starts
    }
    ~Weston()
    {
        // Released first, since members would otherwise outlive this body and the directory would
        // go while the process still used it.
        process_.reset();
        std::filesystem::remove_all(runtime_);
    }
    std::map<std::string, std::string> client_env() const
    {
        // The emptied DISPLAY keeps a client from choosing X11 instead.
        return {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", socket_}, {"DISPLAY", ""}};
    }
    void kill_now() { ::kill(process_->pid(), SIGKILL); process_->wait(5s); }
    bool running() const { return std::filesystem::exists(runtime_ / socket_); }

    Picture screenshot()
    {
        const std::filesystem::path dir = runtime_ / "shots";
        // Emptied each time, so whatever file turns up is the new picture.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The tool names its own file in the working directory, hence the cd and the directory
        // walk below.
        e2e::run_command("cd " + dir.string() + " && XDG_RUNTIME_DIR=" + runtime_.string() + " WAYLAND_DISPLAY=" + socket_ +
                         " timeout 5 weston-screenshooter >/dev/null 2>&1");
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // E2E_KEEP_SHOT=FILE keeps the latest screenshot, to look at when a test fails.
            if (const char* keep = std::getenv("E2E_KEEP_SHOT")) {
                std::filesystem::copy_file(entry.path(), keep, std::filesystem::copy_options::overwrite_existing);
            }
            return test_support::read_png(entry.path());
        }
        return {};
    }

    // Waits until the output shows `pattern` somewhere; where.
    std::optional<std::pair<int, int>> wait_for(const Picture& pattern, std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The deadline is checked only between attempts: even a zero timeout gets one screenshot,
        // and a slow last one can overrun.
        do {
            if (auto at = find(screenshot(), pattern)) return at;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

private:
    std::filesystem::path runtime_;
    std::string socket_;
    std::unique_ptr<e2e::Child> process_;
};

}  // namespace e2e

#endif

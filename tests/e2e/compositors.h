// The desktops people run, each in an Xvfb of the test's own: the compositors sway, KWin and
// mutter nested in it, and openbox managing its windows. Each starts in its constructor and is
// gone after its destructor.
#ifndef PLOTVANE_TESTS_E2E_COMPOSITORS_H
#define PLOTVANE_TESTS_E2E_COMPOSITORS_H

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "x11_session.h"

namespace e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// sway nested in Xvfb, run as nobody (it refuses root) with the configuration given.
class Sway {
public:
    Sway(const std::string& display, const std::string& config)
    {
        dir_ = fs::temp_directory_path() / ("plotvane-sway-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "runtime");
        // Its Xwayland's display (reserved at its start, used or not) written to its home: for
        // xwayland_display(), and for its lock and socket to go with it.
        std::ofstream(dir_ / "config") << "output * bg #002244 solid_color\n"
                                       << "exec sh -c 'echo $DISPLAY $XAUTHORITY > $HOME/display'\n" << config;
        run_command("chown -R nobody " + dir_.string() + " && chmod 700 " + (dir_ / "runtime").string());
        process_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/sway",
                                     "-c", (dir_ / "config").string()},
            std::map<std::string, std::string>{{"HOME", dir_.string()}, {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                               {"DISPLAY", display}, {"WLR_BACKENDS", "x11"}, {"WLR_RENDERER", "pixman"},
                                               {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WAYLAND_DISPLAY", ""}});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    }
    ~Sway()
    {
        // Its Xwayland's lock and socket go with it: sway ended by a signal leaves them behind.
        std::string xwayland;
        std::ifstream(dir_ / "display") >> xwayland;
        process_.reset();
        if (xwayland.size() > 1 && xwayland[0] == ':' && xwayland.find_first_not_of("0123456789", 1) == std::string::npos) {
            const std::string n = xwayland.substr(1);
            std::error_code ignored;
            fs::remove("/tmp/.X" + n + "-lock", ignored);
            fs::remove("/tmp/.X11-unix/X" + n, ignored);
        }
        fs::remove_all(dir_);
    }
    static bool available() { return fs::exists("/usr/bin/sway") && ::geteuid() == 0; }
    bool running() const { return fs::exists(dir_ / "runtime" / "wayland-1"); }
    std::string log() const { return process_->stderr_text() + process_->stdout_text(); }
    // A command to sway over its IPC socket, as the user it runs as; its exit status.
    int swaymsg(const std::string& command) const
    {
        for (const auto& entry : fs::directory_iterator(dir_ / "runtime")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sway-ipc.", 0) != 0) continue;
            return run_command("/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/env SWAYSOCK=" +
                               entry.path().string() + " /usr/bin/swaymsg '" + command + "' >/dev/null 2>&1");
        }
        return -1;
    }
    // The display of sway's Xwayland and its authority file, as its configuration's first
    // command wrote them; empty when none came.
    std::pair<std::string, std::string> xwayland_display() const
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::pair<std::string, std::string> display;
        while (display.first.empty() && std::chrono::steady_clock::now() < deadline) {
            std::ifstream(dir_ / "display") >> display.first >> display.second;
            if (display.first.empty()) std::this_thread::sleep_for(20ms);
        }
        return display;
    }
    std::map<std::string, std::string> client_env() const
    {
        return {{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ""},
                {"W32_HOST", "wayland"}, {"W32_TRACE", "1"}};
    }

private:
    fs::path dir_;
    std::unique_ptr<Child> process_;
};

// KWin nested in Xvfb, from a copy of kwin_wayland that has lost the file capability the
// installed one carries, under a D-Bus session of its own.
class KWin {
public:
    // `scale` as --scale takes it ("1.5"); empty: KWin's own.
    explicit KWin(const std::string& display, const std::string& scale = "")
    {
        dir_ = fs::temp_directory_path() / ("plotvane-kwin-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        fs::copy_file("/usr/bin/kwin_wayland", dir_ / "kwin_wayland", fs::copy_options::overwrite_existing);
        std::vector<std::string> argv{"/usr/bin/dbus-run-session", "--", (dir_ / "kwin_wayland").string(), "--x11-display", display,
                                      "--socket", "wayland-kwin", "--width", "1024", "--height", "768"};
        if (!scale.empty()) argv.insert(argv.end(), {"--scale", scale});
        process_ = std::make_unique<Child>(argv,
            std::map<std::string, std::string>{{"HOME", dir_.string()}, {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                               {"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}});
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    }
    ~KWin()
    {
        // dbus-run-session's children (KWin, the bus) first: killed alone it would leave them.
        run_command("pkill -KILL -P " + std::to_string(process_->pid()));
        process_.reset();
        fs::remove_all(dir_);
    }
    static bool available() { return fs::exists("/usr/bin/kwin_wayland"); }
    bool running() const { return fs::exists(dir_ / "runtime" / "wayland-kwin"); }
    std::map<std::string, std::string> client_env() const
    {
        return {{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()}, {"WAYLAND_DISPLAY", "wayland-kwin"}, {"DISPLAY", ""},
                {"W32_HOST", "wayland"}, {"W32_TRACE", "1"}};
    }

private:
    fs::path dir_;
    std::unique_ptr<Child> process_;
};

// mutter as a nested Wayland compositor without Xwayland, on one 1024 x 768 monitor, under a
// D-Bus session of its own.
class Mutter {
public:
    explicit Mutter(const std::string& display)
    {
        dir_ = fs::temp_directory_path() / ("plotvane-mutter-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        process_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/usr/bin/mutter", "--nested", "--wayland", "--no-x11",
                                     "--wayland-display", "wayland-mutter"},
            std::map<std::string, std::string>{{"HOME", dir_.string()}, {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                               {"DISPLAY", display}, {"MUTTER_DEBUG_DUMMY_MODE_SPECS", "1024x768"},
                                               {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", ""}});
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(300ms);
    }
    ~Mutter()
    {
        run_command("pkill -KILL -P " + std::to_string(process_->pid()));
        process_.reset();
        fs::remove_all(dir_);
    }
    bool running() const { return fs::exists(dir_ / "runtime" / "wayland-mutter"); }
    std::map<std::string, std::string> client_env() const
    {
        return {{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()}, {"WAYLAND_DISPLAY", "wayland-mutter"}, {"DISPLAY", ""},
                {"W32_HOST", "wayland"}, {"W32_TRACE", "1"}};
    }

private:
    fs::path dir_;
    std::unique_ptr<Child> process_;
};

// openbox without key or mouse bindings of its own: Alt+Space and the rest reach the window.
// Ready once it names itself on the root; a window mapped sooner may never be managed (openbox
// loses a map request that comes while it starts), so a moment more.
class Openbox {
public:
    static constexpr const char* kConfig = "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                           "<keyboard></keyboard><mouse></mouse></openbox_config>\n";
    explicit Openbox(const std::string& display) : display_(display)
    {
        config_ = fs::temp_directory_path() / ("plotvane-openbox-" + std::to_string(getpid()) + ".xml");
        std::ofstream(config_) << kConfig;
        process_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/openbox", "--config-file", config_.string()},
                                           std::map<std::string, std::string>{{"DISPLAY", display}});
        Screen screen(display);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!(ready_ = screen.long_property(DefaultRootWindow(screen.display()), "_NET_SUPPORTING_WM_CHECK").has_value()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(500ms);
    }
    ~Openbox()
    {
        process_.reset();
        fs::remove(config_);
    }
    bool running() const { return ready_; }
    std::map<std::string, std::string> client_env() const { return {{"DISPLAY", display_}, {"W32_HOST", "x11"}}; }

private:
    std::string display_;
    fs::path config_;
    bool ready_ = false;
    std::unique_ptr<Child> process_;
};

// The desktop as a test holds it, kept in `slot` as long as the test; its clients' environment,
// or none when it did not start.
template <typename Desktop, typename... Args>
std::map<std::string, std::string> keep(std::shared_ptr<void>& slot, Args&&... args)
{
    auto desktop = std::make_shared<Desktop>(std::forward<Args>(args)...);
    if (!desktop->running()) return {};
    auto env = desktop->client_env();
    slot = desktop;
    return env;
}

}  // namespace e2e

#endif

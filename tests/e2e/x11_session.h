// Helpers for end-to-end tests: an Xvfb server on a free display, child processes, and
// screenshots of X windows.
#ifndef PLOTVANE_TESTS_E2E_X11_SESSION_H
#define PLOTVANE_TESTS_E2E_X11_SESSION_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "picture.h"
#include "process.h"

namespace e2e {

using test_support::Picture;

// Xvfb on a display number it chooses itself; stopped by the destructor or stop().
class Xvfb {
public:
    // `screen` as Xvfb's -screen takes it (WxHxDEPTH); `extra` are more of its options.
    explicit Xvfb(const std::string& screen = "1024x768x24", const std::vector<std::string>& extra = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }
    void kill_now();

private:
    pid_t pid_ = -1;
    std::string display_;
};

class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The exit status, or nullopt when it did not end in time (it is then killed).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::string stderr_text() const;
    std::string stdout_text() const;
    // Waits up to `timeout` for `text` to appear on standard output; whether it did.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout) const;
    pid_t pid() const { return pid_; }
    bool dumped_core() const { return core_; }

private:
    pid_t pid_ = -1;
    std::string stderr_path_;
    std::string stdout_path_;
    bool core_ = false;
};

class Screen {
public:
    explicit Screen(const std::string& display);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    Display* display() const { return display_; }
    // A mapped top-level window with this name, waiting up to `timeout`.
    std::optional<::Window> find_window(const std::string& name, std::chrono::milliseconds timeout);
    // The window's pixels, each channel widened to 8 bits from the visual's masks.
    Picture capture(::Window window);
    Picture capture_area(::Window window, int x, int y, int width, int height);
    std::string text_property(::Window window, const char* name);
    // WM_PROTOCOLS with WM_DELETE_WINDOW; `format` other than 32 is the malformed kind.
    void send_delete_window(::Window window, int format = 32);
    std::pair<int, int> size(::Window window);
    // A 32-bit property's first value, or nullopt.
    std::optional<long> long_property(::Window window, const char* name);
    std::string atom_property(::Window window, const char* name);
    // The top-level window's WM_NORMAL_HINTS.
    XSizeHints size_hints(::Window window);

private:
    Display* display_ = nullptr;
};

int run_command(const std::string& command);

}  // namespace e2e

#endif

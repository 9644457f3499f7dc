/*
 * Starts a private Xvfb server, runs programs against it and looks at their windows through Xlib,
 * for the end-to-end tests. A server must be up before its display name exists; that name is then
 * handed to child processes through DISPLAY and to a Screen, which has its own connection.
 * Processes are forked here and their pids kept until they are reaped, so a pid of -1 means
 * nothing is left to signal. Whatever another process does shows up late, so the waiting functions
 * poll against a steady-clock deadline.
 */
#include "key_codes.h"  // first: gtest before Xlib's macros
#include "x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <chrono>

namespace e2e {

// Blocks until the server reports its display number through -displayfd, which it does once it is
// ready for clients. If it exits first, the pipe reaches end of file with nothing read and the
// constructor throws. The reply "99\n" becomes the display name ":99".
Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& extra)
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(fds[0]);
        // The write end stays open across exec because pipe() sets no close-on-exec flag, so its
        // number is still valid inside Xvfb.
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // These pointers reach into the strings of args, so args must not change from here to the
        // exec.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // With this copy of the write end open, read would never see end of file after a failed start
    // and would hang.
    close(fds[1]);
    char buffer[32] = {};
    std::string number;
    // The number may come in pieces and without a terminating null, so exactly n bytes are
    // appended until the newline arrives.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        number.append(buffer, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n')) number.pop_back();
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

Xvfb::~Xvfb() { kill_now(); }

// May be called more than once: clearing pid_ keeps the destructor from signalling a pid the
// system may have reused.
void Xvfb::kill_now()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Output goes to temporary files, not pipes, so the child cannot stall on a full pipe and its text
// can be read while it runs. The child inherits the test's environment with env laid over it. argv
// must not be empty, and argv[0] must be a path, as execv does not search PATH.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    char err_path[] = "/tmp/plotvane-e2e-stderr-XXXXXX";
    char out_path[] = "/tmp/plotvane-e2e-stdout-XXXXXX";
    const int err = mkstemp(err_path);
    const int out = mkstemp(out_path);
    // Copied only now, since mkstemp writes the final name over the XXXXXX.
    stderr_path_ = err_path;
    stdout_path_ = out_path;
    pid_ = fork();
    if (pid_ == 0) {
        for (const auto& [name, value] : env) {
            // An empty value removes an inherited variable; it does not set it to an empty string.
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        dup2(err, 2);
        dup2(out, 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(err);
    close(out);
}

Child::~Child()
{
    // Still positive only if wait() has not collected the child.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(stderr_path_.c_str());
    unlink(stdout_path_.c_str());
}

// Polls every 10 ms. A normal exit gives its status; death by a signal gives 128 plus its number,
// so SIGKILL (9) gives 137. On a timeout the child goes on running and wait() can be called again;
// the destructor kills it. Once a status has been returned, further calls give nullopt at once.
std::optional<int> Child::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            core_ = WIFSIGNALED(status) && WCOREDUMP(status);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

namespace {
std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

std::string Child::stderr_text() const { return read_all(stderr_path_); }
std::string Child::stdout_text() const { return read_all(stdout_path_); }

// Searches the whole output from the start on each pass, so text printed before the call counts
// too. It does not notice the child ending and then waits out the timeout.
bool Child::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stdout_text().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

Screen::Screen(const std::string& display)
{
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open " + display);
}

Screen::~Screen()
{
    if (display_ != nullptr) XCloseDisplay(display_);
}

namespace {
// A viewable window named `name` anywhere under `parent`: a window manager reparents clients
// into frames of its own.
std::optional<::Window> find_named(Display* display, ::Window parent, const std::string& name)
{
    ::Window root = 0;
    ::Window up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &title) && title != nullptr) {
            // Viewable means that the window and all its ancestors are mapped; a window merely
            // created is passed over.
            if (name == title && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(title);
        }
        if (!found) found = find_named(display, children[i], name);
    }
    if (children != nullptr) XFree(children);
    return found;
}
}  // namespace

std::optional<::Window> Screen::find_window(const std::string& name, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search comes before the deadline test, so even a zero timeout looks once.
    do {
        if (auto found = find_named(display_, DefaultRootWindow(display_), name)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::pair<int, int> Screen::size(::Window window)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.width, attributes.height};
}

Picture Screen::capture(::Window window)
{
    const auto [width, height] = size(window);
    return capture_area(window, 0, 0, width, height);
}

namespace {
// Moves one channel down to bit 0 and scales it to 8 bits. With mask 0xFF00, pixel 0x123456 gives
// 0x34. A 5-bit channel is only shifted up, so its maximum 31 becomes 248, not 255.
unsigned widen(unsigned long pixel, unsigned long mask)
{
    // Counting the trailing zeros of 0 is undefined.
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}
}  // namespace

// x and y are relative to the window, and the pixels are stored row by row as red, green, blue.
// Windows lying over the area are in the picture, which is how a popup can be captured through the
// root.
Picture Screen::capture_area(::Window window, int x, int y, int width, int height)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    const Visual* visual = attributes.visual;
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    Picture picture;
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            picture.rgb.push_back(static_cast<unsigned char>(widen(p, visual->red_mask)));
            picture.rgb.push_back(static_cast<unsigned char>(widen(p, visual->green_mask)));
            picture.rgb.push_back(static_cast<unsigned char>(widen(p, visual->blue_mask)));
        }
    }
    XDestroyImage(image);
    return picture;
}

namespace {
// A window property's raw items (up to `items` of them) and their format, 0 when it is not set.
struct Property {
    int format = 0;
    std::string bytes;
    unsigned long items = 0;
};
// The length passed to Xlib counts 32-bit units whatever the format, so 4096 admits up to 16384
// bytes of text.
Property read_property(Display* display, ::Window window, const char* name, long items)
{
    const Atom atom = XInternAtom(display, name, False);
    Atom type = 0;
    Property property;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, items, False, AnyPropertyType, &type, &property.format,
                           &property.items, &after, &data) == Success && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const std::size_t size = property.format == 32 ? sizeof(long) : static_cast<std::size_t>(property.format / 8);
        property.bytes.assign(reinterpret_cast<char*>(data), property.items * size);
        XFree(data);
    }
    return property;
}
}  // namespace

std::optional<long> Screen::long_property(::Window window, const char* name)
{
    const Property property = read_property(display_, window, name, 1);
    // Just one unit was requested, so a longer list still passes here and yields its first value.
    if (property.format != 32 || property.items != 1) return std::nullopt;
    long value = 0;
    std::memcpy(&value, property.bytes.data(), sizeof value);
    return value;
}

std::string Screen::atom_property(::Window window, const char* name)
{
    const auto atom = long_property(window, name);
    if (!atom) return "";
    char* text = XGetAtomName(display_, static_cast<Atom>(*atom));
    std::string result = text != nullptr ? text : "";
    if (text != nullptr) XFree(text);
    return result;
}

// Without the property the hints stay zero, flags included.
XSizeHints Screen::size_hints(::Window window)
{
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(display_, window, &hints, &supplied);
    return hints;
}

std::string Screen::text_property(::Window window, const char* name)
{
    return read_property(display_, window, name, 4096).bytes;
}

void Screen::send_delete_window(::Window window, int format)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = format;
    const Atom atom = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    // Formats 8 and 16 carry the same atom cut into pieces, lowest first: 0x1A5 becomes bytes A5,
    // 01, 00, 00 or shorts 0x1A5, 0.
    if (format == 8) {
        for (int i = 0; i < 4; ++i) event.xclient.data.b[i] = static_cast<char>(atom >> (8 * i));
    } else if (format == 16) {
        event.xclient.data.s[0] = static_cast<short>(atom);
        event.xclient.data.s[1] = static_cast<short>(atom >> 16);
    } else {
        event.xclient.data.l[0] = static_cast<long>(atom);
        event.xclient.data.l[1] = CurrentTime;
    }
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

int run_command(const std::string& command)
{
    const int raw = std::system(command.c_str());
    // A shell that was killed, or system() itself failing with -1, does not count as exited and
    // gives -1.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace e2e

namespace e2e {

// Presses the strokes in turn over a connection of its own. False means that the display did not
// open or lacks XTEST, and then no key was sent.
bool press_keys(const std::string& display_name, const std::vector<Stroke>& strokes)
{
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
    for (const Stroke& s : strokes) {
        if (!xtest) break;
        // The held key goes down first and up last, so it is in force for the whole stroke; 0
        // stands for none.
        if (s.held != 0) XTestFakeKeyEvent(display, s.held, True, 0);
        XTestFakeKeyEvent(display, s.keycode, True, 0);
        // Makes the server handle the press before the pause starts; otherwise press and release
        // could leave the buffer together.
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XTestFakeKeyEvent(display, s.keycode, False, 0);
        if (s.held != 0) XTestFakeKeyEvent(display, s.held, False, 0);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    XCloseDisplay(display);
    return xtest;
}

}  // namespace e2e

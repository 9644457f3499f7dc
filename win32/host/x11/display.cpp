// The display before and beside the window: its errors, visuals, pixel format and scale, and
// opening it.
#include <X11/Xresource.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "win32/control.h"
#include "win32/host/key_map.h"
#include "win32/host/scale.h"
#include "win32/host/x11.h"
#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

// Display lost: Xlib calls this and would exit after it returns; one line and a clean exit.
int on_io_error(Display*)
{
    std::fprintf(stderr, "%s: lost the connection to the X display; ending\n", program_name());
    std::fflush(stderr);
    _exit(1);
}

// Requests on a window another client destroyed fail; nothing to report, nothing to end.
bool x_error_seen = false;
int on_x_error(Display*, XErrorEvent*)
{
    x_error_seen = true;
    return 0;
}

int depth_preference(int depth)
{
    switch (depth) {
    case 24: return 5;
    case 32: return 4;
    case 30: return 3;
    case 16: return 2;
    case 15: return 1;
    default: return 0;
    }
}

// The default visual when it is TrueColor, else the screen's best TrueColor visual.
std::optional<VisualChoice> choose_visual(Display* display, int screen)
{
    Visual* fallback = DefaultVisual(display, screen);
    if (fallback->c_class == TrueColor && depth_preference(DefaultDepth(display, screen)) > 0) {
        return VisualChoice{fallback, DefaultDepth(display, screen)};
    }
    XVisualInfo wanted{};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = xlib.XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
    std::optional<VisualChoice> best;
    int best_rank = 0;
    for (int i = 0; i < count; ++i) {
        const int rank = depth_preference(found[i].depth);
        if (rank > best_rank) {
            best_rank = rank;
            best = VisualChoice{found[i].visual, found[i].depth};
        }
    }
    if (found != nullptr) xlib.XFree(found);
    return best;
}

PixelFormat format_of(Display* display, const VisualChoice& choice)
{
    PixelFormat format;
    int count = 0;
    XPixmapFormatValues* formats = xlib.XListPixmapFormats(display, &count);
    int bits = choice.depth > 16 ? 32 : 16;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == choice.depth) bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) xlib.XFree(formats);
    format.bytes_per_pixel = bits / 8;
    format.red_mask = static_cast<std::uint32_t>(choice.visual->red_mask);
    format.green_mask = static_cast<std::uint32_t>(choice.visual->green_mask);
    format.blue_mask = static_cast<std::uint32_t>(choice.visual->blue_mask);
    const std::uint32_t depth_bits = choice.depth >= 32 ? 0xFFFFFFFFu : ((1u << choice.depth) - 1);
    format.fill = depth_bits & ~(format.red_mask | format.green_mask | format.blue_mask);  // alpha: opaque
    const bool little = std::endian::native == std::endian::little;
    format.swap_bytes = (ImageByteOrder(display) == LSBFirst) != little;
    return format;
}

Scale scale_from_resources(Display* display)
{
    const char* resources = xlib.XResourceManagerString(display);
    if (resources == nullptr) return {};
    xlib.XrmInitialize();
    XrmDatabase database = xlib.XrmGetStringDatabase(resources);
    if (database == nullptr) return {};
    char* type = nullptr;
    XrmValue value{};
    Scale k;
    if (xlib.XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        k = scale_for_dpi_setting({value.addr, value.size > 0 ? std::strlen(value.addr) : 0});
    }
    xlib.XrmDestroyDatabase(database);
    return k;
}

}  // namespace win32::host::x11

namespace win32::host {
namespace {

// Standard error taken aside for a while: what a library writes there is kept, one line, for
// the program to say.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        kept_ = ::memfd_create("plotvane-stderr", MFD_CLOEXEC);
        saved_ = kept_ >= 0 ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0) ::dup2(kept_, STDERR_FILENO);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (kept_ >= 0) ::close(kept_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

    // What was written, its lines joined by "; ", at most 1 KiB of it.
    std::string said() const
    {
        std::fflush(stderr);
        if (kept_ < 0) return {};
        char text[1024];
        const ssize_t n = ::pread(kept_, text, sizeof text, 0);
        std::string out;
        for (ssize_t i = 0; i < n; ++i) {
            if (text[i] == '\n') {
                if (!out.empty() && i + 1 < n) out += "; ";
            } else {
                out += text[i];
            }
        }
        return out;
    }

private:
    int kept_ = -1;
    int saved_ = -1;
};

}  // namespace

std::unique_ptr<Host> open_x11_host()
{
    using x11::xlib;
    std::string error;
    if (!x11::load_calls(error)) {
        std::fprintf(stderr, "%s: no X11 here: %s\n", program_name(), error.c_str());
        return nullptr;
    }
    const char* name = std::getenv("DISPLAY");
    const auto printable_display = [](const char* text) { return printable(text != nullptr ? text : "", 64); };
    // The X library reads XAUTHORITY as a file, and blocks for ever on a FIFO or a device: such a
    // name is one line before it is given the chance.
    if (const char* authority = std::getenv("XAUTHORITY"); authority != nullptr && *authority != '\0') {
        struct stat st{};
        if (::stat(authority, &st) == 0 && !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "%s: XAUTHORITY %s is not a regular file\n", program_name(), printable(authority, 64).c_str());
            return nullptr;
        }
    }
    // The keyboard extension costs two round trips before the first frame: the X library goes
    // without it, and the keys are read through it from the first key on (keyboard.cpp).
    xlib.XkbIgnoreExtension(True);
    // What the X library says of its own while it connects (a refused cookie) becomes part of
    // the program's one line.
    std::string said;
    Display* display = nullptr;
    {
        const QuietStderr quiet;
        display = xlib.XOpenDisplay(nullptr);
        said = quiet.said();
    }
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open display %s%s%s\n", program_name(), printable_display(name).c_str(),
                     said.empty() ? "" : ": the X library says ", said.empty() ? "" : printable(said, 200).c_str());
        return nullptr;
    }
    const auto visual = x11::choose_visual(display, DefaultScreen(display));
    if (!visual) {
        std::fprintf(stderr, "%s: display %s offers no TrueColor visual\n", program_name(),
                     printable_display(DisplayString(display)).c_str());
        xlib.XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<x11::X11Host>(display, *visual);
}

}  // namespace win32::host

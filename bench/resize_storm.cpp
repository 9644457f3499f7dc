// A window manager's opaque resize, as the server sees it: a program's window is resized again
// and again, alternating 1920 x 1080 and 1900 x 1060, at a given rate (0: as fast as the
// connection takes it) for a few seconds. Reports the frames the window put per second (each
// XDamage report), the program's CPU time per frame, and the time from the last size change
// itself to the frame drawn for that size.
//   resize_storm RATE SECONDS -- COMMAND...      (DISPLAY names the server)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned long kPanelGrey = 0x404040;

unsigned long pixel_at(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// The panel's bottom-right corner drawn for exactly this size: grey 11 pixels in, black 5 in.
bool shows_size(Display* display, Window window, int width, int height)
{
    return pixel_at(display, window, width - 5, height - 5) == 0 &&
           pixel_at(display, window, width - 11, height - 11) == kPanelGrey;
}

double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 1; i <= 13; ++i) stat >> field;
    long user = 0;
    long system = 0;
    stat >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || std::string(argv[3]) != "--") {
        std::fprintf(stderr, "usage: resize_storm RATE SECONDS -- COMMAND...\n");
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const double seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    int damage_event = 0;
    int damage_error = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "resize_storm: no display with the DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    const pid_t pid = bench::spawn_quiet(argv + 4);
    Window window = 0;
    while (window == 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) window = event.xmap.window;
    }
    XSelectInput(display, root, 0);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    const int sizes[2][2] = {{1920, 1080}, {1900, 1060}};
    XResizeWindow(display, window, 1920, 1080);
    XSync(display, False);
    while (!shows_size(display, window, 1920, 1080)) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Frames are the puts the window made: each damage after the last was taken away.
    long frames = 0;
    auto drain = [&] {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damage_event + XDamageNotify) {
                XDamageSubtract(display, damage, None, None);
                ++frames;
            }
        }
    };
    drain();
    frames = 0;
    const double cpu_before = cpu_seconds(pid);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long changes = 0;
    int last = 0;
    auto last_change = start;
    while (Clock::now() < end) {
        last = static_cast<int>(changes % 2);
        XResizeWindow(display, window, static_cast<unsigned>(sizes[last][0]), static_cast<unsigned>(sizes[last][1]));
        XFlush(display);
        last_change = Clock::now();  // the lag is timed from the change itself
        ++changes;
        if (rate > 0) {
            const auto next = start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(static_cast<double>(changes) / rate));
            while (Clock::now() < next) {
                drain();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        } else {
            drain();
        }
    }
    drain();
    const long storm_frames = frames;
    const double cpu = cpu_seconds(pid) - cpu_before;
    double latency = -1;
    while (Clock::now() - last_change < std::chrono::seconds(10)) {
        if (shows_size(display, window, sizes[last][0], sizes[last][1])) {
            latency = std::chrono::duration<double>(Clock::now() - last_change).count();
            break;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const double fps = static_cast<double>(storm_frames) / seconds;
    std::printf("%s: %ld size changes in %.0f s (%.0f a second)\n", rate > 0 ? "throttled" : "unthrottled", changes,
                seconds, static_cast<double>(changes) / seconds);
    if (rate > 0) {
        std::printf("  frames put per second        %7.1f   (target >= 50) %s\n", fps, fps >= 50 ? "met" : "MISSED");
    } else {
        std::printf("  frames put per second        %7.1f   (the server is flooded; no target)\n", fps);
    }
    std::printf("  CPU per frame                %7.2f ms\n", storm_frames > 0 ? cpu * 1e3 / static_cast<double>(storm_frames) : 0.0);
    std::printf("  last change to its frame     %7.1f ms (target <= 50) %s\n", latency * 1e3,
                latency >= 0 && latency <= 0.05 ? "met" : "MISSED");
    XCloseDisplay(display);
    return 0;
}

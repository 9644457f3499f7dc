// Exec to first frame under X: starts a program, waits for its top-level window to be mapped
// and for one pixel of it to show the panel's grey, and times that from just before exec.
// Alternates two programs and reports the median of each and their ratio.
//   first_frame RUNS -- COMMAND A... -- COMMAND B...      (DISPLAY names the server)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"

namespace {

constexpr unsigned long kPanelGrey = 0x404040;
constexpr int kProbeX = 200;  // inside the panel of a 384 x 96 client area below a 19-pixel bar
constexpr int kProbeY = 60;

double run_once(Display* display, const std::vector<char*>& argv)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawn_quiet(argv.data());
    Window mapped = 0;
    while (mapped == 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) mapped = event.xmap.window;
    }
    double seconds = -1;
    for (;;) {
        XImage* image = XGetImage(display, mapped, kProbeX, kProbeY, 1, 1, AllPlanes, ZPixmap);
        const bool shown = image != nullptr && (XGetPixel(image, 0, 0) & 0xFFFFFF) == kPanelGrey;
        if (image != nullptr) XDestroyImage(image);
        if (shown) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XSelectInput(display, root, 0);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::TwoCommands parsed = bench::parse_two_commands(argc, argv);
    const auto& commands = parsed.commands;
    const int runs = parsed.runs;
    Display* display = XOpenDisplay(nullptr);
    if (!parsed.valid() || display == nullptr) {
        std::fprintf(stderr, "usage: first_frame RUNS -- COMMAND A... -- COMMAND B...  (with DISPLAY set)\n");
        return 2;
    }
    std::vector<double> seconds[2];
    run_once(display, commands[0]);
    run_once(display, commands[1]);
    for (int i = 0; i < runs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double s = run_once(display, commands[c]);
            if (s < 0) {
                std::fprintf(stderr, "first_frame: %s showed no frame\n", commands[c][0]);
                return 1;
            }
            seconds[c].push_back(s);
        }
    }
    for (int c = 0; c < 2; ++c) {
        std::printf("%s: min %.2f ms, median %.2f ms to the first frame\n", commands[c][0],
                    *std::min_element(seconds[c].begin(), seconds[c].end()) * 1e3, bench::median(seconds[c]) * 1e3);
    }
    const double ratio = bench::median(seconds[0]) / bench::median(seconds[1]);
    std::printf("first frame A / B: %.2f   (target <= 1.15) %s\n", ratio, ratio <= 1.15 ? "met" : "MISSED");
    XCloseDisplay(display);
    return 0;
}

// plotvane-snapshot: runs the real program on the headless host, performs the actions asked
// for once it has painted, and writes what the window shows as a PNG.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "plot/mapping.h"
#include "tools/png_file.h"
#include "tools/snapshot_options.h"
#include "win32/control.h"
#include "win32/host/headless.h"
#include "win32/user/constants.h"

namespace {

using win32::host::Event;
using win32::host::EventKind;
using win32::host::HeadlessHost;

// Serves both --client, pushed before the program starts, and the resize action, pushed by a step
// while it runs.
Event resize_to(tools::Size client)
{
    Event event{EventKind::resize};
    event.width = client.width;
    event.height = client.height;
    return event;
}

// The move comes first so that the pointer is already at the point when the button goes down
// there.
void click_at(HeadlessHost& host, win32::Point point)
{
    host.push(Event{EventKind::pointer_move, point});
    host.push(Event{EventKind::button_down, point});
    host.push(Event{EventKind::button_up, point});
}

// Set when a step could not do what it was asked; the tool then ends with status 1.
bool step_failed = false;

// Turns a parsed action into a closure for the host to run later. std::visit picks the overload
// for the alternative held, so a new alternative of Action needs its own operator() here before
// this compiles. The lambdas capture their action by value, as the visitor is gone by the time
// they run.
HeadlessHost::Step step_for(const tools::Action& action)
{
    struct Visitor {
        HeadlessHost::Step operator()(tools::Click click) const
        {
            return [click](HeadlessHost& host) {
                const char* item = click == tools::Click::draw ? "Draw function" : "Clear screen";
                // Looked up when the step runs, not when it is made, because an earlier resize or
                // scale action may have moved or hidden the target.
                const auto point = click == tools::Click::close_box ? win32::close_box_center()
                                                                     : win32::menu_item_center(item);
                if (point) {
                    click_at(host, *point);
                    return;
                }
                // A flag rather than an early exit: run() reads it only once run_win_main has
                // returned, so --points and --layout are still printed, but the picture is not
                // written.
                step_failed = true;
                const auto client = win32::client_rect_in_framebuffer();
                if (!client) {
                    std::fprintf(stderr, "plotvane-snapshot: nothing to click for '%s': the window is gone\n",
                                 click == tools::Click::close_box ? "close" : item);
                } else {
                    std::fprintf(stderr,
                                 "plotvane-snapshot: cannot click '%s': no pixel of it shows on the menu bar of a "
                                 "%d x %d client area\n",
                                 item, client->width(), client->height());
                }
            };
        }
        HeadlessHost::Step operator()(tools::Resize resize) const
        {
            return [resize](HeadlessHost& host) { host.push(resize_to(resize.client)); };
        }
        HeadlessHost::Step operator()(tools::Command command) const
        {
            return [command](HeadlessHost&) {
                // Packs wParam as Win32 does for WM_COMMAND, the identifier in the low word and
                // the other value above it: command:5:1 gives 5 | 0x10000 = 0x10005. The parser
                // holds both to 0xFFFF, so they cannot overlap.
                win32::post_to_top_window(WM_COMMAND, static_cast<WPARAM>(command.id | (command.high << 16)), 0);
            };
        }
        HeadlessHost::Step operator()(tools::Grey grey) const
        {
            return [grey](HeadlessHost&) { win32::grey_menu_item(grey.id); };
        }
        HeadlessHost::Step operator()(tools::Rescale rescale) const
        {
            return [rescale](HeadlessHost& host) { host.set_scale(rescale.scale); };
        }
        HeadlessHost::Step operator()(tools::Focus focus) const
        {
            return [focus](HeadlessHost& host) { host.push(Event{focus.in ? EventKind::focus_in : EventKind::focus_out}); };
        }
        HeadlessHost::Step operator()(tools::Key key) const
        {
            return [key](HeadlessHost& host) {
                const auto push = [&host](EventKind kind, unsigned vk, bool alt) { host.push(HeadlessHost::key(kind, vk, alt)); };
                // Alt goes down before the key and comes up after it: key:alt+f4 pushes Alt down,
                // F4 down, F4 up, Alt up, each with the alt flag set. When the key is Alt itself
                // the outer pair is left out, so that Alt is not pressed twice.
                if (key.alt && key.vk != VK_MENU) push(EventKind::key_down, VK_MENU, true);
                push(EventKind::key_down, key.vk, key.alt);
                push(EventKind::key_up, key.vk, key.alt);
                if (key.alt && key.vk != VK_MENU) push(EventKind::key_up, VK_MENU, true);
            };
        }
        HeadlessHost::Step operator()(tools::Pointer pointer) const
        {
            return [pointer](HeadlessHost& host) {
                const win32::Point at{pointer.x, pointer.y};
                // Press and release are pushed alone, with no move before them, so that a drag can
                // be spelled out as press, move, release. Only right-click is a whole gesture.
                switch (pointer.what) {
                case tools::Pointer::What::move: host.push(Event{EventKind::pointer_move, at}); break;
                case tools::Pointer::What::press: host.push(Event{EventKind::button_down, at}); break;
                case tools::Pointer::What::release: host.push(Event{EventKind::button_up, at}); break;
                case tools::Pointer::What::right_click:
                    host.push(Event{EventKind::pointer_move, at});
                    // The button has to be set on both halves; the other cases leave it at the
                    // event's default.
                    for (const EventKind kind : {EventKind::button_down, EventKind::button_up}) {
                        Event event{kind, at};
                        event.button = win32::host::Button::right;
                        host.push(event);
                    }
                    break;
                }
            };
        }
    };
    return std::visit(Visitor{}, action);
}

// Returns 2 for a command line or environment it refuses, 1 when a step or the picture fails, and
// otherwise the status the program itself ended with.
int run(int argc, char** argv)
{
    // Set before anything can fail, as later messages take the name from program_name(), the line
    // printed on a stop signal among them.
    win32::set_program_name("plotvane-snapshot");
    win32::guard_standard_streams();
    if (!win32::keep_memory_reserve()) {
        std::fprintf(stderr, "%s: out of memory\n", win32::program_name());
        return 1;
    }
    std::string error;
    const auto options = tools::parse_snapshot_options({argv + 1, argv + argc}, error);
    if (!options) {
        std::fprintf(stderr, "plotvane-snapshot: %s\n%s", error.c_str(), tools::kSnapshotUsage);
        return 2;
    }
    // Both are answered before a host is installed. The whole command line has been parsed by now,
    // so a mistake elsewhere in it still ends with status 2, and --help wins over --version.
    if (options->help) {
        std::fputs(tools::kSnapshotUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("plotvane-snapshot %s\n", PLOTVANE_VERSION);
        return 0;
    }
    // Standard output by any name admits no text beside the picture, as "-" does.
    const bool picture_on_stdout = options->out && tools::is_standard_output(*options->out);
    // The parser has refused the literal "-" already; this catches the other names, such as --out
    // /dev/stdout with --points, which it does not look for.
    if (picture_on_stdout && (options->points || options->layout || options->trace)) {
        std::fprintf(stderr, "plotvane-snapshot: %s prints on standard output, where --out %s sends the picture\n%s",
                     options->points ? "--points" : options->layout ? "--layout" : "--trace",
                     win32::printable(*options->out).c_str(), tools::kSnapshotUsage);
        return 2;
    }

    auto owned_host = std::make_unique<HeadlessHost>();
    // Taken before the pointer is moved away: install() receives the ownership, and this reference
    // stays good only as long as the installed host lives.
    HeadlessHost& host = *owned_host;
    win32::host::install(std::move(owned_host));
    // The layer's own switches (W32_TRACE, W32_FAULT) hold here too; the options add to them.
    if (!win32::configure_from_environment()) return 2;
    if (options->trace) win32::set_trace_stream(stdout);
    // The picture alone goes to standard output; the layer's own trace then goes to stderr.
    if (picture_on_stdout && win32::trace_stream() == stdout) win32::set_trace_stream(stderr);
    if (options->refuse_class_registration) win32::faults().refuse_class_registration = true;
    if (options->scale) host.set_scale(*options->scale);
    if (options->client) host.push(resize_to(*options->client));
    // Steps are added in the order of the command line, and a later one may depend on what an
    // earlier one did.
    for (const tools::Action& action : options->actions) host.add_step(step_for(action));
    std::string layout;
    // Added after the actions so that it describes the window they leave behind. The text goes
    // into a local, captured by reference, which outlives the run, and is printed only afterwards.
    if (options->layout) host.add_step([&layout](HeadlessHost&) { layout = win32::describe_layout(); });

    // An array, because argv holds pointers to writable characters and a literal is const. The
    // program sees only its name; the tool's own options are not passed on.
    char program[] = "plotvane";
    char* program_argv[] = {program, nullptr};
    const int status = win32::run_win_main(1, program_argv);

    if (options->points) {
        for (const DevicePoint& p : plotState.curvePoints) std::printf("%d %d\n", p.x, p.y);
    }
    // Empty unless --layout was given, and then this prints nothing.
    std::fputs(layout.c_str(), stdout);
    // A failed step outranks the program's own status. Returning before write_png leaves a file
    // already at the path as it was.
    if (step_failed) {
        if (options->out) std::fprintf(stderr, "plotvane-snapshot: %s not written\n", win32::printable(*options->out).c_str());
        return 1;
    }
    if (options->out) {
        // The window as it was last shown; without one, the message box that was shown instead.
        const win32::gdi::Framebuffer* picture = nullptr;
        win32::Rect area;
        if (host.shown()) {
            const win32::host::Surface& surface = host.last_surface();
            // With a popup open when the actions ran out, the window with the popup over it.
            picture = host.picture_with_popup() != nullptr ? host.picture_with_popup().get() : surface.framebuffer.get();
            // The client rectangle comes from the surface even when the picture is the one with
            // the popup, so the two must share an origin.
            area = options->whole_window ? picture->bounds() : surface.client;
        } else if (host.last_message_box() != nullptr) {
            // A message box is written whole, with or without --whole-window.
            picture = host.last_message_box().get();
            area = picture->bounds();
        } else {
            std::fprintf(stderr, "plotvane-snapshot: the program showed no window; %s not written\n",
                         win32::printable(*options->out).c_str());
            return 1;
        }
        // The pointer chosen above is borrowed from the host, which must keep that picture until
        // this call returns.
        const std::string failure = tools::write_png(*options->out, *picture, area);
        if (!failure.empty()) {
            std::fprintf(stderr, "plotvane-snapshot: %s\n", failure.c_str());
            return 1;
        }
    }
    return status;
}

}  // namespace

// No exception leaves the program: one that escapes the layer is one line and status 1.
int main(int argc, char** argv)
{
    try {
        const int status = run(argc, argv);
        // What was printed must have arrived: a lost --points or --help is a failure.
        return win32::finish_standard_output() ? status : 1;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base class, which would
        // otherwise take the exception.
        std::fprintf(stderr, "plotvane-snapshot: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plotvane-snapshot: %s\n", e.what());
    }
    return 1;
}

// plotvane-snapshot: runs the real program on the headless host, performs the actions asked
// for once it has painted, and writes what the window shows as a PNG.
#include <cstdio>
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

Event resize_to(tools::Size client)
{
    Event event{EventKind::resize};
    event.width = client.width;
    event.height = client.height;
    return event;
}

void click_at(HeadlessHost& host, win32::Point point)
{
    host.push(Event{EventKind::pointer_move, point});
    host.push(Event{EventKind::button_down, point});
    host.push(Event{EventKind::button_up, point});
}

HeadlessHost::Step step_for(const tools::Action& action)
{
    struct Visitor {
        HeadlessHost::Step operator()(tools::Click click) const
        {
            return [click](HeadlessHost& host) {
                const char* item = click == tools::Click::draw ? "Draw function" : "Clear screen";
                const auto point = click == tools::Click::close_box ? win32::close_box_center()
                                                                     : win32::menu_item_center(item);
                if (point) {
                    click_at(host, *point);
                } else {
                    std::fprintf(stderr, "plotvane-snapshot: nothing to click for '%s': the window is gone\n",
                                 click == tools::Click::close_box ? "close" : item);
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
                win32::post_to_top_window(WM_COMMAND, static_cast<WPARAM>(command.id | (command.high << 16)), 0);
            };
        }
        HeadlessHost::Step operator()(tools::AltF4) const
        {
            return [](HeadlessHost& host) {
                for (const auto& [kind, key] : {std::pair{EventKind::key_down, VK_MENU}, {EventKind::key_down, VK_F4},
                                                {EventKind::key_up, VK_F4}, {EventKind::key_up, VK_MENU}}) {
                    Event event{kind};
                    event.key = key;
                    event.alt = true;
                    host.push(event);
                }
            };
        }
    };
    return std::visit(Visitor{}, action);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = tools::parse_snapshot_options({argv + 1, argv + argc}, error);
    if (!options) {
        std::fprintf(stderr, "plotvane-snapshot: %s\n%s", error.c_str(), tools::kSnapshotUsage);
        return 2;
    }

    auto owned_host = std::make_unique<HeadlessHost>();
    HeadlessHost& host = *owned_host;
    win32::host::install(std::move(owned_host));
    // The layer's own switches (W32_TRACE, W32_FAULT) hold here too; the options add to them.
    if (!win32::configure_from_environment()) return 2;
    if (options->trace) win32::set_trace_stream(stdout);
    if (options->refuse_class_registration) win32::faults().refuse_class_registration = true;
    if (options->client) host.push(resize_to(*options->client));
    for (const tools::Action& action : options->actions) host.add_step(step_for(action));

    char program[] = "plotvane";
    char* program_argv[] = {program, nullptr};
    const int status = win32::run_win_main(1, program_argv);

    if (options->points) {
        for (const DevicePoint& p : plotState.curvePoints) std::printf("%d %d\n", p.x, p.y);
    }
    if (options->out) {
        if (!host.shown()) {
            std::fprintf(stderr, "plotvane-snapshot: the program showed no window; %s not written\n",
                         options->out->c_str());
            return 1;
        }
        const win32::host::Surface& surface = host.last_surface();
        const win32::Rect area = options->whole_window ? surface.framebuffer->bounds() : surface.client;
        const std::string failure = tools::write_png(*options->out, *surface.framebuffer, area);
        if (!failure.empty()) {
            std::fprintf(stderr, "plotvane-snapshot: %s\n", failure.c_str());
            return 1;
        }
    }
    std::fflush(stdout);
    return status;
}

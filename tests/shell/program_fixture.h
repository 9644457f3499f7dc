// Runs the real program in-process on the headless host, with checks as steps at idle moments.
#ifndef PLOTVANE_TESTS_SHELL_PROGRAM_FIXTURE_H
#define PLOTVANE_TESTS_SHELL_PROGRAM_FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/control.h"
#include "win32/host/headless.h"
#include "win32/user/constants.h"

namespace testing_support {

using win32::host::Event;
using win32::host::EventKind;
using win32::host::HeadlessHost;

// The picture of the client area as the host last saw it.
struct ClientView {
    // Borrowed from the host's last surface; the view does not keep it alive.
    const win32::gdi::Framebuffer* fb = nullptr;
    win32::Rect client;
    int width() const { return client.width(); }
    int height() const { return client.height(); }
    // Takes client coordinates and shifts them to the framebuffer's. There is no range check here,
    // so callers stay inside width() and height().
    win32::gdi::Pixel at(int x, int y) const { return fb->at(client.left + x, client.top + y); }
    int count(win32::gdi::Pixel color) const
    {
        int n = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) n += at(x, y) == color;
        return n;
    }
};

inline constexpr win32::gdi::Pixel kBlack = 0x000000;
inline constexpr win32::gdi::Pixel kPanelGrey = 0x404040;
// Pixels hold red in the top byte, the reverse of the colour table, where the same colour is
// 0x00F0CAA6.
inline constexpr win32::gdi::Pixel kCurveBlue = 0xA6CAF0;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::reset();
        auto owned = std::make_unique<HeadlessHost>();
        // Taken before the move, which leaves `owned` null.
        host = owned.get();
        win32::host::install(std::move(owned));
        trace_buffer = nullptr;
        trace_size = 0;
        // The stream updates the buffer pointer and size on a flush or close, so readers must
        // flush first.
        trace = open_memstream(&trace_buffer, &trace_size);
        win32::set_trace_stream(trace);
    }
    void TearDown() override
    {
        // Detached before the close, so that nothing is traced into a closed stream. The buffer
        // belongs to the caller and is freed after fclose is done with it.
        win32::set_trace_stream(nullptr);
        std::fclose(trace);
        std::free(trace_buffer);
        win32::reset();
        win32::host::install(nullptr);
    }

    // Runs WinMain to its end; `client` sizes the window before its first paint.
    int run(std::vector<HeadlessHost::Step> steps, std::optional<std::pair<int, int>> client = std::nullopt)
    {
        if (client) {
            Event event(EventKind::resize);
            event.width = client->first;
            event.height = client->second;
            host->push(event);
        }
        // Input pushed by one step is handled after that step returns, so its effect is checked in
        // the next one.
        for (auto& step : steps) host->add_step(std::move(step));
        char name[] = "plotvane";
        char* argv[] = {name, nullptr};
        return win32::run_win_main(1, argv);
    }

    ClientView view() const { return {host->last_surface().framebuffer.get(), host->last_surface().client}; }

    // How many times a message was delivered since the last call.
    int delivered(const std::string& name)
    {
        std::fflush(trace);
        const std::string text(trace_buffer, trace_size);
        int n = 0;
        // The spaces around the name keep it from matching inside a longer message name.
        for (std::size_t at = text.find(" " + name + " ", traced_until); at != std::string::npos;
             at = text.find(" " + name + " ", at + 1)) {
            ++n;
        }
        return n;
    }
    // Moves the start of counting to the present end of the trace. delivered() leaves that start
    // alone, so two calls in a row count the same messages again.
    void forget_trace()
    {
        std::fflush(trace);
        traced_until = trace_size;
    }

    static void click(HeadlessHost& h, const char* item)
    {
        const auto point = win32::menu_item_center(item);
        // For an unknown item this leaves click() without pushing input, but the calling step goes
        // on.
        ASSERT_TRUE(point.has_value()) << item;
        h.push(Event(EventKind::pointer_move, *point));
        h.push(Event(EventKind::button_down, *point));
        h.push(Event(EventKind::button_up, *point));
    }
    // Posts the message straight to the window, without going through the menu.
    static void command(WPARAM wParam) { win32::post_to_top_window(WM_COMMAND, wParam, 0); }

    HeadlessHost* host = nullptr;
    std::FILE* trace = nullptr;
    char* trace_buffer = nullptr;
    std::size_t trace_size = 0;
    std::size_t traced_until = 0;
};

}  // namespace testing_support

#endif

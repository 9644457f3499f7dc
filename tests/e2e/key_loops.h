// The table of key sequences through the menu loops, for a real program on a real desktop:
// the bar (F10) and the window menu (Alt+Space), each ended by Esc, Enter (the bar's Draw
// function) or a click outside, then F10, a lone Alt or Space. After each end, F10 and Alt open
// the bar again and Space is a fresh press (bit 30 clear).
#ifndef PLOTVANE_TESTS_E2E_KEY_LOOPS_H
#define PLOTVANE_TESTS_E2E_KEY_LOOPS_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "process.h"

namespace e2e {

struct KeyLoopDesktop {
    std::function<void(const std::string& keys)> keys;  // xdotool's key names
    std::function<void()> click_outside;                // in the client area, clear of any popup
    std::function<std::string()> trace;                 // the program's trace so far
};

inline bool traced_after(const KeyLoopDesktop& d, std::size_t from, const std::string& word, std::size_t times = 1)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (test_support::count_of(d.trace().substr(from), word) < times) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline void run_key_loop_table(const KeyLoopDesktop& d)
{
    for (const char* opener : {"F10", "alt+space"}) {
        for (const char* ender : {"Escape", "Return", "click"}) {
            const bool window_menu = std::string(opener) == "alt+space";
            if (window_menu && std::string(ender) == "Return") continue;  // its items act on the window
            for (const char* follower : {"F10", "alt", "space"}) {
                const std::string what = std::string(opener) + " ended by " + ender + ", then " + follower;
                SCOPED_TRACE(what);
                const std::size_t start = d.trace().size();
                d.keys(opener);
                ASSERT_TRUE(traced_after(d, start, window_menu ? " WM_INITMENUPOPUP " : " WM_ENTERMENULOOP ")) << d.trace().substr(start);
                if (std::string(ender) == "click") d.click_outside();
                else d.keys(ender);
                ASSERT_TRUE(traced_after(d, start, " WM_EXITMENULOOP ")) << d.trace().substr(start);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                const std::size_t before = d.trace().size();
                d.keys(follower);
                if (std::string(follower) == "space") {
                    ASSERT_TRUE(traced_after(d, before, " WM_KEYUP wParam=0x20 ")) << d.trace().substr(before);
                    EXPECT_NE(d.trace().find(" WM_KEYDOWN wParam=0x20 lParam=0x390001\n", before), std::string::npos)
                        << "a fresh press:\n" << d.trace().substr(before);
                    continue;
                }
                EXPECT_TRUE(traced_after(d, before, " WM_SYSCOMMAND wParam=0xf100 lParam=0x0\n")) << d.trace().substr(before);
                d.keys("Escape");
                ASSERT_TRUE(traced_after(d, before, " WM_EXITMENULOOP ")) << d.trace().substr(before);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        }
    }
}

}  // namespace e2e

#endif

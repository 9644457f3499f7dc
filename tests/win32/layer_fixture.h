// A fresh layer with a headless host for each test, and a window procedure that records.
#ifndef PLOTVANE_TESTS_WIN32_LAYER_FIXTURE_H
#define PLOTVANE_TESTS_WIN32_LAYER_FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "win32/control.h"
#include "win32/host/headless.h"
#include "win32/user/trace.h"

namespace testing_support {

// A static inside an inline function is one object for the whole program, so every source that
// includes this header shares the same list.
inline std::vector<std::string>& recorded()
{
    static std::vector<std::string> messages;
    return messages;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::string entry = win32::user::message_name(message);
    // The command is added in decimal: menu item 1 gives "WM_COMMAND 1", and SC_KEYMENU, 0xF100,
    // gives "WM_SYSCOMMAND 61696".
    if (message == WM_COMMAND || message == 0x0112 /* WM_SYSCOMMAND */) {
        entry += ' ';
        entry += std::to_string(wParam);
    }
    if (message == 0x011F /* WM_MENUSELECT */) {
        char detail[48];
        // The wParam holds the item in its low word and the flags in its high word, so eight hex
        // digits keep the two apart. The menu handle is reduced to "menu" or "0", as its value is
        // not predictable.
        std::snprintf(detail, sizeof detail, " 0x%08lx %s", static_cast<unsigned long>(wParam), lParam != 0 ? "menu" : "0");
        entry += detail;
    }
    recorded().push_back(entry);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::reset();
        auto owned = std::make_unique<win32::host::HeadlessHost>();
        // Taken before the move, which leaves owned empty. The fixture does not own the host, and
        // each SetUp() replaces this pointer.
        host = owned.get();
        win32::host::install(std::move(owned));
        recorded().clear();
    }
    void TearDown() override
    {
        // The layer is reset while its host is still installed; the host is taken out afterwards.
        win32::reset();
        win32::host::install(nullptr);
    }

    HINSTANCE instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});

    // The scripted desktop runs the window menu's Move and Size itself, as an X11 window
    // manager with _NET_WM_MOVERESIZE does.
    void desktop_moves_by_keyboard()
    {
        win32::host::Host::Abilities desktop;
        desktop.keyboard_size_move_by_desktop = true;
        host->set_abilities(desktop);
    }
    win32::host::HeadlessHost* host = nullptr;

    ATOM register_class(const char* name, WNDPROC procedure = RecordingProc, UINT style = CS_HREDRAW | CS_VREDRAW)
    {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = procedure;
        wc.hInstance = instance;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = name;
        return RegisterClassA(&wc);
    }

    HWND create_window(const char* class_name, DWORD style = WS_OVERLAPPEDWINDOW, int width = 400, int height = 150)
    {
        // Placed at (0, 0), so window and screen coordinates are the same, which tests that check
        // mouse positions rely on.
        return CreateWindowExA(WS_EX_DLGMODALFRAME, class_name, "Test", style, 0, 0, width, height, nullptr,
                               nullptr, instance, nullptr);
    }

    // A window of its own class with the program's two-item menu bar, shown unless asked not
    // to, everything due handled.
    HWND open_with_menu(const char* class_name, WNDPROC procedure, bool show = true)
    {
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
        EXPECT_NE(register_class(class_name, procedure), 0);
        HWND hwnd = create_window(class_name);
        HMENU menu = CreateMenu();
        SetMenu(hwnd, menu);
        AppendMenuA(menu, MF_STRING, 1, "Draw function");
        AppendMenuA(menu, MF_STRING, 2, "Clear screen");
        if (show) ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        return hwnd;
    }

    // Handles everything due, as the loop would, without waiting for input.
    bool pump() { return win32::dispatch_pending(); }

    std::vector<std::string> take_recorded()
    {
        std::vector<std::string> messages;
        // The swap hands over the list and leaves the shared one empty, so the next call returns
        // only what came since.
        messages.swap(recorded());
        return messages;
    }
};

}  // namespace testing_support

#endif

// Keys as the window hears them: the messages each key and chord gives, with their scan codes,
// the characters TranslateMessage makes, and what the default handling does with them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/user/constants.h"
#include "win32/user/input.h"

namespace {

using testing_support::LayerTest;
using win32::host::EventKind;
using win32::host::HeadlessHost;

// Scripts input events into the headless host and compares the list of messages a window procedure
// hears with an expected one. A test opens its window, empties the list, pushes events and pumps.
// The procedures write a message down before calling DefWindowProcA, so what the default handling
// sends back stands after its cause. The two lists live outside the fixture and are emptied by
// hand once the window is open.
std::vector<std::string> heard;

// Keeps the key, character, menu and shortcut-menu messages with their parameters.
LRESULT CALLBACK KeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSCOMMAND:
    case WM_CONTEXTMENU:
    case WM_ENTERMENULOOP:
    case WM_MENUCHAR:
    case WM_COMMAND: {
        char entry[96];
        // `%#lx` prints a zero without its 0x, hence "WM_SYSCOMMAND 0xf100 0". The cast to DWORD
        // keeps 32 bits, as a release sets bit 31 and a wider LPARAM could print its sign
        // extension.
        std::snprintf(entry, sizeof entry, "%s %#lx %#lx", win32::user::message_name(message).c_str(),
                      static_cast<unsigned long>(wParam), static_cast<unsigned long>(static_cast<DWORD>(lParam)));
        // wParam is a window handle here and not a fixed value, so only lParam is kept; -1 means
        // the keyboard asked.
        if (message == WM_CONTEXTMENU) {
            heard.push_back("WM_CONTEXTMENU " + std::to_string(lParam));
        } else if (message == WM_MENUCHAR) {
            // lParam is a menu handle, so only its presence is kept. wParam is in decimal: Alt+D
            // gives 100, the code of 'd'.
            heard.push_back("WM_MENUCHAR " + std::to_string(wParam) + (lParam != 0 ? " menu" : " 0"));
        } else {
            heard.push_back(entry);
        }
        break;
    }
    default: break;
    }
    // The default handling is part of the test: it turns a lone Alt's release into WM_SYSCOMMAND,
    // which comes back through this procedure.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class KeyboardTest : public LayerTest {
protected:
    HWND open()
    {
        HWND hwnd = open_with_menu("Keys", KeyProc);
        // Emptied last, because opening the window already pumps messages.
        heard.clear();
        return hwnd;
    }
};

struct Stroke {
    unsigned vk;
    bool down;
};
// VK_MENU is the Alt key; the Menu key is VK_APPS.
constexpr unsigned kAlt = VK_MENU, kShift = VK_SHIFT, kCtrl = VK_CONTROL;

// Each script is pushed whole before the pump, because a menu loop opened halfway takes its keys
// from the same queue. With Alt+Space, the Space release and the Esc press are therefore not
// expected: the loop takes them, and only Esc's release is heard after it.
TEST_F(KeyboardTest, EachKeyGivesItsMessages)
{
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        // For example, 0xe0380001 on Alt's release is repeat 1, scan code 0x38 and bits 29, 30 and
        // 31; 0x1470001 on Home's press is scan code 0x47 and bit 24.
        std::vector<std::string> messages;
    };
    // lParam: repeat 1, the scan code in bits 16-23, the extended bit 24, Alt's context 29, the
    // previous state 30 and the transition 31.
    const Case cases[] = {
        {"a letter types its character", {{'A', true}, {'A', false}},
         {"WM_KEYDOWN 0x41 0x1e0001", "WM_CHAR 0x61 0x1e0001", "WM_KEYUP 0x41 0xc01e0001"}},
        {"Shift", {{kShift, true}, {'A', true}, {'A', false}, {kShift, false}},
         {"WM_KEYDOWN 0x10 0x2a0001", "WM_KEYDOWN 0x41 0x1e0001", "WM_CHAR 0x41 0x1e0001", "WM_KEYUP 0x41 0xc01e0001",
          "WM_KEYUP 0x10 0xc02a0001"}},
        {"Ctrl with a letter types its control character", {{kCtrl, true}, {'A', true}, {'A', false}, {kCtrl, false}},
         {"WM_KEYDOWN 0x11 0x1d0001", "WM_KEYDOWN 0x41 0x1e0001", "WM_CHAR 0x1 0x1e0001", "WM_KEYUP 0x41 0xc01e0001",
          "WM_KEYUP 0x11 0xc01d0001"}},
        {"Home is extended", {{VK_HOME, true}, {VK_HOME, false}}, {"WM_KEYDOWN 0x24 0x1470001", "WM_KEYUP 0x24 0xc1470001"}},
        {"End is extended", {{VK_END, true}, {VK_END, false}}, {"WM_KEYDOWN 0x23 0x14f0001", "WM_KEYUP 0x23 0xc14f0001"}},
        {"Left is extended", {{VK_LEFT, true}, {VK_LEFT, false}}, {"WM_KEYDOWN 0x25 0x14b0001", "WM_KEYUP 0x25 0xc14b0001"}},
        {"a held key repeats with the previous state set", {{'A', true}, {'A', true}, {'A', false}},
         {"WM_KEYDOWN 0x41 0x1e0001", "WM_CHAR 0x61 0x1e0001", "WM_KEYDOWN 0x41 0x401e0001", "WM_CHAR 0x61 0x401e0001",
          "WM_KEYUP 0x41 0xc01e0001"}},
        {"Enter types a carriage return", {{VK_RETURN, true}, {VK_RETURN, false}},
         {"WM_KEYDOWN 0xd 0x1c0001", "WM_CHAR 0xd 0x1c0001", "WM_KEYUP 0xd 0xc01c0001"}},
        {"the Menu key asks for the shortcut menu on its release", {{VK_APPS, true}, {VK_APPS, false}},
         {"WM_KEYDOWN 0x5d 0x15d0001", "WM_KEYUP 0x5d 0xc15d0001", "WM_CONTEXTMENU -1"}},
        {"Shift+F10 asks for it and opens no menu", {{kShift, true}, {VK_F10, true}, {VK_F10, false}, {kShift, false}},
         {"WM_KEYDOWN 0x10 0x2a0001", "WM_SYSKEYDOWN 0x79 0x440001", "WM_CONTEXTMENU -1", "WM_SYSKEYUP 0x79 0xc0440001",
          "WM_KEYUP 0x10 0xc02a0001"}},
        {"Alt alone opens the menu bar", {{kAlt, true}, {kAlt, false}},
         {"WM_SYSKEYDOWN 0x12 0x20380001", "WM_SYSKEYUP 0x12 0xe0380001", "WM_SYSCOMMAND 0xf100 0", "WM_ENTERMENULOOP 0 0"}},
        {"Alt then Shift opens nothing", {{kAlt, true}, {kShift, true}, {kShift, false}, {kAlt, false}},
         {"WM_SYSKEYDOWN 0x12 0x20380001", "WM_SYSKEYDOWN 0x10 0x202a0001", "WM_SYSKEYUP 0x10 0xe02a0001",
          "WM_SYSKEYUP 0x12 0xe0380001"}},
        {"Shift then Alt opens nothing", {{kShift, true}, {kAlt, true}, {kAlt, false}, {kShift, false}},
         {"WM_KEYDOWN 0x10 0x2a0001", "WM_SYSKEYDOWN 0x12 0x20380001", "WM_SYSKEYUP 0x12 0xe0380001",
          "WM_KEYUP 0x10 0xc02a0001"}},
        {"with Ctrl, Alt's keys are plain ones", {{kCtrl, true}, {kAlt, true}, {kAlt, false}, {kCtrl, false}},
         {"WM_KEYDOWN 0x11 0x1d0001", "WM_KEYDOWN 0x12 0x380001", "WM_KEYUP 0x12 0xc0380001", "WM_KEYUP 0x11 0xc01d0001"}},
        {"Alt+Space opens the window menu through its character",
         {{kAlt, true}, {VK_SPACE, true}, {VK_SPACE, false}, {VK_ESCAPE, true}, {VK_ESCAPE, false}, {kAlt, false}},
         {"WM_SYSKEYDOWN 0x12 0x20380001", "WM_SYSKEYDOWN 0x20 0x20390001", "WM_SYSCHAR 0x20 0x20390001",
          "WM_SYSCOMMAND 0xf100 0x20", "WM_ENTERMENULOOP 0 0", "WM_SYSKEYUP 0x1b 0xe0010001",
          "WM_SYSKEYUP 0x12 0xe0380001"}},
        {"Alt with a letter no item underlines asks the window, then ends the loop",
         {{kAlt, true}, {'D', true}, {'D', false}, {kAlt, false}},
         {"WM_SYSKEYDOWN 0x12 0x20380001", "WM_SYSKEYDOWN 0x44 0x20200001", "WM_SYSCHAR 0x64 0x20200001",
          "WM_SYSCOMMAND 0xf100 0x64", "WM_ENTERMENULOOP 0 0", "WM_MENUCHAR 100 menu", "WM_SYSKEYUP 0x44 0xe0200001",
          "WM_SYSKEYUP 0x12 0xe0380001"}},
    };
    for (const Case& c : cases) {
        // Runs again for each case: it resets the layer and points `host` at a new headless host,
        // so that a held key or an open menu does not carry over.
        SetUp();
        open();
        // The modifiers held so far, carried from stroke to stroke: after Shift, the A goes out
        // with shift set and types 0x41 instead of 0x61.
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
        for (const Stroke& s : c.strokes) {
            if (s.vk == kShift) shift = s.down;
            if (s.vk == kCtrl) ctrl = s.down;
            if (s.vk == kAlt) alt = s.down;
            // A modifier's own release still counts it held, as its state before the key.
            host->push(HeadlessHost::key(s.down ? EventKind::key_down : EventKind::key_up, s.vk, alt || s.vk == kAlt,
                                         shift || s.vk == kShift, ctrl || s.vk == kCtrl));
        }
        pump();
        // Whole lists are compared, so an extra message fails too; this is how "opens nothing" is
        // checked.
        EXPECT_EQ(heard, c.messages) << c.name;
    }
}

// What the hosts read of a layout, as messages: a dead key, the key it composes with or not,
// AltGr, Print Screen, and the locks' lights.
TEST_F(KeyboardTest, TheLayoutsKeysGiveThePlatformsMessages)
{
    // A 0xE0 prefix in the scan code marks an extended key: 0xE038 is heard as 0x1380001, scan
    // code 0x38 with bit 24.
    const auto key = [](EventKind kind, unsigned vk, unsigned scan) {
        win32::host::Event e(kind);
        e.key = vk;
        e.scan = scan;
        return e;
    };
    // Carries what the layout made of the key: `character` is already composed, `dead` makes it a
    // WM_DEADCHAR, and `dead_before` is a waiting accent that did not combine. X with '^' waiting
    // gives WM_CHAR 0x5e, then 0x78, both with X's scan code.
    const auto press = [&](unsigned vk, unsigned scan, char character, bool dead = false, char dead_before = 0) {
        win32::host::Event e = key(EventKind::key_down, vk, scan);
        e.character = character;
        e.dead = dead;
        e.dead_before = dead_before;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<win32::host::Event> events;
        std::vector<std::string> messages;
    };
    win32::host::Event alt_gr = key(EventKind::key_down, VK_MENU, 0xE038);
    // Ctrl beside Alt is what makes this AltGr: with Alt alone the press is a WM_SYSKEYDOWN and
    // the release opens the bar.
    alt_gr.alt = alt_gr.ctrl = true;
    win32::host::Event alt_gr_up = alt_gr;
    alt_gr_up.kind = EventKind::key_up;
    const Case cases[] = {
        {"a dead key, then the key it composes with",
         {press(0xDD, 0x0D, '\xB4', true), key(EventKind::key_up, 0xDD, 0x0D), press('E', 0x12, '\xE9'), key(EventKind::key_up, 'E', 0x12)},
         {"WM_KEYDOWN 0xdd 0xd0001", "WM_DEADCHAR 0xb4 0xd0001", "WM_KEYUP 0xdd 0xc00d0001", "WM_KEYDOWN 0x45 0x120001",
          "WM_CHAR 0xe9 0x120001", "WM_KEYUP 0x45 0xc0120001"}},
        {"a key that does not compose types the dead key's character first",
         {press('X', 0x2D, 'x', false, '^'), key(EventKind::key_up, 'X', 0x2D)},
         {"WM_KEYDOWN 0x58 0x2d0001", "WM_CHAR 0x5e 0x2d0001", "WM_CHAR 0x78 0x2d0001", "WM_KEYUP 0x58 0xc02d0001"}},
        {"AltGr alone opens no menu, and its characters are plain keys",
         {alt_gr, press('Q', 0x10, '@'), key(EventKind::key_up, 'Q', 0x10), alt_gr_up},
         {"WM_KEYDOWN 0x12 0x1380001", "WM_KEYDOWN 0x51 0x100001", "WM_CHAR 0x40 0x100001", "WM_KEYUP 0x51 0xc0100001",
          "WM_KEYUP 0x12 0xc1380001"}},
        {"AltGr released alone opens nothing", {alt_gr, alt_gr_up}, {"WM_KEYDOWN 0x12 0x1380001", "WM_KEYUP 0x12 0xc1380001"}},
        {"Print Screen gives only its release", {key(EventKind::key_down, VK_SNAPSHOT, 0xE037), key(EventKind::key_up, VK_SNAPSHOT, 0xE037)},
         {"WM_KEYUP 0x2c 0xc1370001"}},
    };
    for (const Case& c : cases) {
        SetUp();
        open();
        for (const win32::host::Event& e : c.events) host->push(e);
        pump();
        EXPECT_EQ(heard, c.messages) << c.name;
    }
    // The locks as the desktop tells them: on before this key, toggled by its press.
    SetUp();
    open();
    win32::host::Event letter = press('A', 0x1E, 'A');
    letter.locks_known = true;
    letter.caps_lock = true;
    host->push(letter);
    pump();
    // Bit 0 of GetKeyState is the toggle. Caps Lock itself has not been pressed yet, so the 1 has
    // to come from the letter's event.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1) << "Caps Lock on, as the desktop had it";
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
    win32::host::Event caps = key(EventKind::key_down, VK_CAPITAL, 0x3A);
    caps.locks_known = true;
    // This is the state before the press, so it must be taken over first and toggled second: 1
    // becomes 0. The other order would leave 1.
    caps.caps_lock = true;
    host->push(caps);
    pump();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0) << "Caps Lock's press turned it off";
}

// Right leaves the window menu for the bar's first item and Enter runs it. Alt comes up in between
// and must not end the loop.
TEST_F(KeyboardTest, AltSpaceRightEnterRunsTheFirstCommandOfTheBar)
{
    open();
    for (const Stroke& s : std::vector<Stroke>{{kAlt, true}, {VK_SPACE, true}, {VK_SPACE, false}, {kAlt, false},
                                               {VK_RIGHT, true}, {VK_RIGHT, false}, {VK_RETURN, true}, {VK_RETURN, false}}) {
        host->push(HeadlessHost::key(s.down ? EventKind::key_down : EventKind::key_up, s.vk, s.vk == kAlt || s.vk == VK_SPACE));
    }
    pump();
    int loops = 0;
    for (const std::string& m : heard) loops += m.rfind("WM_ENTERMENULOOP", 0) == 0 ? 1 : 0;
    EXPECT_EQ(loops, 1) << "the window menu and the bar are one loop";
    // 0x1 is the id open_with_menu gives its first item; lParam is 0 for a command from a menu.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "WM_COMMAND 0x1 0"), 1) << "Draw function";
}

std::vector<std::string> mouse_heard;
LRESULT CALLBACK MouseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keeps wParam in decimal and leaves the position out, so the expected list speaks of buttons
    // and modifiers alone.
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_RBUTTONDOWN ||
        message == WM_RBUTTONUP || message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) {
        mouse_heard.push_back(win32::user::message_name(message) + " " + std::to_string(wParam));
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Mouse messages carry the buttons and the modifiers down (MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT
// 4, MK_CONTROL 8, MK_MBUTTON 0x10), as they are at each message.
TEST_F(KeyboardTest, MouseMessagesCarryTheButtonsAndModifiersDown)
{
    open_with_menu("Mouse", MouseProc);
    mouse_heard.clear();
    using win32::host::Event;
    const win32::Point in_client{200, 100};
    host->push(Event(EventKind::pointer_move, in_client));
    // No button is named, and the event is heard as the left one.
    host->push(Event(EventKind::button_down, in_client));
    host->push(Event(EventKind::pointer_move, {210, 104}));
    host->push(HeadlessHost::key(EventKind::key_down, VK_SHIFT));
    Event right(EventKind::button_down, {210, 104});
    right.button = win32::host::Button::right;
    host->push(right);
    // Left, right and Shift were down at the last press: 1 + 2 + 4 = 7. The left button now goes
    // up first, giving 6, then the right, giving 4: a press counts its own button, a release does
    // not.
    host->push(Event(EventKind::button_up, {210, 104}));
    right.kind = EventKind::button_up;
    host->push(right);
    host->push(HeadlessHost::key(EventKind::key_up, VK_SHIFT));
    // Shift is already up, so the next move carries Ctrl's 8 alone.
    host->push(HeadlessHost::key(EventKind::key_down, VK_CONTROL));
    host->push(Event(EventKind::pointer_move, {220, 104}));
    host->push(HeadlessHost::key(EventKind::key_up, VK_CONTROL));
    Event middle(EventKind::button_down, {220, 104});
    middle.button = win32::host::Button::middle;
    host->push(middle);
    host->push(Event(EventKind::pointer_move, {224, 104}));
    middle.kind = EventKind::button_up;
    host->push(middle);
    // Everything is queued before any message is handled, so each message needs the state of its
    // own place in the queue; the state at the end would give 0 throughout.
    pump();
    EXPECT_EQ(mouse_heard, (std::vector<std::string>{"WM_MOUSEMOVE 0", "WM_LBUTTONDOWN 1", "WM_MOUSEMOVE 1", "WM_RBUTTONDOWN 7",
                                                     "WM_LBUTTONUP 6", "WM_RBUTTONUP 4", "WM_MOUSEMOVE 8", "WM_MBUTTONDOWN 16",
                                                     "WM_MOUSEMOVE 16", "WM_MBUTTONUP 0"}));
}

}  // namespace

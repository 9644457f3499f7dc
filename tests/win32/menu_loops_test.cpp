// Every menu loop takes its keys from the one queue, and the key state follows every key
// whoever takes it: after the bar's loop, the window menu or a shortcut menu ends (by Esc,
// Enter, a click outside or a focus change), F10 and a lone Alt open the bar again and Space is
// a fresh press.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/user/constants.h"
#include "win32/user/input.h"
#include "win32/user/menu.h"
#include "win32/user/popup_menu.h"
#include "win32/user/window.h"

namespace {

using testing_support::LayerTest;
using win32::host::Event;
using win32::host::EventKind;
using win32::host::HeadlessHost;

std::vector<std::string> heard;
HMENU program_menu = nullptr;  // the shortcut menu the window shows

LRESULT CALLBACK LoopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    char entry[96];
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_SYSCOMMAND:
    case WM_COMMAND:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
        std::snprintf(entry, sizeof entry, "%s %#lx %#lx", win32::user::message_name(message).c_str(),
                      static_cast<unsigned long>(wParam), static_cast<unsigned long>(static_cast<DWORD>(lParam)));
        heard.push_back(entry);
        break;
    case WM_CONTEXTMENU:
        // The program's own shortcut menu, from the keyboard (Shift+F10) below the caption.
        TrackPopupMenu(program_menu, 0, 10, 40, 0, hwnd, nullptr);
        return 0;
    case WM_CHAR:
        // B asks something with a message box (the headless desktop answers it with Enter).
        if (wParam == 'b') MessageBoxA(hwnd, "Go on?", "Question", MB_OKCANCEL);
        return 0;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct Stroke {
    unsigned vk;
    bool down;
};

class MenuLoopsTest : public LayerTest {
protected:
    void key(unsigned vk, bool down)
    {
        if (vk == VK_MENU) alt_ = down;
        if (vk == VK_SHIFT) shift_ = down;
        host->push(HeadlessHost::key(down ? EventKind::key_down : EventKind::key_up, vk, alt_, shift_));
    }
    void keys(const std::vector<Stroke>& strokes)
    {
        for (const Stroke& s : strokes) key(s.vk, s.down);
    }
    void tap(unsigned vk) { keys({{vk, true}, {vk, false}}); }

    bool alt_ = false;
    bool shift_ = false;
};

enum class Loop { bar, window_menu, shortcut_menu };
enum class Ender { escape, enter, click_outside, focus_change };
enum class Follower { f10, alt, space };

const char* name(Loop l) { return l == Loop::bar ? "the bar" : l == Loop::window_menu ? "the window menu" : "a shortcut menu"; }
const char* name(Ender e)
{
    switch (e) {
    case Ender::escape: return "Esc";
    case Ender::enter: return "Enter";
    case Ender::click_outside: return "a click outside";
    default: return "a focus change";
    }
}
const char* name(Follower f) { return f == Follower::f10 ? "F10" : f == Follower::alt ? "Alt" : "Space"; }

TEST_F(MenuLoopsTest, AfterEveryLoopAndEveryEndTheKeysAreFreshAndTheBarOpensAgain)
{
    for (const Loop loop : {Loop::bar, Loop::window_menu, Loop::shortcut_menu}) {
        for (const Ender ender : {Ender::escape, Ender::enter, Ender::click_outside, Ender::focus_change}) {
            for (const Follower follower : {Follower::f10, Follower::alt, Follower::space}) {
                SetUp();
                alt_ = shift_ = false;
                program_menu = CreatePopupMenu();
                AppendMenuA(program_menu, MF_STRING, 101, "Alpha");
                AppendMenuA(program_menu, MF_STRING, 102, "Beta");
                open_with_menu("Loops", LoopProc);
                heard.clear();
                const std::string what = std::string(name(loop)) + " ended by " + name(ender) + ", then " + name(follower);

                switch (loop) {
                case Loop::bar: tap(VK_F10); break;
                case Loop::window_menu: keys({{VK_MENU, true}, {VK_SPACE, true}, {VK_SPACE, false}, {VK_MENU, false}}); break;
                case Loop::shortcut_menu: keys({{VK_SHIFT, true}, {VK_F10, true}, {VK_F10, false}, {VK_SHIFT, false}}); break;
                }
                switch (ender) {
                case Ender::escape: tap(VK_ESCAPE); break;
                case Ender::enter:
                    // An item that does nothing to the window: the bar's first command, the
                    // window menu's Minimize (the headless desktop never minimises), Alpha.
                    if (loop == Loop::window_menu) {
                        for (int i = 0; i < 3; ++i) tap(VK_DOWN);
                    } else if (loop == Loop::shortcut_menu) {
                        tap(VK_DOWN);
                    }
                    tap(VK_RETURN);
                    break;
                case Ender::click_outside:
                    for (const EventKind kind : {EventKind::pointer_move, EventKind::button_down, EventKind::button_up}) {
                        host->push(Event(kind, {300, 100}));  // in the client area, clear of every popup
                    }
                    break;
                case Ender::focus_change:
                    host->push(Event(EventKind::focus_out));
                    host->push(Event(EventKind::focus_in));
                    break;
                }
                const std::size_t before_follower = [&] {
                    pump();
                    return heard.size();
                }();
                EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                                        [](const std::string& m) { return m.rfind("WM_EXITMENULOOP", 0) == 0; }),
                          1)
                    << what << ": the loop ended";
                switch (follower) {
                case Follower::f10: tap(VK_F10); break;
                case Follower::alt: tap(VK_MENU); break;
                case Follower::space: tap(VK_SPACE); break;
                }
                pump();
                const std::vector<std::string> after(heard.begin() + static_cast<std::ptrdiff_t>(before_follower), heard.end());
                if (follower == Follower::space) {
                    // A fresh press: no previous state (bit 30), no Alt context.
                    EXPECT_EQ(after, std::vector<std::string>{"WM_KEYDOWN 0x20 0x390001"}) << what;
                } else {
                    const unsigned vk = follower == Follower::f10 ? VK_F10 : VK_MENU;
                    char press[48];
                    std::snprintf(press, sizeof press, "WM_SYSKEYDOWN %#x %#x", vk, vk == VK_F10 ? 0x440001u : 0x20380001u);
                    EXPECT_EQ(after, (std::vector<std::string>{press, "WM_SYSCOMMAND 0xf100 0", "WM_ENTERMENULOOP 0 0"})) << what;
                }
                for (const unsigned vk : {VK_MENU, VK_SHIFT, VK_F10, VK_SPACE, VK_ESCAPE, VK_RETURN, VK_DOWN}) {
                    EXPECT_EQ(GetKeyState(static_cast<int>(vk)) & 0x8000, 0) << what << ": key " << vk << " is up";
                }
            }
        }
    }
}

TEST_F(MenuLoopsTest, KeyStateFollowsPressesAndTogglesOnEachPress)
{
    open_with_menu("Loops", LoopProc);
    key(VK_SHIFT, true);
    pump();
    EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0) << "down";
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 1) << "toggled by the press";
    key(VK_SHIFT, false);
    pump();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1) << "up, still toggled";
    tap(VK_SHIFT);
    pump();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "a second press toggles it back";
}

// The window kept the keyboard from Alt's press to its release: only then does Alt alone open
// the bar (a desktop's own window menu that took the keyboard in between leaves it closed).
TEST_F(MenuLoopsTest, AltAloneOpensTheBarOnlyWhenTheWindowKeptTheKeyboard)
{
    struct Case {
        const char* name;
        std::vector<EventKind> between;
        bool opens;
    };
    const Case cases[] = {
        {"nothing in between", {}, true},
        {"the keyboard left and came back", {EventKind::focus_out, EventKind::focus_in}, false},
        {"the keyboard left", {EventKind::focus_out}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        alt_ = shift_ = false;
        open_with_menu("Loops", LoopProc);
        heard.clear();
        key(VK_MENU, true);
        for (const EventKind kind : c.between) host->push(Event(kind));
        key(VK_MENU, false);
        pump();
        const bool opened = std::find(heard.begin(), heard.end(), "WM_SYSCOMMAND 0xf100 0") != heard.end();
        EXPECT_EQ(opened, c.opens) << c.name;
    }
}

// A message box's loop takes its keys from the same queue: once it is answered, F10 and Alt
// open the bar again and Space is a fresh press.
TEST_F(MenuLoopsTest, AfterAMessageBoxTheKeysAreFresh)
{
    for (const unsigned follower : {VK_F10, VK_MENU, VK_SPACE}) {
        SetUp();
        alt_ = shift_ = false;
        program_menu = CreatePopupMenu();
        open_with_menu("Loops", LoopProc);
        heard.clear();
        tap('B');
        pump();
        ASSERT_EQ(host->message_boxes().size(), 1u) << "the box was shown";
        const std::size_t before = heard.size();
        tap(follower);
        pump();
        const std::vector<std::string> after(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end());
        if (follower == VK_SPACE) {
            EXPECT_EQ(after, std::vector<std::string>{"WM_KEYDOWN 0x20 0x390001"});
        } else {
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after.back(), "WM_ENTERMENULOOP 0 0") << after.front();
        }
        for (const unsigned vk : {VK_RETURN, VK_MENU, VK_F10, VK_SPACE, unsigned{'B'}}) {
            EXPECT_EQ(GetKeyState(static_cast<int>(vk)) & 0x8000, 0) << "key " << vk << " is up";
        }
    }
}

// Items sharing an access key: the letter highlights the first, then each press the next; a
// letter no item has asks the window, and its MNC_IGNORE beeps.
TEST_F(MenuLoopsTest, ALetterSharedByItemsGoesFirstToTheFirstAndALetterOfNoneBeeps)
{
    for (const bool by_alt : {false, true}) {
        SetUp();
        EXPECT_NE(register_class("Letters", LoopProc), 0);
        HWND hwnd = create_window("Letters");
        HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_STRING, 1, "&Draw");
        AppendMenuA(bar, MF_STRING, 2, "&Clear");
        AppendMenuA(bar, MF_STRING, 3, "&Dots");
        SetMenu(hwnd, bar);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        const auto hot = [&] { return win32::user::find_window(hwnd)->hot_item; };
        if (by_alt) {
            keys({{VK_MENU, true}, {'D', true}, {'D', false}, {VK_MENU, false}});
        } else {
            tap(VK_F10);
            pump();
            tap(VK_RIGHT);
            pump();
            ASSERT_EQ(hot(), 1);
            tap('D');
        }
        pump();
        EXPECT_EQ(hot(), 0) << (by_alt ? "Alt+D" : "F10, Right, D") << ": the first with the letter";
        tap('D');
        pump();
        EXPECT_EQ(hot(), 2) << "then the next";
        tap('D');
        pump();
        EXPECT_EQ(hot(), 0) << "and round again";
        EXPECT_EQ(host->beeps(), 0);
        tap('X');
        pump();
        EXPECT_EQ(host->beeps(), 1) << "a letter of no item";
        EXPECT_EQ(hot(), 0) << "the loop goes on";
    }
}

}  // namespace

// Activation, showing and hiding, the desktop's moves, and the menu bar's greyed items: what the
// window hears of each.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/user/constants.h"
#include "win32/user/menu.h"
#include "win32/user/popup_menu.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"
#include "win32/user/window_menu.h"

namespace {

using testing_support::LayerTest;
using win32::host::Event;
using win32::host::EventKind;
using win32::host::FrameRequest;

// One message as the window procedure got it. The lParam is not kept, so tests can check only
// order, number and wParam.
struct Heard {
    std::string name;
    WPARAM wParam;
};
// At file scope because a window procedure is a plain function with no access to the fixture. The
// fixture clears it before each test.
std::vector<Heard> heard;
LRESULT nc_activate_answer = TRUE;  // what the window answers WM_NCACTIVATE(FALSE) with
LRESULT mouse_activate_answer = 0;  // 0: the default handling's

// Records first and answers afterwards, so a message is listed even when the default handling
// never sees it.
LRESULT CALLBACK StateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::string name = win32::user::message_name(message);
    // Pointer traffic is left out, because tests compare whole lists of names and any movement
    // would add entries to them.
    if (name != "WM_NCHITTEST" && name != "WM_SETCURSOR" && name != "WM_NCMOUSEMOVE" && name != "WM_MOUSEMOVE") {
        heard.push_back({name, wParam});
    }
    // Only the deactivating WM_NCACTIVATE can be refused. With wParam TRUE, or with the answer
    // left at TRUE, the default handling replies.
    if (message == WM_NCACTIVATE && wParam == FALSE && nc_activate_answer == FALSE) return FALSE;
    if (message == WM_MOUSEACTIVATE && mouse_activate_answer != 0) return mouse_activate_answer;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class ActivationTest : public LayerTest {
protected:
    void SetUp() override
    {
        // The base goes first. The answers are file-scope variables and would otherwise carry over
        // from the test before.
        LayerTest::SetUp();
        heard.clear();
        nc_activate_answer = TRUE;
        mouse_activate_answer = 0;
    }
    HWND open()
    {
        // Creating and showing the window sends messages of its own; clearing them lets a test
        // count from a quiet, open window.
        HWND hwnd = open_with_menu("State", StateProc);
        heard.clear();
        return hwnd;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const Heard& h : heard) list.push_back(h.name);
        return list;
    }
    // The wParam of the earliest message of that name since the last clear. If none came, the
    // result is 0xFFFFFFFF, whose low word is 0xFFFF, so a comparison with WA_INACTIVE (0) fails
    // instead of passing by accident.
    WPARAM first(const char* name) const
    {
        const auto it = std::find_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.name == name; });
        return it == heard.end() ? WPARAM(~0u) : it->wParam;
    }
    int count(const char* name) const
    {
        return static_cast<int>(std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.name == name; }));
    }
};

// A click that activates the window asks it first (WM_MOUSEACTIVATE), and the answer is
// followed: activated or not, the click passed on or eaten.
TEST_F(ActivationTest, AClickThatActivatesAsksWmMouseActivateAndFollowsTheAnswer)
{
    struct Case {
        LRESULT answer;
        bool activated;
        bool click_passes;
    };
    // Activation and the passing on of the click are independent, so the four answers cover the
    // four combinations; 0 leaves the choice to the default handling.
    for (const Case& c : {Case{0, true, true}, Case{MA_ACTIVATEANDEAT, true, false},
                          Case{MA_NOACTIVATE, false, true}, Case{MA_NOACTIVATEANDEAT, false, false}}) {
        // Run again by hand, since the framework calls it only once per test: each answer needs an
        // empty list and its own window.
        SetUp();
        HWND hwnd = open();
        // The window is active after opening. It has to lose the focus first, or the click would
        // not activate anything.
        host->push(Event(EventKind::focus_out));
        pump();
        heard.clear();
        mouse_activate_answer = c.answer;
        Event click_in(EventKind::focus_in);
        // Marks the focus as the result of a click; without the mark there would be no mouse
        // activation to ask about.
        click_in.by_click = true;
        host->push(Event(EventKind::pointer_move, {200, 80}));
        host->push(click_in);
        host->push(Event(EventKind::button_down, {200, 80}));
        host->push(Event(EventKind::button_up, {200, 80}));
        pump();
        const auto list = names();
        // The position in the list. A name that is absent gives the list's length, which counts as
        // later than everything heard.
        const auto at = [&](const char* name) { return std::find(list.begin(), list.end(), name) - list.begin(); };
        EXPECT_EQ(count("WM_MOUSEACTIVATE"), 1) << c.answer;
        EXPECT_EQ(first("WM_MOUSEACTIVATE"), reinterpret_cast<WPARAM>(hwnd)) << c.answer;
        EXPECT_EQ(count("WM_ACTIVATE"), c.activated ? 1 : 0) << c.answer;
        if (c.activated) {
            EXPECT_LT(at("WM_MOUSEACTIVATE"), at("WM_ACTIVATE")) << c.answer;
            // The low word says how the window was activated; the high word, cut off here, says
            // whether it is minimised.
            EXPECT_EQ(LOWORD(first("WM_ACTIVATE")), WA_CLICKACTIVE) << c.answer;
        }
        // Down and up share one fate: both arrive, making 2, or neither does.
        EXPECT_EQ(count("WM_LBUTTONDOWN") + count("WM_LBUTTONUP"), c.click_passes ? 2 : 0) << c.answer;
        // The next click is the window's, whatever the answer.
        host->push(Event(EventKind::button_down, {200, 80}));
        host->push(Event(EventKind::button_up, {200, 80}));
        pump();
        // The list was not cleared, so the counts add up: a first click passed on plus this one
        // make 2, a first click eaten leaves 1.
        EXPECT_EQ(count("WM_LBUTTONDOWN"), c.click_passes ? 2 : 1) << c.answer;
    }
}

TEST_F(ActivationTest, ShownMinimisedTheWindowIsNotActivated)
{
    // Uses its own class and plain creation instead of open(), so that SW_MINIMIZE is the showing
    // under test.
    EXPECT_NE(register_class("Minimised", StateProc), 0);
    HWND hwnd = create_window("Minimised");
    heard.clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    pump();
    EXPECT_EQ(count("WM_ACTIVATE"), 0);
    // The whole list is compared, so a second request to the desktop would fail too.
    EXPECT_EQ(host->frame_requests(), (std::vector<FrameRequest>{FrameRequest::minimize}));
}

TEST_F(ActivationTest, WmActivateSaysHowTheWindowWasActivatedAndWhetherItIsMinimised)
{
    HWND hwnd = open();
    host->push(Event(EventKind::focus_out));
    Event click_in(EventKind::focus_in);
    click_in.by_click = true;
    host->push(click_in);
    pump();
    // The focus went out and came back in one pump, so the list holds two WM_ACTIVATE; the first
    // is the deactivation.
    EXPECT_EQ(first("WM_ACTIVATE"), WA_INACTIVE);
    // Drops everything before the application is told it is active, so that first() now finds the
    // second WM_ACTIVATE. This relies on WM_ACTIVATEAPP coming ahead of it.
    heard.erase(heard.begin(), std::find_if(heard.begin(), heard.end(), [](const Heard& h) { return h.name == "WM_ACTIVATEAPP" && h.wParam == TRUE; }));
    EXPECT_EQ(first("WM_ACTIVATE"), WA_CLICKACTIVE) << "a click activated it";
    heard.clear();
    // The minimising must be queued before the focus leaves, since WM_ACTIVATE reports the state
    // at the moment it is sent.
    host->push(Event(EventKind::minimized));
    host->push(Event(EventKind::focus_out));
    pump();
    // A message never heard would also give a high word other than 0; the low word checked next is
    // what rules that out.
    EXPECT_NE(HIWORD(first("WM_ACTIVATE")), 0u) << "deactivated while minimised";
    EXPECT_EQ(LOWORD(first("WM_ACTIVATE")), WA_INACTIVE);
    EXPECT_TRUE(IsIconic(hwnd));
}

TEST_F(ActivationTest, AnsweringFalseToNcActivateKeepsTheActivation)
{
    HWND hwnd = open();
    // Refusing ends the change at its first message, so neither the window nor the application
    // hears that it lost the activation.
    nc_activate_answer = FALSE;
    host->push(Event(EventKind::focus_out));
    pump();
    EXPECT_EQ(names(), std::vector<std::string>{"WM_NCACTIVATE"}) << "nothing more of the change";
    EXPECT_TRUE(win32::user::find_window(hwnd)->active);
    nc_activate_answer = TRUE;
    heard.clear();
    // The window still counts as active after the refusal, so a second loss of focus starts the
    // change anew and now runs through all four messages.
    host->push(Event(EventKind::focus_out));
    pump();
    EXPECT_EQ(names(), (std::vector<std::string>{"WM_NCACTIVATE", "WM_ACTIVATE", "WM_ACTIVATEAPP", "WM_KILLFOCUS"}));
    EXPECT_FALSE(win32::user::find_window(hwnd)->active);
}

TEST_F(ActivationTest, ShowWindowHidesShowsQuietlyAndAsksTheDesktopForAState)
{
    HWND hwnd = open();
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // succeeded.
    EXPECT_EQ(ShowWindow(hwnd, SW_HIDE), TRUE) << "it was visible";
    pump();
    // The deactivation falls between the two position messages: the window is told it will hide,
    // loses the activation, and then hears that the change is done.
    EXPECT_EQ(names(), (std::vector<std::string>{"WM_SHOWWINDOW", "WM_WINDOWPOSCHANGING", "WM_NCACTIVATE", "WM_ACTIVATE",
                                                 "WM_ACTIVATEAPP", "WM_KILLFOCUS", "WM_WINDOWPOSCHANGED"}));
    EXPECT_EQ(first("WM_SHOWWINDOW"), static_cast<WPARAM>(FALSE));
    EXPECT_FALSE(win32::user::find_window(hwnd)->visible);
    EXPECT_FALSE(host->window_open()) << "the host let its window go";
    heard.clear();
    EXPECT_EQ(ShowWindow(hwnd, SW_SHOWNOACTIVATE), FALSE) << "it was hidden";
    pump();
    EXPECT_EQ(count("WM_ACTIVATE"), 0) << "shown without the activation";
    EXPECT_TRUE(win32::user::find_window(hwnd)->visible);
    EXPECT_TRUE(host->window_open());
    EXPECT_TRUE(host->frame_requests().empty());
    // Maximising is a request here. No event from the desktop answers it in this test, so the
    // window's own state stays as it was.
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    pump();
    EXPECT_EQ(host->frame_requests(), std::vector<FrameRequest>{FrameRequest::maximize}) << "the desktop maximises";
    EXPECT_FALSE(IsZoomed(hwnd)) << "until the desktop says it did";
    ShowWindow(hwnd, SW_MINIMIZE);
    pump();
    // The earlier maximise request is still in the list, so only the last entry is compared.
    EXPECT_EQ(host->frame_requests().back(), FrameRequest::minimize);
}

TEST_F(ActivationTest, TheDesktopsMoveIsBracketedByEnterAndExitSizeMove)
{
    desktop_moves_by_keyboard();
    HWND hwnd = open();
    // Two commands are sent without any event between them, so the second finds the first's move
    // still open and must not announce another.
    win32::user::send(hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
    win32::user::send(hwnd, WM_SYSCOMMAND, SC_SIZE, 0);
    EXPECT_EQ(count("WM_ENTERSIZEMOVE"), 1) << "once for the two";
    EXPECT_EQ(count("WM_EXITSIZEMOVE"), 0) << "while the desktop moves it";
    EXPECT_EQ(host->frame_requests(), (std::vector<FrameRequest>{FrameRequest::move_by_keyboard, FrameRequest::size_by_keyboard}));
    host->push(Event(EventKind::pointer_move, {200, 100}));
    pump();
    EXPECT_EQ(count("WM_EXITSIZEMOVE"), 0) << "motion may still be from before the desktop took over";
    host->push(Event(EventKind::button_up, {200, 100}));
    pump();
    EXPECT_EQ(count("WM_EXITSIZEMOVE"), 1) << "a button of the window's own again";
}

TEST_F(ActivationTest, ClosedWhileTheMenuBarIsActiveTheLoopEndsFirst)
{
    open();
    // All the events are queued before the pump: F10 starts the menu loop, and the close request
    // is then met while that loop runs.
    host->push(win32::host::HeadlessHost::key(EventKind::key_down, VK_F10));
    host->push(win32::host::HeadlessHost::key(EventKind::key_up, VK_F10));
    host->push(Event(EventKind::close));
    pump();
    const std::vector<std::string> seen = names();
    const auto exit = std::find(seen.begin(), seen.end(), "WM_EXITMENULOOP");
    const auto destroy = std::find(seen.begin(), seen.end(), "WM_DESTROY");
    // Checked before the iterators are used, since the lines below read through them and step back
    // from `exit`.
    ASSERT_NE(exit, seen.end()) << "the loop's end is told";
    ASSERT_NE(destroy, seen.end());
    EXPECT_LT(exit, destroy);
    EXPECT_EQ(*(exit - 1), "WM_MENUSELECT") << "the closing WM_MENUSELECT before it";
    // names() copies the list one for one, so a position in `seen` is the same position in
    // `heard`. A high word of 0xFFFF is how WM_MENUSELECT says that the menu closed.
    EXPECT_EQ(heard[static_cast<std::size_t>(exit - 1 - seen.begin())].wParam, make_wparam(0, 0xFFFF));
}

TEST_F(ActivationTest, AGreyedBarItemIsDrawnGreyAndRunsNothing)
{
    HWND hwnd = open();
    // MF_GRAYED carries no MF_BYPOSITION, so 1 is a command identifier, while the rectangle below
    // is asked for by index 0.
    EnableMenuItem(win32::user::find_window(hwnd)->menu, 1, MF_GRAYED);
    // Changing an item's state does not repaint the bar; without this call the pixels would still
    // show the earlier drawing.
    DrawMenuBar(hwnd);
    pump();
    const win32::user::Window& w = *win32::user::find_window(hwnd);
    const win32::Rect item = win32::user::menu_item_visible_rect(w, 0);
    int grey = 0;
    int black = 0;
    // Right and bottom are exclusive, so the loops stay inside the item. Each comparison adds 1 or
    // 0 to its count.
    for (int y = item.top; y < item.bottom; ++y) {
        for (int x = item.left; x < item.right; ++x) {
            grey += w.framebuffer->at(x, y) == 0x808080u;
            black += w.framebuffer->at(x, y) == 0u;
        }
    }
    EXPECT_GT(grey, 20) << "its text grey";
    EXPECT_EQ(black, 0) << "none of it black";
    const win32::Point centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    // First the mouse: move to the item, press and release on it.
    for (const EventKind kind : {EventKind::pointer_move, EventKind::button_down, EventKind::button_up}) {
        host->push(Event(kind, centre));
    }
    // Then the keyboard: F10 enters the bar again and Enter tries to run the item.
    for (const unsigned vk : {VK_F10, VK_RETURN}) {
        host->push(win32::host::HeadlessHost::key(EventKind::key_down, vk));
        host->push(win32::host::HeadlessHost::key(EventKind::key_up, vk));
    }
    pump();
    EXPECT_EQ(count("WM_COMMAND"), 0) << "neither a click nor Enter runs it";
    EXPECT_EQ(count("WM_EXITMENULOOP"), 1) << "the click ended its loop; F10's loop is still open";
}

}  // namespace

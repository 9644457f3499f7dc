/*
 * Drives the window layer through Win32 calls and through input events pushed into a headless
 * host, then compares the messages a recording window procedure received, or the pixels in the
 * window's framebuffer, with what is expected. Events are queued first and take effect when the
 * message loop runs, so a test pushes its whole gesture, pumps, and then reads the record. Reading
 * the record also empties it, so each comparison covers just what happened since the previous
 * read. Tests that walk through several cases set the fixture up again before a case that needs a
 * fresh window.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"

namespace {

using testing_support::LayerTest;
using win32::host::Event;
using win32::host::EventKind;
using Messages = std::vector<std::string>;

class WindowTest : public LayerTest {
protected:
    // Leaves a visible, painted window whose two menu items have the ids 1 and 2, which later show
    // up as WM_COMMAND 1 and 2. The pump gets the first paint out of the way and the final read
    // drops all messages so far, so a test starts from an empty record.
    HWND open_window_with_menu(UINT style = CS_HREDRAW | CS_VREDRAW)
    {
        EXPECT_NE(register_class("Recorder", testing_support::RecordingProc, style), 0);
        HWND hwnd = create_window("Recorder");
        HMENU menu = CreateMenu();
        SetMenu(hwnd, menu);
        AppendMenuA(menu, MF_STRING, 1, "Draw function");
        AppendMenuA(menu, MF_STRING, 2, "Clear screen");
        // The items were added after the menu was attached, so the bar has to be drawn again.
        DrawMenuBar(hwnd);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        take_recorded();
        return hwnd;
    }

    RECT client(HWND hwnd)
    {
        RECT rect{};
        GetClientRect(hwnd, &rect);
        return rect;
    }

    // The messages since the last call that are not pointer bookkeeping.
    Messages significant()
    {
        // This drains the record, pointer messages included; a caller that needs the result twice
        // must keep it.
        Messages all = take_recorded();
        Messages kept;
        for (const std::string& m : all) {
            if (m != "WM_NCHITTEST" && m != "WM_SETCURSOR" && m != "WM_NCMOUSEMOVE" && m != "WM_MOUSEMOVE") kept.push_back(m);
        }
        return kept;
    }

    // Queues one half of a keystroke. Nothing happens until the next pump, and a full stroke takes
    // two calls, down and then up.
    void key(unsigned vk, bool alt, bool down)
    {
        host->push(win32::host::HeadlessHost::key(down ? EventKind::key_down : EventKind::key_up, vk, alt));
    }

    // The result is dereferenced unchecked, so the text must name an item that is on the bar now.
    win32::Point item_center(const char* text) { return *win32::menu_item_center(text); }
};

TEST_F(WindowTest, ClassNamesAreUniquePerInstanceWithoutRegardToCase)
{
    EXPECT_NE(register_class("Kestrune"), 0);
    EXPECT_EQ(register_class("KESTRUNE"), 0);
    EXPECT_EQ(register_class("kestrune"), 0);
    // Registration uses the fixture's instance, so changing it here makes the same name free
    // again.
    instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x500000});
    EXPECT_NE(register_class("Kestrune"), 0) << "another instance has its own classes";
    EXPECT_EQ(register_class("NoProcedure", nullptr), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST_F(WindowTest, RefusedRegistrationFault)
{
    win32::faults().refuse_class_registration = true;
    EXPECT_EQ(register_class("Kestrune"), 0);
    // The same name registers once the fault is cleared, so the refused attempt left no class
    // behind.
    win32::faults().refuse_class_registration = false;
    EXPECT_NE(register_class("Kestrune"), 0);
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrderAndStaysHidden)
{
    register_class("Recorder");
    HWND hwnd = create_window("Recorder");
    ASSERT_NE(hwnd, nullptr);
    // Read before any pump: creation sends these four directly, without the message loop.
    EXPECT_EQ(take_recorded(), (Messages{"WM_GETMINMAXINFO", "WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE"}));
    EXPECT_FALSE(win32::user::find_window(hwnd)->visible);
    pump();
    EXPECT_EQ(take_recorded(), Messages{}) << "a hidden window is not painted";
    EXPECT_EQ(create_window("NoSuchClass"), nullptr);
}

TEST_F(WindowTest, ShowWindowSendsItsMessagesThenTheLoopPaints)
{
    register_class("Recorder");
    HWND hwnd = create_window("Recorder");
    // Drops the creation messages, so that the next comparison holds those of ShowWindow alone.
    take_recorded();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    EXPECT_EQ(take_recorded(), (Messages{"WM_SHOWWINDOW", "WM_WINDOWPOSCHANGING", "WM_ACTIVATEAPP", "WM_NCACTIVATE",
                                         "WM_ACTIVATE", "WM_SETFOCUS", "WM_WINDOWPOSCHANGED", "WM_SIZE", "WM_MOVE"}));
    pump();
    // WM_ERASEBKGND follows WM_PAINT because BeginPaint sends it while the paint is being handled.
    EXPECT_EQ(take_recorded(), (Messages{"WM_NCPAINT", "WM_PAINT", "WM_ERASEBKGND"}));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    EXPECT_EQ(take_recorded(), Messages{}) << "showing a shown window changes nothing";
}

TEST_F(WindowTest, ClassicMetricsGiveTheClientArea)
{
    register_class("Recorder");
    HWND hwnd = create_window("Recorder");
    RECT rect = client(hwnd);
    // The outer size is 400 by 150. The frame takes 8 on each side, leaving 384, and 27 above plus
    // 8 below, leaving 115.
    EXPECT_EQ(rect.right, 384);
    EXPECT_EQ(rect.bottom, 115);
    // Even an empty menu takes up the bar's 19 rows: 115 - 19 = 96. The client origin stays at 0,0
    // because client coordinates move with the area.
    SetMenu(hwnd, CreateMenu());
    rect = client(hwnd);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 384);
    EXPECT_EQ(rect.bottom, 96);
    EXPECT_EQ(win32::user::find_window(hwnd)->rect, (win32::Rect{0, 0, 400, 150})) << "same outer size";
}

TEST_F(WindowTest, PostedMessagesComeBeforePaintAndQuitBeforePaint)
{
    HWND hwnd = open_window_with_menu();
    // The paint is requested before the command is posted, yet the command must come out first: a
    // paint is handed over only when nothing is posted.
    InvalidateRect(hwnd, nullptr, TRUE);
    win32::post_to_top_window(WM_COMMAND, 7, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    // Lets the window procedure answer this paint, so that the next part starts with no update
    // region left over.
    DispatchMessageA(&msg);

    InvalidateRect(hwnd, nullptr, TRUE);
    PostQuitMessage(5);
    // GetMessageA returns zero for WM_QUIT alone, which is what ends an ordinary message loop; the
    // exit code 5 travels in wParam.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 5u);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT)) << "the update region is still owed a paint";
}

TEST_F(WindowTest, NoPaintWithoutAnUpdateRegion)
{
    open_window_with_menu();
    pump();
    EXPECT_EQ(take_recorded(), Messages{});
}

TEST_F(WindowTest, InvalidationAccumulatesWithItsEraseFlag)
{
    HWND hwnd = open_window_with_menu();
    const RECT first{10, 10, 20, 20};
    const RECT second{50, 30, 60, 40};
    InvalidateRect(hwnd, &first, FALSE);
    InvalidateRect(hwnd, &second, FALSE);
    pump();
    EXPECT_EQ(take_recorded(), Messages{"WM_PAINT"}) << "one paint, no erase";
    InvalidateRect(hwnd, &first, FALSE);
    // One TRUE is enough: the erase flag stays set for the whole update region, though the first
    // rectangle was added with FALSE.
    InvalidateRect(hwnd, &second, TRUE);
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EXPECT_EQ(take_recorded(), Messages{"WM_ERASEBKGND"});
    // The paint rectangle is the box around both parts: 10,10 to 20,20 and 50,30 to 60,40 give
    // 10,10 to 60,40.
    EXPECT_EQ(ps.rcPaint.left, 10);
    EXPECT_EQ(ps.rcPaint.top, 10);
    EXPECT_EQ(ps.rcPaint.right, 60);
    EXPECT_EQ(ps.rcPaint.bottom, 40);
    EndPaint(hwnd, &ps);
    // The client area is 384 by 96, so this rectangle has no pixel in common with it.
    const RECT outside{500, 500, 600, 600};
    InvalidateRect(hwnd, &outside, TRUE);
    pump();
    EXPECT_EQ(take_recorded(), Messages{}) << "outside the client area invalidates nothing";
}

TEST_F(WindowTest, PaintingIsClippedToTheUpdateRegion)
{
    HWND hwnd = open_window_with_menu();
    const RECT part{0, 0, 10, 10};
    InvalidateRect(hwnd, &part, FALSE);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    const RECT everything{0, 0, 384, 96};
    // Fills far more than was invalidated; just the 10 by 10 corner may change.
    FillRect(hdc, &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    const auto& fb = *win32::user::find_window(hwnd)->framebuffer;
    const win32::Rect client_in_fb = *win32::client_rect_in_framebuffer();
    // Right and bottom edges are exclusive, so pixel 9 is the last one painted and pixel 10,
    // across or down, still holds 0. The offsets are added because the framebuffer also contains
    // the frame.
    EXPECT_EQ(fb.at(client_in_fb.left + 9, client_in_fb.top + 9), 0xFFFFFFu);
    EXPECT_EQ(fb.at(client_in_fb.left + 10, client_in_fb.top + 9), 0u);
    EXPECT_EQ(fb.at(client_in_fb.left + 9, client_in_fb.top + 10), 0u);
}

TEST_F(WindowTest, ResizeInvalidatesByClassStyle)
{
    for (UINT style : {UINT{CS_HREDRAW | CS_VREDRAW}, UINT{0}}) {
        // The framework has already run SetUp once for this test; running it again gives each
        // style its own window and class registration.
        SetUp();
        HWND hwnd = open_window_with_menu(style);
        Event grow(EventKind::resize);
        // The new size is that of the client area: the width grows from 384 to 400 and the height
        // stays at 96.
        grow.width = 400;
        grow.height = 96;
        host->push(grow);
        MSG msg;
        GetMessageA(&msg, nullptr, 0, 0);
        ASSERT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        // With the redraw styles the whole client area is invalid after the change. With style 0
        // just the uncovered strip is, from 384 to 400.
        EXPECT_EQ(ps.rcPaint.left, style != 0 ? 0 : 384) << "style " << style;
        EXPECT_EQ(ps.rcPaint.right, 400);
        EndPaint(hwnd, &ps);
        EXPECT_EQ(client(hwnd).right, 400);
        EXPECT_EQ(client(hwnd).bottom, 96);
    }
}

TEST_F(WindowTest, EveryWayOfClosingEndsInDestroy)
{
    // DestroyWindow takes the activation away before WM_DESTROY, as the platform does.
    const Messages close_chain{"WM_SYSCOMMAND 61536", "WM_CLOSE",      "WM_NCACTIVATE",  "WM_ACTIVATE",
                               "WM_ACTIVATEAPP",      "WM_KILLFOCUS", "WM_DESTROY",     "WM_NCDESTROY"};
    // The window manager's close request.
    HWND hwnd = open_window_with_menu();
    // This route starts at WM_SYSCOMMAND like the other two, so all three share one expected
    // chain.
    host->push(Event(EventKind::close));
    pump();
    EXPECT_EQ(significant(), close_chain);
    EXPECT_EQ(win32::user::find_window(hwnd), nullptr);

    // Alt+F4.
    SetUp();
    open_window_with_menu();
    key(VK_MENU, true, true);
    key(VK_F4, true, true);
    key(VK_F4, true, false);
    key(VK_MENU, true, false);
    pump();
    // One for Alt and one for F4. The window is gone by the time the two releases are handled, so
    // no WM_SYSKEYUP is recorded.
    Messages expected{"WM_SYSKEYDOWN", "WM_SYSKEYDOWN"};
    expected.insert(expected.end(), close_chain.begin(), close_chain.end());
    EXPECT_EQ(significant(), expected) << "and the releases go nowhere";

    // The close box: pressed and released on it.
    SetUp();
    open_window_with_menu();
    const win32::Point box = *win32::close_box_center();
    host->push(Event(EventKind::button_down, box));
    host->push(Event(EventKind::button_up, box));
    pump();
    expected = {"WM_NCLBUTTONDOWN", "WM_NCLBUTTONUP"};
    expected.insert(expected.end(), close_chain.begin(), close_chain.end());
    EXPECT_EQ(significant(), expected);
}

TEST_F(WindowTest, CloseBoxPressedThenLeftDoesNotClose)
{
    HWND hwnd = open_window_with_menu();
    host->push(Event(EventKind::button_down, *win32::close_box_center()));
    // The point lies inside the client area, well away from the close box, so the press is
    // abandoned.
    host->push(Event(EventKind::button_up, {60, 80}));
    pump();
    EXPECT_NE(win32::user::find_window(hwnd), nullptr);
}

TEST_F(WindowTest, MenuClickPostsTheCommandAfterTheMenuLoop)
{
    open_window_with_menu();
    const win32::Point clear = item_center("Clear screen");
    host->push(Event(EventKind::button_down, clear));
    host->push(Event(EventKind::button_up, clear));
    pump();
    // WM_MENUSELECT: the item's id with MF_HILITE | MF_MOUSESELECT, then the closing form.
    EXPECT_EQ(significant(), (Messages{"WM_NCLBUTTONDOWN", "WM_SYSCOMMAND 61584", "WM_ENTERMENULOOP", "WM_INITMENU",
                                       "WM_MENUSELECT 0x80800002 menu", "WM_MENUSELECT 0xffff0000 0",
                                       "WM_EXITMENULOOP", "WM_COMMAND 2"}));
}

TEST_F(WindowTest, DraggingAlongTheBarRunsTheItemUnderTheRelease)
{
    // The values index the array of points built for each case, so both must keep the same order.
    enum Place { draw, clear, client };
    struct Case {
        const char* name;
        std::vector<Place> path;  // press at the first place, release at the last
        const char* command;      // nullptr: the loop ends with none
    };
    const Case cases[] = {
        {"draw to clear", {draw, clear}, "WM_COMMAND 2"},
        {"clear to draw", {clear, draw}, "WM_COMMAND 1"},
        {"draw, out of the bar, back to clear", {draw, client, clear}, "WM_COMMAND 2"},
        {"draw to the client area", {draw, clear, client}, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        open_window_with_menu();
        const win32::Point at[] = {item_center("Draw function"), item_center("Clear screen"), {60, 80}};
        host->push(Event(EventKind::pointer_move, at[c.path.front()]));
        host->push(Event(EventKind::button_down, at[c.path.front()]));
        // Starts at 1 because the first place has already been used for the press.
        for (std::size_t i = 1; i < c.path.size(); ++i) host->push(Event(EventKind::pointer_move, at[c.path[i]]));
        host->push(Event(EventKind::button_up, at[c.path.back()]));
        pump();
        const Messages seen = significant();
        Messages commands;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(commands),
                     [](const std::string& m) { return m.rfind("WM_COMMAND", 0) == 0; });
        EXPECT_EQ(commands, c.command == nullptr ? Messages{} : Messages{c.command}) << c.name;
        // The loop must be left exactly once, whether or not a command was chosen.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "WM_EXITMENULOOP"), 1) << c.name;
        EXPECT_EQ(win32::user::find_window(win32::top_window())->hot_item, -1) << c.name << ": nothing stays lit";
    }
}

TEST_F(WindowTest, TheMenuLoopSaysWhichItemIsLitEachTimeItChanges)
{
    open_window_with_menu();
    // Pressing already lights item 1, so the first message comes from the press and not from a
    // move.
    host->push(Event(EventKind::button_down, item_center("Draw function")));
    host->push(Event(EventKind::pointer_move, item_center("Draw function")));  // no change: nothing said
    host->push(Event(EventKind::pointer_move, item_center("Clear screen")));
    host->push(Event(EventKind::pointer_move, {60, 80}));                    // off every item: nothing said
    host->push(Event(EventKind::pointer_move, item_center("Draw function")));
    host->push(Event(EventKind::button_up, {60, 80}));
    pump();
    Messages selects;
    for (const std::string& m : significant()) {
        if (m.rfind("WM_MENUSELECT", 0) == 0) selects.push_back(m);
    }
    // Item 1 from the press, item 2, and item 1 again. The stop off the bar adds nothing, and the
    // release there brings just the closing form.
    EXPECT_EQ(selects, (Messages{"WM_MENUSELECT 0x80800001 menu", "WM_MENUSELECT 0x80800002 menu",
                                 "WM_MENUSELECT 0x80800001 menu", "WM_MENUSELECT 0xffff0000 0"}));
    // By the keyboard the flags lack MF_MOUSESELECT.
    key(VK_F10, false, true);
    key(VK_F10, false, false);
    // F10 lit item 1 and Right goes on to item 2; Escape then closes the menu without a command.
    key(VK_RIGHT, false, true);
    key(VK_ESCAPE, false, true);
    pump();
    selects.clear();
    for (const std::string& m : significant()) {
        if (m.rfind("WM_MENUSELECT", 0) == 0) selects.push_back(m);
    }
    EXPECT_EQ(selects, (Messages{"WM_MENUSELECT 0x00800001 menu", "WM_MENUSELECT 0x00800002 menu",
                                 "WM_MENUSELECT 0xffff0000 0"}));
}

TEST_F(WindowTest, KeyboardMenu)
{
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, bool>> keys;  // key, alt held
        const char* command;                          // nullptr: none
    };
    const Case cases[] = {
        {"F10 Enter", {{VK_F10, false}, {VK_RETURN, false}}, "WM_COMMAND 1"},
        {"F10 Right Enter", {{VK_F10, false}, {VK_RIGHT, false}, {VK_RETURN, false}}, "WM_COMMAND 2"},
        // The window menu is the item before the first: Left opens it, Left again goes on to the last.
        {"F10 Left Left", {{VK_F10, false}, {VK_LEFT, false}, {VK_LEFT, false}, {VK_RETURN, false}}, "WM_COMMAND 2"},
        {"Alt Right Right Right Enter",
         {{VK_MENU, true}, {VK_RIGHT, false}, {VK_RIGHT, false}, {VK_RIGHT, false}, {VK_RETURN, false}},
         "WM_COMMAND 1"},
        {"F10 Esc Enter", {{VK_F10, false}, {VK_ESCAPE, false}, {VK_RETURN, false}}, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        open_window_with_menu();
        for (const auto& [vk, alt] : c.keys) {
            key(vk, alt, true);
            key(vk, alt, false);
        }
        pump();
        const Messages seen = significant();
        const auto command = std::find_if(seen.begin(), seen.end(),
                                          [](const std::string& m) { return m.rfind("WM_COMMAND", 0) == 0; });
        if (c.command == nullptr) {
            EXPECT_EQ(command, seen.end()) << c.name;
        } else {
            // Has to be an ASSERT, since the next line dereferences the iterator.
            ASSERT_NE(command, seen.end()) << c.name;
            EXPECT_EQ(*command, c.command) << c.name;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), "WM_EXITMENULOOP"), 1) << c.name;
        }
    }
}

TEST_F(WindowTest, HoveredMenuItemIsHighlighted)
{
    HWND hwnd = open_window_with_menu();
    const win32::Point draw = item_center("Draw function");
    const auto& window = *win32::user::find_window(hwnd);
    const win32::Rect bar = win32::user::menu_bar_rect(window);
    // Takes the colour at the point's column, one row below the top edge of the bar; the point's
    // own row is ignored.
    const auto background_at = [&](win32::Point p) { return window.framebuffer->at(p.x, bar.top + 1); };
    EXPECT_EQ(background_at(draw), 0xC0C0C0u);
    host->push(Event(EventKind::pointer_move, draw));
    // No button is pressed: hovering alone lights the item, and moving into the client area puts
    // it out.
    pump();
    EXPECT_EQ(background_at(draw), 0x000080u);
    EXPECT_EQ(background_at(item_center("Clear screen")), 0xC0C0C0u);
    host->push(Event(EventKind::pointer_move, {60, 90}));
    pump();
    EXPECT_EQ(background_at(draw), 0xC0C0C0u);
}

TEST_F(WindowTest, MenuItemsLieLeftToRightOnTheBar)
{
    HWND hwnd = open_window_with_menu();
    const auto& window = *win32::user::find_window(hwnd);
    const win32::Rect bar = win32::user::menu_bar_rect(window);
    // The bar lies within the frame: 8 in from each side of the 400 wide window, and 19 rows high
    // starting at row 27.
    EXPECT_EQ(bar, (win32::Rect{8, 27, 392, 46}));
    const win32::Rect first = win32::user::menu_item_rect(window, 0);
    const win32::Rect second = win32::user::menu_item_rect(window, 1);
    EXPECT_EQ(first.left, bar.left);
    EXPECT_EQ(second.left, first.right);
    // An item is one row shorter than the bar.
    EXPECT_EQ(first.height(), 18);
    EXPECT_GT(first.width(), 2 * win32::user::kMenuItemPadding);
}

TEST_F(WindowTest, LosingTheFocusGreysTheCaptionAndGainingItLightsIt)
{
    HWND hwnd = open_window_with_menu();
    const win32::user::Window& window = *win32::user::find_window(hwnd);
    const win32::Rect caption = win32::user::caption_rect(window);
    // A lambda, so that each call reads the framebuffer as it is after the latest pump.
    auto caption_at = [&] { return window.framebuffer->at(caption.left + 60, caption.top + 2); };
    EXPECT_EQ(caption_at(), 0x000080u) << "active: navy";
    host->push(Event(EventKind::focus_out));
    pump();
    EXPECT_EQ(significant(), (Messages{"WM_NCACTIVATE", "WM_ACTIVATE", "WM_ACTIVATEAPP", "WM_KILLFOCUS"}));
    EXPECT_EQ(caption_at(), 0x808080u) << "inactive: grey";
    int light_text = 0;
    // Counts light grey pixels in the first 60 columns of the caption, the comparison adding 0 or
    // 1. Only a lower bound is checked, so the exact glyph shapes don't matter.
    for (int x = caption.left; x < caption.left + 60; ++x)
        for (int y = caption.top; y < caption.bottom; ++y) light_text += window.framebuffer->at(x, y) == 0xC0C0C0u;
    EXPECT_GT(light_text, 10) << "the title in light grey";
    host->push(Event(EventKind::focus_in));
    pump();
    // Coming back, WM_ACTIVATEAPP leads, whereas on the way out it followed WM_ACTIVATE.
    EXPECT_EQ(significant(), (Messages{"WM_ACTIVATEAPP", "WM_NCACTIVATE", "WM_ACTIVATE", "WM_SETFOCUS"}));
    EXPECT_EQ(caption_at(), 0x000080u) << "active again";
}

}  // namespace

// The frame as the platform lays it out: a wrapping menu bar, size limits, WM_NCCALCSIZE,
// activation, and message boxes with their icons.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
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

// What the procedure saw of the messages these tests look into.
struct Seen {
    // Copied after the default handling, so they hold the values that the window's procedure
    // finally answered with.
    std::vector<MINMAXINFO> limits;
    std::vector<WPARAM> nccalcsize_flags;
    std::vector<RECT> nccalcsize_client;  // rgrc[0] after the default handling
    std::vector<std::string> names;
};
// A window procedure gets no pointer to the test, so what it sees goes into this global. SetUp and
// open() empty it.
Seen seen;

LRESULT CALLBACK InspectingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Noted before the default handling runs, so messages sent from within that handling come
    // later in the list, in the order they really arrived.
    seen.names.push_back(win32::user::message_name(message));
    const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_GETMINMAXINFO) seen.limits.push_back(*reinterpret_cast<MINMAXINFO*>(lParam));
    if (message == WM_NCCALCSIZE) {
        seen.nccalcsize_flags.push_back(wParam);
        // Only with a true wParam does lParam point to NCCALCSIZE_PARAMS; otherwise it is a plain
        // RECT, and reading it as the larger struct would be wrong.
        if (wParam != FALSE) seen.nccalcsize_client.push_back(reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]);
    }
    return result;
}

// Shared steps for these tests: register a class, make and show a window, then push host events
// and pump. A pushed event takes effect only when pump() runs, so a check placed between the two
// would still see the old state.
class FrameTest : public LayerTest {
protected:
    // A window of `procedure`'s own class, without a menu, shown, everything due handled.
    HWND open_plain(const char* class_name, WNDPROC procedure)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one.
        EXPECT_NE(register_class(class_name, procedure), 0);
        HWND hwnd = create_window(class_name);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        return hwnd;
    }
    // Tests that go through a table call this again for each case, and then register the same
    // class name and open a new window.
    void SetUp() override
    {
        LayerTest::SetUp();
        seen = {};
    }

    // Opens a window with the given outer width and an outer height of 150, so a width of 400
    // leaves a client area of 384 by 96 below a menu bar of one row.
    HWND open(int width, std::vector<const char*> items = {"Draw function", "Clear screen"})
    {
        EXPECT_NE(register_class("Inspector", InspectingProc), 0);
        HWND hwnd = create_window("Inspector", WS_OVERLAPPEDWINDOW, width, 150);
        HMENU menu = CreateMenu();
        SetMenu(hwnd, menu);
        // Command ids count from 1 in the order of the items: "Draw function" is 1 and "Clear
        // screen" is 2.
        UINT_PTR id = 1;
        for (const char* item : items) AppendMenuA(menu, MF_STRING, id++, item);
        // The items were added after the menu was attached, so the bar has to be laid out again.
        DrawMenuBar(hwnd);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        // Forgets the messages of creating and showing the window. What a test then finds in seen
        // was caused by the test itself.
        seen = {};
        return hwnd;
    }
    // For a live window only: find_window gives null once the window is destroyed, and this
    // dereferences its result.
    const win32::user::Window& window(HWND hwnd) { return *win32::user::find_window(hwnd); }

    // The host's report of a new outer size, maximised or not.
    void push_outer_size(int width, int height, bool maximized = false)
    {
        Event event(EventKind::resize);
        // Outer means that the frame and the caption are part of the given size.
        event.size_of = win32::host::SizeOf::outer;
        event.width = width;
        event.height = height;
        event.maximized = maximized;
        host->push(event);
    }

    void push_key(unsigned vk, bool down)
    {
        host->push(win32::host::HeadlessHost::key(down ? EventKind::key_down : EventKind::key_up, vk));
    }
};

TEST_F(FrameTest, ItemsThatDoNotFitStartTheNextRowAndTheClientAreaGivesUpTheirHeight)
{
    struct Case {
        int outer_width;
        int rows;
    };
    // Three items of about 50 to 80 pixels each.
    const std::vector<const char*> items = {"Draw function", "Clear screen", "Another"};
    // At 16 the two 8-pixel borders use up the whole width. The bar is 0 wide, and each of the
    // three items still gets a row.
    for (const Case c : {Case{400, 1}, Case{200, 2}, Case{110, 3}, Case{16, 3}}) {
        SetUp();
        HWND hwnd = open(c.outer_width, items);
        const win32::user::Window& w = window(hwnd);
        const win32::Rect bar = win32::user::menu_bar_rect(w);
        // 18 pixels a row and one line below them: 19, 37 and 55 for one, two and three rows.
        ASSERT_EQ(bar.height(), 18 * c.rows + 1) << c.outer_width;
        EXPECT_EQ(win32::user::client_area(w).top, bar.bottom) << c.outer_width;
        RECT client{};
        GetClientRect(hwnd, &client);
        // Top border, caption, bar and bottom border come off the 150: one row leaves 96 pixels
        // and three rows leave 60.
        EXPECT_EQ(client.bottom, std::max(150 - 8 - 19 - bar.height() - 8, 0)) << c.outer_width;
        // No item has a top of -1, so the first item is treated as the start of a row.
        int last_row_top = -1;
        for (int i = 0; i < 3; ++i) {
            const win32::Rect item = win32::user::menu_item_rect(w, i);
            EXPECT_EQ(item.height(), 18);
            EXPECT_GE(item.top, last_row_top);
            EXPECT_LE(item.bottom, bar.bottom - 1) << "the line below the last row is not an item's";
            // A new row starts at the bar's left edge; an item wider than the bar stands alone there.
            if (item.top != last_row_top) {
                EXPECT_EQ(item.left, bar.left) << c.outer_width << " item " << i;
            } else {
                EXPECT_LE(item.right, bar.right) << c.outer_width << " item " << i;
            }
            last_row_top = item.top;
        }
    }
}

TEST_F(FrameTest, EveryRowTakesClicksHighlightsAndTheKeyboard)
{
    HWND hwnd = open(120);  // one item a row
    const win32::user::Window& w = window(hwnd);
    // The asserted difference in tops makes sure that the second item really is on another row; on
    // a single row the rest of the test would prove nothing about wrapping.
    const win32::Rect second = win32::user::menu_item_visible_rect(w, 1);
    ASSERT_GT(second.top, win32::user::menu_item_visible_rect(w, 0).top);
    const win32::Point middle{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    EXPECT_EQ(win32::user::hit_test(w, middle), HTMENU);
    // The pointer moves there before the press, so that the highlight from hovering can be checked
    // by itself.
    host->push(Event(EventKind::pointer_move, middle));
    pump();
    // One pixel in from the item's corner lies on its background, clear of the text.
    EXPECT_EQ(w.framebuffer->at(second.left + 1, second.top + 1), 0x000080u) << "the hovered item on row 2";
    host->push(Event(EventKind::button_down, middle));
    host->push(Event(EventKind::button_up, middle));
    pump();
    ASSERT_NE(std::find(seen.names.begin(), seen.names.end(), "WM_COMMAND"), seen.names.end());
    // Drops the messages of the click before the keyboard part begins.
    seen = {};
    // F10 enters the menu at item 0 and Right goes on to item 1, which here is the item one row
    // down.
    for (unsigned vk : {VK_F10, VK_RIGHT}) {
        push_key(vk, true);
        push_key(vk, false);
    }
    pump();
    EXPECT_EQ(w.hot_item, 1);
    EXPECT_EQ(w.framebuffer->at(second.left + 1, second.top + 1), 0x000080u);
}

TEST_F(FrameTest, SizeLimitsCarryTheDocumentedDefaults)
{
    EXPECT_NE(register_class("Inspector", InspectingProc), 0);
    create_window("Inspector");
    ASSERT_FALSE(seen.limits.empty());
    // The first query, sent while the window is being created, before any size was asked for by
    // the host.
    const MINMAXINFO& info = seen.limits.front();
    // The headless screen is 1024 x 768; the sizing frame is 8 pixels.
    EXPECT_EQ(info.ptMaxSize.x, 1024 + 16);
    EXPECT_EQ(info.ptMaxSize.y, 768 + 16);
    EXPECT_EQ(info.ptMaxPosition.x, -8);
    EXPECT_EQ(info.ptMaxPosition.y, -8);
    EXPECT_EQ(info.ptMinTrackSize.x, 112);
    EXPECT_EQ(info.ptMinTrackSize.y, 27);
    EXPECT_EQ(info.ptMaxTrackSize.x, 1024 + 16);
    EXPECT_EQ(info.ptMaxTrackSize.y, 768 + 16);
}

TEST_F(FrameTest, UserSizesStayInsideTheTrackingLimitsAndScriptedOnesDoNot)
{
    struct Case {
        win32::host::SizeOf size_of;
        int width, height;
        int outer_width, outer_height;
    };
    // Sizes from the user are first turned into outer sizes and then limited. Below the caption, 0
    // x 0 becomes 16 x 35: the width is raised to 112, while 35 is already above the smallest
    // height of 27. The client size at the end skips the limits and comes to 16 x 72.
    const Case cases[] = {
        {win32::host::SizeOf::outer, 10, 10, 112, 27},
        {win32::host::SizeOf::outer, 5000, 5000, 1040, 784},
        {win32::host::SizeOf::below_caption, 0, 0, 112, 35},  // the caption and frame add 35
        {win32::host::SizeOf::outer, 300, 200, 300, 200},
        // Programmatic: down to nothing; a 0-wide bar puts each item on a row of its own.
        {win32::host::SizeOf::client, 0, 0, 16, 8 + 19 + 2 * 18 + 1 + 8},
    };
    for (const Case& c : cases) {
        SetUp();
        HWND hwnd = open(400);
        Event resize(EventKind::resize);
        resize.size_of = c.size_of;
        resize.width = c.width;
        resize.height = c.height;
        host->push(resize);
        pump();
        EXPECT_EQ(window(hwnd).rect.width(), c.outer_width) << c.width << "x" << c.height;
        EXPECT_EQ(window(hwnd).rect.height(), c.outer_height) << c.width << "x" << c.height;
        // Only sizes that come from the user have to ask the window for its limits, so the message
        // is not required for the scripted one.
        if (c.size_of != win32::host::SizeOf::client) {
            EXPECT_NE(std::find(seen.names.begin(), seen.names.end(), "WM_GETMINMAXINFO"), seen.names.end());
        }
    }
}

TEST_F(FrameTest, SizeChangesSendNcCalcSizeWithItsParametersAndTheClientComesBack)
{
    HWND hwnd = open(400);
    // size_of keeps its default here, and the checks below show that 200 x 70 is then the size of
    // the client area, with frame and menu bar added around it.
    Event resize(EventKind::resize);
    resize.width = 200;
    resize.height = 70;
    host->push(resize);
    pump();
    ASSERT_FALSE(seen.nccalcsize_flags.empty());
    EXPECT_EQ(seen.nccalcsize_flags.back(), static_cast<WPARAM>(TRUE));
    ASSERT_FALSE(seen.nccalcsize_client.empty());
    // The last answer is the one that holds, since the window may be asked more than once on the
    // way to its final size.
    const RECT client = seen.nccalcsize_client.back();
    const win32::Rect expected = win32::user::client_area(window(hwnd));
    // Both rectangles count from the same origin because the window lies at the screen's corner,
    // so they can be compared without conversion.
    EXPECT_EQ(client.left, expected.left);
    EXPECT_EQ(client.top, expected.top);
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 70);
}

TEST_F(FrameTest, TheFrameAsksTheHostToMoveSizeAndMaximise)
{
    using win32::host::FrameRequest;
    struct Case {
        win32::Point press;
        win32::Point release;
        std::vector<FrameRequest> requests;
    };
    // All points are for a window of 400 by 150. A press on a border asks for sizing even when the
    // pointer does not move afterwards, while the caption waits for a drag, and the boxes wait for
    // a release that is still on them.
    const Case cases[] = {
        {{150, 15}, {150, 15}, {}},                               // a caption click moves nothing
        {{150, 15}, {160, 20}, {FrameRequest::move}},             // a caption drag does
        {{399, 149}, {399, 149}, {FrameRequest::resize_bottom_right}},
        {{2, 80}, {2, 80}, {FrameRequest::resize_left}},
        {{200, 2}, {200, 2}, {FrameRequest::resize_top}},
        {{364, 17}, {364, 17}, {FrameRequest::maximize}},         // the maximise box
        {{346, 17}, {346, 17}, {FrameRequest::minimize}},         // the minimise box
        {{364, 17}, {150, 60}, {}},                               // pressed, then left: no click
    };
    for (const Case& c : cases) {
        SetUp();
        open(400);
        // The pointer is brought to the spot before the press, as a real one would be.
        host->push(Event(EventKind::pointer_move, c.press));
        host->push(Event(EventKind::button_down, c.press));
        host->push(Event(EventKind::pointer_move, c.release));
        host->push(Event(EventKind::button_up, c.release));
        pump();
        // The whole list is compared, so a request too many fails as well as a missing one.
        EXPECT_EQ(host->frame_requests(), c.requests) << c.press.x << "," << c.press.y;
    }
}

TEST_F(FrameTest, TranslateMessageAnswersNonzeroForEveryKeyMessage)
{
    for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
        // The message names no window and no key: the answer depends on the kind of message and
        // not on whether a character comes of it.
        MSG msg{};
        msg.message = message;
        EXPECT_NE(TranslateMessage(&msg), FALSE) << message;
    }
    MSG other{};
    other.message = WM_PAINT;
    EXPECT_EQ(TranslateMessage(&other), FALSE);
}

TEST_F(FrameTest, LosingActivationEndsTheMenuLoopWithoutACommand)
{
    HWND hwnd = open(400);
    push_key(VK_F10, true);
    push_key(VK_F10, false);
    pump();
    // The loop must really be running with an item highlighted, or its end could not be observed.
    ASSERT_EQ(window(hwnd).hot_item, 0);
    host->push(Event(EventKind::focus_out));
    pump();
    EXPECT_EQ(window(hwnd).menu_mode, win32::user::MenuMode::none);
    EXPECT_EQ(window(hwnd).hot_item, -1) << "the highlight goes";
    // Searches the list anew at each call, so it also finds messages that came after the lambda
    // was made.
    const auto at = [&](const char* name) { return std::find(seen.names.begin(), seen.names.end(), name); };
    EXPECT_NE(at("WM_CANCELMODE"), seen.names.end());
    EXPECT_NE(at("WM_KILLFOCUS"), seen.names.end());
    // The menu loop has to be over before the window hears that it lost the focus. A missing
    // WM_EXITMENULOOP fails here too, as its position would then be the end of the list.
    EXPECT_LT(at("WM_EXITMENULOOP"), at("WM_KILLFOCUS"));
    host->push(Event(EventKind::focus_in));
    push_key(VK_RETURN, true);
    push_key(VK_RETURN, false);
    pump();
    EXPECT_NE(at("WM_SETFOCUS"), seen.names.end());
    // seen was last emptied in open(), so this covers the loss of activation as well as the Enter
    // after it.
    EXPECT_EQ(at("WM_COMMAND"), seen.names.end()) << "Enter after coming back runs nothing";
}

TEST_F(FrameTest, DestroyedFromOutsideTheWindowGetsItsDestroyMessages)
{
    HWND hwnd = open(400);
    host->push(Event(EventKind::destroyed));
    pump();
    // From here on the handle is dead, and window(hwnd) must not be used with it.
    EXPECT_EQ(win32::user::find_window(hwnd), nullptr);
    const auto destroy = std::find(seen.names.begin(), seen.names.end(), "WM_DESTROY");
    ASSERT_NE(destroy, seen.names.end());
    // The two come directly one after the other, with nothing sent in between.
    EXPECT_EQ(*(destroy + 1), "WM_NCDESTROY");
}

// Message boxes: the icon at the top left, the text beside it, OK centred below.
TEST_F(FrameTest, MessageBoxesDrawTheIconTheirStyleAsksFor)
{
    struct Case {
        UINT style;
        win32::gdi::Pixel ink;  // a colour only that icon has
    };
    // The row without an icon only measures a plain box; its ink is counted but not checked.
    const Case cases[] = {{MB_ICONERROR, 0xFF0000}, {0x30 /* MB_ICONWARNING */, 0xFFFF00},
                          {0x40 /* MB_ICONINFORMATION */, 0x0000FF}, {0x20 /* MB_ICONQUESTION */, 0x0000FF},
                          {MB_OK, 0}};
    int plain_width = 0;
    for (const Case& c : cases) {
        SetUp();
        // No event is pushed to answer the box: the call returns by itself under the headless
        // host, which keeps the picture of the box for the checks.
        MessageBoxA(nullptr, "One line", "Caption", c.style);
        const auto& picture = host->last_message_box();
        ASSERT_NE(picture, nullptr);
        // Counts over the left third of the box only, where the icon stands, so colour elsewhere,
        // such as in the caption, can count only as far as it reaches into that part.
        int ink = 0;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width / 3; ++x) ink += picture->at(x, y) == c.ink;
        if (c.style == MB_OK) {
            plain_width = picture->width;
        } else {
            EXPECT_GT(ink, 20) << "style " << c.style << ": its icon at the left";
        }
    }
    SetUp();
    MessageBoxA(nullptr, "One line", "Caption", MB_ICONERROR);
    // Equal is allowed, as the two boxes need not differ in width when the text is this short.
    EXPECT_GE(host->last_message_box()->width, plain_width) << "the icon takes room beside the text";
}

TEST_F(FrameTest, StopIconIsARedDiscWithAWhiteCrossAndADarkOutline)
{
    MessageBoxA(nullptr, "Text", "Error", MB_ICONERROR | MB_OK);
    const auto& fb = *host->last_message_box();
    // The box's frame is 3 pixels, its caption 19, its margin 12: the icon starts at (15, 34).
    const int left = 15;
    const int top = 34;
    EXPECT_EQ(fb.at(left + 16, top + 16), 0xFFFFFFu) << "the middle of the cross";
    EXPECT_EQ(fb.at(left + 16, top + 4), 0xFF0000u) << "red above the cross";
    EXPECT_EQ(fb.at(left + 16, top + 1), 0x800000u) << "the outline at the top";
    // Columns 10 and 21 mirror each other about the icon's middle (15.5), so the two points lie on
    // the two different strokes of the cross.
    EXPECT_EQ(fb.at(left + 10, top + 10), 0xFFFFFFu) << "one arm of the cross";
    EXPECT_EQ(fb.at(left + 21, top + 10), 0xFFFFFFu) << "the other arm";
    EXPECT_EQ(fb.at(left, top), 0xC0C0C0u) << "the corner stays face grey";
}

TEST_F(FrameTest, MessageBoxTextBreaksOnceAtEachCrLfCrOrLf)
{
    // Starts the layer afresh for each text and gives back the height of its box; caption and
    // style stay the same, so only the number of lines can change the result.
    auto height_of = [&](const char* text) {
        SetUp();
        MessageBoxA(nullptr, text, "Caption", MB_OK);
        return host->last_message_box()->height;
    };
    const int two_lines = height_of("one\rtwo");
    EXPECT_GT(two_lines, height_of("one"));
    EXPECT_EQ(height_of("one\ntwo"), two_lines);
    EXPECT_EQ(height_of("one\r\ntwo"), two_lines) << "CRLF is one break";
    // Unlike CR then LF, this pair makes an empty line between the two words, three lines in all.
    EXPECT_GT(height_of("one\n\rtwo"), two_lines) << "LF then CR are two";
}

TEST_F(FrameTest, AHugeMessageBoxTextMakesABoxAScreenCanShow)
{
    // One line far too wide, then far too many lines: the CR and the first LF make one break and
    // the other 19999 LFs one each, 20000 in all. Both the width and the height have to be held
    // back.
    const std::string text(100000, 'W');
    MessageBoxA(nullptr, (text + "\r" + std::string(20000, '\n')).c_str(), "Caption", MB_OK);
    EXPECT_LE(host->last_message_box()->width, 4096);
    EXPECT_LE(host->last_message_box()->height, 4096);
}

TEST_F(FrameTest, AMaximisedWindowSaysSoInWmSizeAndIsZoomed)
{
    HWND hwnd = open(400);
    // Each report is pumped at once, so that IsZoomed is asked about this state and not a later
    // one.
    auto resize = [&](int width, int height, bool maximized) {
        push_outer_size(width, height, maximized);
        pump();
    };
    // 1040 x 784 is the outer size of a window maximised on the 1024 x 768 screen, with its frame
    // over the edges.
    resize(1040, 784, true);
    EXPECT_NE(IsZoomed(hwnd), FALSE);
    resize(400, 150, false);
    EXPECT_EQ(IsZoomed(hwnd), FALSE);
    // No window is not a maximised window; the call has to cope with null.
    EXPECT_EQ(IsZoomed(nullptr), FALSE);
}

// The kind WM_SIZE carried each time, as the procedure saw it.
std::vector<WPARAM> size_kinds;
LRESULT CALLBACK SizeKindProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE) size_kinds.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(FrameTest, WmSizeIsMaximisedWhileMaximisedAndRestoredAfter)
{
    open_plain("SizeKind", SizeKindProc);
    // SetUp does not empty this list, so it may hold entries from opening the window or from an
    // earlier test.
    size_kinds.clear();
    for (const bool maximized : {true, false}) {
        push_outer_size(maximized ? 1040 : 400, maximized ? 784 : 150, maximized);
        pump();
    }
    EXPECT_EQ(size_kinds, (std::vector<WPARAM>{2 /* SIZE_MAXIMIZED */, 0 /* SIZE_RESTORED */}));
}

// A window manager that resizes before or after it writes the state (icewm, xfwm4): the size
// and the state come as two reports, and WM_SIZE says the state each time, also when only the
// state changed.
TEST_F(FrameTest, AStateChangeAtTheSameSizeSendsWmSizeWithTheNewKind)
{
    HWND hwnd = open_plain("SizeKind", SizeKindProc);
    size_kinds.clear();
    // Sizes here leave out the borders and the caption, which add 16 and 35: 1024 x 749 is 1040 x
    // 784 outside, and 384 x 115 is 400 x 150.
    const auto report = [&](int width, int height, bool maximized) {
        Event event(EventKind::resize);
        event.size_of = win32::host::SizeOf::below_caption;
        event.width = width;
        event.height = height;
        event.maximized = maximized;
        host->push(event);
        pump();
    };
    report(1024, 749, false);  // the maximised size, before the state
    report(1024, 749, true);   // then the state
    report(384, 115, true);    // restored: the size first
    report(384, 115, false);   // then the state
    // One WM_SIZE for each report. The second and the fourth change nothing but the state, and the
    // third still says maximised because the state has not been taken back yet.
    EXPECT_EQ(size_kinds, (std::vector<WPARAM>{0, 2, 2, 0}));
    EXPECT_EQ(IsZoomed(hwnd), FALSE);
}

TEST_F(FrameTest, AKeyboardMoveAsksTheHostAtOnceAndArmsNothingForThePointer)
{
    // Makes the host one whose desktop can move windows by the keyboard. Without this call the
    // layer runs a loop of its own, as the next test shows.
    desktop_moves_by_keyboard();
    HWND hwnd = open(400);
    // The low four bits of the command are 0, which marks a move started from the keyboard and not
    // from a press on the caption.
    win32::post_to_top_window(WM_SYSCOMMAND, 0xF010 /* SC_MOVE, by the keyboard */, 0);
    pump();
    EXPECT_EQ(host->frame_requests(), (std::vector<win32::host::FrameRequest>{win32::host::FrameRequest::move_by_keyboard}));
    // A move left pending would turn the pointer's next motion into a drag that nobody began.
    EXPECT_FALSE(window(hwnd).move_pending);
    host->push(Event(EventKind::pointer_move, {200, 80}));
    host->push(Event(EventKind::pointer_move, {260, 120}));
    pump();
    EXPECT_EQ(host->frame_requests().size(), 1u) << "the pointer's motion starts no second move";
}

// Where the desktop has no keyboard move or size (Wayland), the window menu's Size is the
// layer's loop: the arrows size the window by 8 pixels, Enter keeps it, Esc gives the size back,
// a click ends it, and none of its keys reaches the window.
TEST_F(FrameTest, WithoutTheDesktopsKeyboardSizeTheArrowsSizeTheWindowAndEscTakesItBack)
{
    // Pumps after each key, so every press is finished before the next one is pushed.
    const auto tap = [&](unsigned vk) {
        host->push(win32::host::HeadlessHost::key(EventKind::key_down, vk));
        host->push(win32::host::HeadlessHost::key(EventKind::key_up, vk));
        pump();
    };
    const auto outer = [&](HWND hwnd) { return std::pair<int, int>{window(hwnd).rect.width(), window(hwnd).rect.height()}; };
    // Presses: the release of the key that ends the loop is the window's, as on the platform.
    const auto keys_seen = [] {
        // WM_CHAR is counted too, so a letter that slipped past the loop as a character would also
        // be noticed.
        return std::count_if(seen.names.begin(), seen.names.end(), [](const std::string& n) { return n == "WM_KEYDOWN" || n == "WM_CHAR"; });
    };
    struct Case {
        const char* what;
        unsigned ender;  // 0: a click
        bool kept;
    };
    for (const Case& c : {Case{"Enter keeps it", VK_RETURN, true}, Case{"Esc gives it back", VK_ESCAPE, false}, Case{"a click keeps it", 0, true}}) {
        SetUp();
        HWND hwnd = open(400);
        const auto before = outer(hwnd);
        win32::post_to_top_window(WM_SYSCOMMAND, 0xF000 /* SC_SIZE, by the keyboard */, 0);
        pump();
        // Proves that this is the layer's loop, since a request would mean that the desktop had
        // been given the job.
        EXPECT_TRUE(host->frame_requests().empty()) << c.what << ": nothing asked of the desktop";
        // Emptied once the loop is running, so the counts below belong to the keys and the click
        // that follow.
        seen = {};
        tap(VK_RIGHT);
        tap(VK_RIGHT);
        tap(VK_DOWN);
        // The loop has no use for a letter, and still has to keep it from the window.
        tap('A');
        // Two presses of Right add 2 * 8 to the width and one press of Down adds 8 to the height:
        // 400 x 150 becomes 416 x 158. The letter changes nothing.
        EXPECT_EQ(outer(hwnd), std::make_pair(before.first + 16, before.second + 8)) << c.what;
        // The window is resized at once with each arrow and not just when the loop ends, hence one
        // WM_SIZE for each of the three presses.
        EXPECT_EQ(std::count(seen.names.begin(), seen.names.end(), "WM_SIZE"), 3) << c.what;
        if (c.ender != 0) {
            tap(c.ender);
        } else {
            // A point inside the client area, where the press would normally reach the window as
            // WM_LBUTTONDOWN.
            host->push(Event(EventKind::button_down, {100, 80}));
            host->push(Event(EventKind::button_up, {100, 80}));
            pump();
        }
        // Esc has to undo all three steps together and not just the last one.
        EXPECT_EQ(outer(hwnd), c.kept ? std::make_pair(before.first + 16, before.second + 8) : before) << c.what;
        EXPECT_EQ(std::count(seen.names.begin(), seen.names.end(), "WM_EXITSIZEMOVE"), 1) << c.what;
        EXPECT_EQ(keys_seen(), 0) << c.what << ": the loop's keys are its own";
        EXPECT_EQ(std::count(seen.names.begin(), seen.names.end(), "WM_LBUTTONDOWN"), 0) << c.what << ": the click ended it only";
        // After it, keys are the window's again.
        tap(VK_RIGHT);
        EXPECT_EQ(keys_seen(), 1) << c.what;
        EXPECT_EQ(outer(hwnd), c.kept ? std::make_pair(before.first + 16, before.second + 8) : before) << c.what;
    }
    // Move: the loop runs the same, and the window stays where the desktop put it.
    SetUp();
    HWND hwnd = open(400);
    // A copy of the whole rectangle, taken before the loop, so position and size are both compared
    // afterwards.
    const win32::Rect at = window(hwnd).rect;
    win32::post_to_top_window(WM_SYSCOMMAND, 0xF010 /* SC_MOVE */, 0);
    pump();
    seen = {};
    tap(VK_LEFT);
    tap(VK_ESCAPE);
    EXPECT_EQ(window(hwnd).rect, at);
    EXPECT_EQ(keys_seen(), 0);
    EXPECT_EQ(std::count(seen.names.begin(), seen.names.end(), "WM_EXITSIZEMOVE"), 1);
}

// WM_SYSCOMMAND's lParam, as the procedure saw it.
std::vector<LPARAM> syscommand_points;
LRESULT CALLBACK SysCommandProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The system may use the low four bits of wParam for itself, so they are masked off before
    // comparing: 0xF063, for instance, still counts as 0xF060.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == 0xF060 /* SC_CLOSE */) syscommand_points.push_back(lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(FrameTest, TheCloseBoxSaysWhereThePointerWasAndAltF4ThatItIsAnAccelerator)
{
    // This list is shared and SetUp leaves it alone, so the test empties it before each half.
    syscommand_points.clear();
    ASSERT_NE(register_class("SysCommand", SysCommandProc), 0);
    HWND hwnd = create_window("SysCommand");
    ShowWindow(hwnd, SW_SHOWNORMAL);
    pump();
    // There is a result to dereference only while a window with a close box is on the screen, so
    // this comes after showing and pumping.
    const win32::Point box = *win32::close_box_center();
    host->push(Event(EventKind::pointer_move, box));
    host->push(Event(EventKind::button_down, box));
    host->push(Event(EventKind::button_up, box));
    pump();
    ASSERT_EQ(syscommand_points.size(), 1u);
    // The window lies at the screen's (0, 0): screen and window coordinates agree.
    EXPECT_EQ(LOWORD(syscommand_points[0]), box.x);
    EXPECT_EQ(HIWORD(syscommand_points[0]), box.y);
    // Alt+F4, a system accelerator: -1 in the high word.
    SetUp();
    syscommand_points.clear();
    ASSERT_NE(register_class("SysCommand", SysCommandProc), 0);
    ShowWindow(create_window("SysCommand"), SW_SHOWNORMAL);
    pump();
    // Alt goes down first and up last, so that F4 is pressed and released while Alt is held.
    for (const auto& [vk, down] : {std::pair{VK_MENU, true}, {VK_F4, true}, {VK_F4, false}, {VK_MENU, false}}) {
        host->push(win32::host::HeadlessHost::key(down ? EventKind::key_down : EventKind::key_up, vk, true));
    }
    pump();
    // The releases must add nothing: the press of F4 alone makes the command.
    ASSERT_EQ(syscommand_points.size(), 1u);
    // lParam is -1 here, and its high word is then 0xFFFF, which no real row of the screen gives.
    EXPECT_EQ(HIWORD(syscommand_points[0]), 0xFFFF);
}

TEST_F(FrameTest, BordersAndCornersShowTheirSizingArrowsAndTheRestTheArrow)
{
    using win32::host::PointerShape;
    struct Case {
        win32::Point at;
        PointerShape shape;
    };
    // Points for a window of 400 by 150 with an 8-pixel frame: the corners take both directions,
    // (150, 15) is in the caption, (200, 80) in the client area, and (30, 36) in the menu bar,
    // which begins at 8 + 19 = 27.
    const Case cases[] = {
        {{2, 80}, PointerShape::size_we},     {{397, 80}, PointerShape::size_we},  {{200, 2}, PointerShape::size_ns},
        {{200, 147}, PointerShape::size_ns},  {{2, 2}, PointerShape::size_nwse},   {{398, 148}, PointerShape::size_nwse},
        {{398, 2}, PointerShape::size_nesw},  {{2, 148}, PointerShape::size_nesw}, {{150, 15}, PointerShape::arrow},
        {{200, 80}, PointerShape::arrow},     {{30, 36}, PointerShape::arrow},
    };
    open(400);
    for (const Case& c : cases) {
        host->push(Event(EventKind::pointer_move, c.at));
        // Pumped for each point, because the host remembers just the latest shape.
        pump();
        EXPECT_EQ(host->cursor(), c.shape) << c.at.x << "," << c.at.y;
    }
    // Maximised, the borders size nothing and show the arrow.
    push_outer_size(1040, 784, true);
    // The same point as in the first row of the table, where it showed the sideways arrow.
    host->push(Event(EventKind::pointer_move, {2, 80}));
    pump();
    EXPECT_EQ(host->cursor(), PointerShape::arrow);
}

TEST_F(FrameTest, MinimisedTheWindowIsIconicAndReportsAnEmptySizeAndShownAgainItsOwn)
{
    HWND hwnd = open_plain("SizeKind", SizeKindProc);
    size_kinds.clear();
    // This event carries no size. The state alone must lead to WM_SIZE.
    host->push(Event(EventKind::minimized));
    pump();
    EXPECT_NE(IsIconic(hwnd), FALSE);
    EXPECT_EQ(size_kinds, (std::vector<WPARAM>{1 /* SIZE_MINIMIZED */}));
    host->push(Event(EventKind::restored));
    pump();
    EXPECT_EQ(IsIconic(hwnd), FALSE);
    // The list goes on from the first half, so exactly one more WM_SIZE may have come.
    EXPECT_EQ(size_kinds, (std::vector<WPARAM>{1, 0 /* SIZE_RESTORED */}));
    EXPECT_EQ(IsIconic(nullptr), FALSE);
}

// A procedure that takes 5 more pixels off each side of the client rectangle the frame gives.
LRESULT CALLBACK InsettingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The frame's rectangle comes from the default handling and has to be there first; an inset
    // made before the call would be lost or would start from the wrong rectangle.
    const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCCALCSIZE) {
        // In both forms the rectangle to change is the first thing lParam leads to: rgrc[0] when
        // wParam is true, the RECT itself when it is false.
        RECT& r = wParam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam);
        r = {r.left + 5, r.top + 5, r.right - 5, r.bottom - 5};
    }
    return result;
}

TEST_F(FrameTest, TheClientRectangleIsTheOneTheProcedureAnsweredWmNcCalcSizeWith)
{
    ASSERT_NE(register_class("Insetting", InsettingProc), 0);
    HWND hwnd = create_window("Insetting");
    ShowWindow(hwnd, SW_SHOWNORMAL);
    pump();
    const win32::user::Window& w = window(hwnd);
    // What the frame alone would give, without the procedure's say. client_area gives the
    // rectangle after the procedure's answer.
    const win32::Rect layout = win32::user::default_client_area(w);
    const win32::Rect client = win32::user::client_area(w);
    EXPECT_EQ(client, (win32::Rect{layout.left + 5, layout.top + 5, layout.right - 5, layout.bottom - 5}));
    RECT rect{};
    GetClientRect(hwnd, &rect);
    // GetClientRect counts from the client's own corner, so right is the width: 5 pixels less on
    // the left and 5 on the right make 10.
    EXPECT_EQ(rect.right, layout.width() - 10);
    EXPECT_EQ(rect.bottom, layout.height() - 10);
    // A size change asks again, and the answer keeps holding.
    push_outer_size(500, 300);
    pump();
    GetClientRect(hwnd, &rect);
    // The layout is asked for again, because the copy above still has the old size.
    EXPECT_EQ(rect.right, win32::user::default_client_area(w).width() - 10);
    // Two pixels in from the frame lies within the 5-pixel strip. The old layout will do here,
    // since a new size moves neither the left nor the top edge.
    EXPECT_NE(win32::user::hit_test(w, {layout.left + 2, layout.top + 20}), HTCLIENT) << "the strip given up is not client";
}

}  // namespace

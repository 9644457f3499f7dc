// The window menu and popup menus: how they open, what they grey, how the mouse and the keys
// work them, and the messages they send.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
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

struct Message {
    std::string name;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure is a plain function with no access to the fixture. SetUp and
// open() empty it, and some tests do so again between two calls.
std::vector<Message> messages;
LRESULT menu_char_answer = 0;  // what the window answers WM_MENUCHAR with

// Records each message before passing it on, so whatever DefWindowProcA sends to the window in
// turn stands after the message that caused it. WM_MENUCHAR never reaches the default handling.
LRESULT CALLBACK KeepingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    messages.push_back({win32::user::message_name(message), wParam, lParam});
    if (message == WM_MENUCHAR) return menu_char_answer;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Zero-based positions in the window menu. The separator takes a position of its own, which is why
// Close is 6 and not 5.
constexpr int kRestore = 0, kMove = 1, kSize = 2, kMinimize = 3, kMaximize = 4, kSeparator = 5, kClose = 6;

class PopupMenuTest : public LayerTest {
protected:
    // Tests that loop over cases call this again before each case, so the globals have to be reset
    // here and not just where they are defined.
    void SetUp() override
    {
        LayerTest::SetUp();
        messages.clear();
        menu_char_answer = 0;
    }

    // Returns a shown window of class "Keeper" with a one-item menu bar. The messages of creating
    // and showing it are handled and thrown away, so a test sees just what its own input brings.
    HWND open()
    {
        EXPECT_NE(register_class("Keeper", KeepingProc), 0);
        HWND hwnd = create_window("Keeper");
        HMENU menu = CreateMenu();
        SetMenu(hwnd, menu);
        AppendMenuA(menu, MF_STRING, 1, "Draw function");
        ShowWindow(hwnd, SW_SHOWNORMAL);
        pump();
        messages.clear();
        return hwnd;
    }

    // Only queues the event. Nothing reacts until pump() or a running menu loop takes it from the
    // host.
    void push_key(unsigned vk, bool down, bool alt = false)
    {
        host->push(win32::host::HeadlessHost::key(down ? EventKind::key_down : EventKind::key_up, vk, alt));
    }
    void push_keys(std::initializer_list<unsigned> keys)
    {
        for (unsigned vk : keys) {
            push_key(vk, true);
            push_key(vk, false);
        }
    }
    // The alt flag is set on all four events, the release of Alt included. Space goes down while
    // Alt is held, which is what makes the pair a system key.
    void alt_space()
    {
        push_key(VK_MENU, true, true);
        push_key(VK_SPACE, true, true);
        push_key(VK_SPACE, false, true);
        push_key(VK_MENU, false, true);
    }
    // The pointer is moved first, so that the press comes where the pointer already is. The button
    // must be named here, whereas click() leaves the event's default button.
    void right_click(win32::Point at)
    {
        host->push(Event(EventKind::pointer_move, at));
        for (const EventKind kind : {EventKind::button_down, EventKind::button_up}) {
            Event event(kind, at);
            event.button = win32::host::Button::right;
            host->push(event);
        }
    }
    void click(win32::Point at)
    {
        for (const EventKind kind : {EventKind::pointer_move, EventKind::button_down, EventKind::button_up}) {
            host->push(Event(kind, at));
        }
    }
    // The middle of the open popup's item, in the window's framebuffer coordinates.
    static win32::Point item_center(int index)
    {
        // The popup's rectangle is in the window's coordinates and the item's is relative to the
        // popup, so the two are added: a popup at left 50 with an item from 0 to 100 gives x = 50
        // + 50 = 100. A popup must be open, since its pointer is followed unchecked.
        const win32::Rect popup = win32::user::open_popup()->rect;
        const win32::Rect item = win32::user::popup_item_rect(index);
        return {popup.left + (item.left + item.right) / 2, popup.top + (item.top + item.bottom) / 2};
    }
    // Runs `while_open` once the popup is up, then what it pushed; the test goes on after the
    // menu loop ended and the messages it left were handled.
    void while_open(std::function<void()> step)
    {
        // The step is copied into the host's queue and runs later, inside pump() or
        // TrackPopupMenu. Locals it captures by reference must therefore live until that call
        // returns. If no popup is open, the assertion leaves this lambda and the step is skipped.
        host->add_step([step](win32::host::HeadlessHost&) {
            ASSERT_NE(win32::user::open_popup(), nullptr) << "the popup is open";
            step();
        });
    }
    // Includes the SC_KEYMENU that Alt+Space itself produces, so tests that open the menu by
    // keyboard expect it at the front of the list.
    std::vector<WPARAM> syscommands() const
    {
        std::vector<WPARAM> commands;
        for (const Message& m : messages) {
            if (m.name == "WM_SYSCOMMAND") commands.push_back(m.wParam);
        }
        return commands;
    }
    // Leaves out three messages that follow the pointer about, so the expected lists need not
    // depend on how often it moved.
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const Message& m : messages) {
            if (m.name != "WM_NCHITTEST" && m.name != "WM_SETCURSOR" && m.name != "WM_NCMOUSEMOVE") list.push_back(m.name);
        }
        return list;
    }
};

TEST_F(PopupMenuTest, AltSpaceOpensTheWindowMenuBelowTheCaptionAndItsMessagesComeInOrder)
{
    desktop_moves_by_keyboard();
    HWND hwnd = open();
    const win32::user::Window& w = *win32::user::find_window(hwnd);
    win32::Rect rect;
    // Neither -1 (nothing highlighted) nor an item's position, so the check below fails if the
    // step never ran.
    int hot = -2;
    while_open([&] {
        rect = win32::user::open_popup()->rect;
        hot = win32::user::open_popup()->hot;
        push_keys({VK_DOWN, VK_RETURN});  // Restore is greyed; Down goes to Move
    });
    alt_space();
    pump();
    const win32::Rect caption = win32::user::caption_rect(w);
    EXPECT_EQ(rect.left, caption.left);
    EXPECT_EQ(rect.top, caption.bottom) << "where the menu bar starts";
    EXPECT_EQ(hot, kRestore) << "opened by the keyboard, the first item is highlighted";
    EXPECT_EQ(win32::user::open_popup(), nullptr);
    // The three WM_MENUSELECTs are the first highlight on Restore, the move to Move, and the one
    // that reports the menu closed. The second WM_SYSCOMMAND comes after WM_EXITMENULOOP: the
    // chosen command is carried out once the loop is over.
    const std::vector<std::string> expected = {
        "WM_SYSKEYDOWN", "WM_SYSKEYDOWN", "WM_SYSCHAR", "WM_SYSCOMMAND", "WM_ENTERMENULOOP", "WM_INITMENU",
        "WM_INITMENUPOPUP", "WM_MENUSELECT", "WM_MENUSELECT", "WM_MENUSELECT", "WM_UNINITMENUPOPUP", "WM_EXITMENULOOP",
        // The keyboard move asked of the desktop, over at the window's next input: Enter's
        // release, after the loop that its press ended.
        "WM_SYSCOMMAND", "WM_ENTERSIZEMOVE", "WM_EXITSIZEMOVE", "WM_KEYUP"};
    EXPECT_EQ(names(), expected);
    // Finds the nth message of that name, counting from 0; nth goes down only on a matching name,
    // because && stops before it otherwise. A missing message gives an empty one with both
    // parameters 0, so it is the comparison of names above that reports it missing.
    const auto at = [&](const char* name, int nth) {
        for (const Message& m : messages) {
            if (m.name == name && nth-- == 0) return m;
        }
        return Message{};
    };
    EXPECT_EQ(at("WM_SYSCHAR", 0).wParam, static_cast<WPARAM>(' ')) << "Alt+Space's character";
    EXPECT_EQ(at("WM_SYSCOMMAND", 0).wParam, SC_KEYMENU);
    EXPECT_EQ(at("WM_SYSCOMMAND", 0).lParam, ' ');
    EXPECT_EQ(at("WM_ENTERMENULOOP", 0).wParam, static_cast<WPARAM>(FALSE)) << "not a shortcut menu's loop";
    EXPECT_EQ(at("WM_EXITMENULOOP", 0).wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(HIWORD(at("WM_INITMENUPOPUP", 0).lParam), 1u) << "the window menu";
    // Restore highlighted (greyed, of the window menu), then Move, then the closing form.
    EXPECT_EQ(at("WM_MENUSELECT", 0).wParam, make_wparam(SC_RESTORE, MF_HILITE | MF_GRAYED | MF_SYSMENU));
    EXPECT_EQ(at("WM_MENUSELECT", 1).wParam, make_wparam(SC_MOVE, MF_HILITE | MF_SYSMENU));
    // The form that says a menu was closed: all flag bits set, no item, and a null menu handle in
    // lParam.
    EXPECT_EQ(at("WM_MENUSELECT", 2).wParam, make_wparam(0, 0xFFFF));
    EXPECT_EQ(at("WM_MENUSELECT", 2).lParam, 0);
    EXPECT_EQ(HIWORD(at("WM_UNINITMENUPOPUP", 0).lParam), MF_SYSMENU);
    // Chosen by the keyboard: lParam 0, and the host is asked for a keyboard move.
    EXPECT_EQ(at("WM_SYSCOMMAND", 1).wParam, SC_MOVE);
    EXPECT_EQ(at("WM_SYSCOMMAND", 1).lParam, 0);
    // Compares the whole list, so a second request would fail the test as well as a missing one.
    EXPECT_EQ(host->frame_requests(), (std::vector<win32::host::FrameRequest>{win32::host::FrameRequest::move_by_keyboard}));
}

TEST_F(PopupMenuTest, ItemsAreGreyedByTheWindowsState)
{
    struct Case {
        const char* state;
        bool maximized;
        std::vector<bool> enabled;  // Restore, Move, Size, Minimize, Maximize, (separator), Close
    };
    // A restored window has nothing to restore; a maximised one can be neither moved, sized nor
    // maximised again. The separator counts as not enabled in both.
    const Case cases[] = {
        {"restored", false, {false, true, true, true, true, false, true}},
        {"maximised", true, {true, false, false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        SetUp();
        HWND hwnd = open();
        if (c.maximized) {
            // The window is maximised by an event from the host, as when the desktop does it, and
            // IsZoomed confirms that the event was taken before the menu is opened.
            Event event(EventKind::resize);
            event.size_of = win32::host::SizeOf::outer;
            event.width = 1024;
            event.height = 768;
            event.maximized = true;
            host->push(event);
            pump();
            ASSERT_TRUE(IsZoomed(hwnd));
        }
        std::vector<bool> enabled;
        std::vector<std::string> labels;
        // Both lists are gathered while the popup is open, because the item functions describe the
        // open popup. The labels come without the ampersand that marks the underlined letter, and
        // the separator's is empty.
        while_open([&] {
            for (int i = 0; i < win32::user::popup_item_count(); ++i) {
                enabled.push_back(win32::user::popup_item_enabled(i));
                labels.push_back(win32::user::popup_item_label(i));
            }
            push_keys({VK_ESCAPE});
        });
        alt_space();
        pump();
        EXPECT_EQ(enabled, c.enabled) << c.state;
        EXPECT_EQ(labels, (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "", "Close"}));
        EXPECT_TRUE(syscommands() == std::vector<WPARAM>{SC_KEYMENU}) << c.state << ": Esc chooses nothing";
    }
}

TEST_F(PopupMenuTest, TheKeysMoveRoundTheItemsAndTheUnderlinedLettersChoose)
{
    struct Case {
        std::vector<unsigned> keys;
        std::vector<WPARAM> chosen;  // the WM_SYSCOMMANDs after SC_KEYMENU
        const char* what;
    };
    // Opened by keyboard, the menu starts on Restore at 0. Up goes round to Close at 6. Five times
    // Down visits 1, 2, 3, 4 and then 6, passing over the separator at 5. Where nothing may be
    // chosen, Escape ends the list of keys, as the menu would otherwise stay open.
    const Case cases[] = {
        {{VK_UP, VK_RETURN}, {SC_CLOSE}, "up from the first item goes round to the last"},
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, {SC_CLOSE}, "down skips the separator"},
        {{'N'}, {SC_MINIMIZE}, "Mi&nimize"},
        {{'X'}, {SC_MAXIMIZE}, "Ma&ximize"},
        {{'C'}, {SC_CLOSE}, "&Close"},
        {{'R', VK_RETURN, VK_ESCAPE}, {}, "a greyed item is neither chosen by its letter nor by Enter"},
        {{'Q', VK_ESCAPE}, {}, "no item has that letter"},
    };
    for (const Case& c : cases) {
        SetUp();
        open();
        std::vector<unsigned> keys = c.keys;
        while_open([this, keys] {
            for (unsigned vk : keys) {
                push_key(vk, true);
                push_key(vk, false);
            }
        });
        alt_space();
        pump();
        std::vector<WPARAM> expected{SC_KEYMENU};
        expected.insert(expected.end(), c.chosen.begin(), c.chosen.end());
        EXPECT_EQ(syscommands(), expected) << c.what;
        EXPECT_EQ(win32::user::open_popup(), nullptr) << c.what;
    }
}

TEST_F(PopupMenuTest, MoveAndSizeAskTheHostForAMoveOrSizeByTheKeys)
{
    using win32::host::FrameRequest;
    // The first pair fixes the element type, which lets the second be written as plain braces.
    for (const auto& [letter, request] : {std::pair{'M', FrameRequest::move_by_keyboard}, {'S', FrameRequest::size_by_keyboard}}) {
        SetUp();
        desktop_moves_by_keyboard();
        open();
        // A named copy, because a structured binding cannot be captured by a lambda in C++17; it
        // also turns the letter into the unsigned key code.
        const unsigned key = static_cast<unsigned>(letter);
        while_open([this, key] { push_keys({key}); });
        alt_space();
        pump();
        EXPECT_EQ(host->frame_requests(), std::vector<FrameRequest>{request}) << letter;
    }
}

TEST_F(PopupMenuTest, ARightClickOnTheCaptionOpensItAtThePointerAndAClickChooses)
{
    HWND hwnd = open();
    const win32::Point at{150, 15};  // on the caption
    win32::Rect rect;
    int hot = -2;
    win32::Point close;
    while_open([&] {
        rect = win32::user::open_popup()->rect;
        hot = win32::user::open_popup()->hot;
        // Worked out while the popup is open, and kept, because the test compares it with the
        // message's lParam after the popup has gone.
        close = item_center(kClose);
        click(close);
    });
    right_click(at);
    pump();
    EXPECT_EQ(rect.left, at.x);
    EXPECT_EQ(rect.top, at.y);
    EXPECT_EQ(hot, -1) << "opened by the mouse, nothing is highlighted";
    const std::vector<std::string> seen = names();
    // Guards the begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(seen.size(), 3u);
    const std::vector<std::string> opening(seen.begin(), seen.begin() + 3);
    EXPECT_EQ(opening, (std::vector<std::string>{"WM_NCRBUTTONDOWN", "WM_NCRBUTTONUP", "WM_CONTEXTMENU"}));
    EXPECT_EQ(syscommands(), (std::vector<WPARAM>{SC_CLOSE}));
    const auto sys = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.name == "WM_SYSCOMMAND"; });
    ASSERT_NE(sys, messages.end());
    // Chosen with the mouse: lParam is where (the window lies at the screen's origin).
    EXPECT_EQ(LOWORD(sys->lParam), close.x);
    EXPECT_EQ(HIWORD(sys->lParam), close.y);
    EXPECT_EQ(win32::user::find_window(hwnd), nullptr) << "Close closed the window";
}

TEST_F(PopupMenuTest, AMenuTheHostMovesInFromAnEdgeIsWhereTheHostShowsIt)
{
    open();
    win32::Rect rect;
    win32::Point minimize;
    while_open([&] {
        rect = win32::user::open_popup()->rect;
        minimize = item_center(kMinimize);
        click(minimize);
    });
    right_click({320, 15});  // near the caption's right end: the menu does not fit right of it
    pump();
    // The popup is wider than the 80 pixels between 320 and 400, so its left edge has to move left
    // of the click while its top stays at 15.
    EXPECT_EQ(rect.right, 400) << "moved in to the picture's right edge";
    EXPECT_LT(rect.left, 320);
    EXPECT_EQ(rect.top, 15);
    EXPECT_EQ(syscommands(), (std::vector<WPARAM>{SC_MINIMIZE})) << "the item under the click, where it is shown";
}

TEST_F(PopupMenuTest, ClicksThatChooseNothingAndWhatEndsTheMenu)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        bool stays_open;
    };
    // The actions are functions, not ready-made points, because item_center() needs the open
    // popup; they run inside the step.
    const Case cases[] = {
        {"a click on a greyed item", [this] { click(item_center(kRestore)); }, true},
        {"a click on the separator", [this] { click(item_center(kSeparator)); }, true},
        {"a press outside the popup", [this] { click({390, 140}); }, false},
        {"another window taking the focus", [this] { host->push(Event(EventKind::focus_out)); }, false},
        {"the host taking the popup down", [this] { host->push(Event(EventKind::popup_closed)); }, false},
    };
    for (const Case& c : cases) {
        SetUp();
        HWND hwnd = open();
        bool open_after = false;
        while_open([&] { c.act(); });
        // Looks at the popup after the first step's input was handled. Escape is pushed only if
        // the menu is still open: there it ends the loop, while otherwise it would go to the
        // window as an ordinary key.
        host->add_step([&](win32::host::HeadlessHost&) {
            open_after = win32::user::open_popup() != nullptr;
            if (open_after) push_keys({VK_ESCAPE});
        });
        right_click({150, 15});
        pump();
        EXPECT_EQ(open_after, c.stays_open) << c.what;
        // Opened with the mouse, the menu leaves no SC_KEYMENU either, so the list is quite empty.
        EXPECT_EQ(syscommands(), std::vector<WPARAM>{}) << c.what;
        const std::vector<std::string> seen = names();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "WM_NCLBUTTONDOWN"), 0) << c.what << ": the click went no further";
        EXPECT_NE(win32::user::find_window(hwnd), nullptr) << c.what;
    }
}

TEST_F(PopupMenuTest, ARightClickOnTheClientAsksForAContextMenuAndOpensNoWindowMenu)
{
    HWND hwnd = open();
    const win32::Rect client = win32::user::client_area(*win32::user::find_window(hwnd));
    bool opened = false;
    // Added directly and not through while_open(), which would fail the test for the very thing
    // expected here, that no popup is open.
    host->add_step([&](win32::host::HeadlessHost&) { opened = win32::user::open_popup() != nullptr; });
    right_click({client.left + 10, client.top + 10});
    pump();
    EXPECT_FALSE(opened);
    const std::vector<std::string> seen = names();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "WM_RBUTTONUP"), seen.end());
    const auto context = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.name == "WM_CONTEXTMENU"; });
    ASSERT_NE(context, messages.end());
    EXPECT_EQ(LOWORD(context->lParam), client.left + 10) << "in screen coordinates";
    EXPECT_EQ(HIWORD(context->lParam), client.top + 10);
}

TEST_F(PopupMenuTest, TrackPopupMenuReturnsTheCommandOrPostsIt)
{
    HWND hwnd = open();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41, "&First");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 42, "&Greyed");
    AppendMenuA(menu, MF_STRING, 43, "&Last");
    // The return value is the state before the call. The item was appended greyed, so greying it
    // again reports MF_GRAYED.
    EXPECT_EQ(EnableMenuItem(menu, 42, MF_BYCOMMAND | MF_GRAYED), static_cast<DWORD>(MF_GRAYED)) << "its state before";
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND | MF_GRAYED), static_cast<DWORD>(-1)) << "no such item";
    // TrackPopupMenu runs the menu loop itself and returns when the menu is closed, so the step
    // has to be queued before the call.
    while_open([this] { push_keys({'L'}); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, hwnd, nullptr), 43);
    messages.clear();
    while_open([this] { push_keys({'F'}); });
    EXPECT_EQ(TrackPopupMenu(menu, 0, 50, 60, 0, hwnd, nullptr), TRUE);
    // The command was posted, not sent, so it reaches the window procedure only when the queue is
    // pumped.
    pump();
    const auto command = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.name == "WM_COMMAND"; });
    ASSERT_NE(command, messages.end()) << "without TPM_RETURNCMD the command is posted";
    EXPECT_EQ(command->wParam, 41u);
}

TEST_F(PopupMenuTest, GetSystemMenuIsTheWindowMenuAndRevertingItGivesNull)
{
    HWND hwnd = open();
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(hwnd, FALSE), menu) << "one window menu a window";
    // TRUE asks for the default menu to be put back, and that form of the call returns null
    // instead of a handle.
    EXPECT_EQ(GetSystemMenu(hwnd, TRUE), nullptr);
    EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
}

TEST_F(PopupMenuTest, TheWindowMenuWithReturnCmdOrNoNotifyLeavesTheCommandToTheCaller)
{
    HWND hwnd = open();
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    for (const UINT flags : {TPM_RETURNCMD, TPM_RETURNCMD | TPM_NONOTIFY, TPM_NONOTIFY}) {
        messages.clear();
        while_open([this] { push_keys({'C'}); });
        const BOOL result = TrackPopupMenu(menu, flags, 50, 60, 0, hwnd, nullptr);
        // With TPM_RETURNCMD the result is the command itself, SC_CLOSE; with TPM_NONOTIFY alone
        // it is TRUE, which tells that the call worked but not what was chosen.
        EXPECT_EQ(result, (flags & TPM_RETURNCMD) != 0 ? static_cast<BOOL>(SC_CLOSE) : TRUE) << flags;
        pump();
        EXPECT_EQ(syscommands(), std::vector<WPARAM>{}) << flags << ": nothing posted, so nothing runs twice";
        const std::vector<std::string> seen = names();
        // TPM_NONOTIFY keeps the loop's own messages from the owner, so WM_ENTERMENULOOP is
        // counted 0 times with it and once without.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "WM_ENTERMENULOOP"), (flags & TPM_NONOTIFY) != 0 ? 0 : 1) << flags;
        EXPECT_NE(win32::user::find_window(hwnd), nullptr);
    }
}

TEST_F(PopupMenuTest, TrackPopupMenuFailsNestedOrForAHiddenOwner)
{
    HWND hwnd = open();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41, "&First");
    // Neither TRUE nor FALSE, so the check below also proves that the inner call was made.
    BOOL nested = -1;
    while_open([&] {
        // Called from within the outer call's loop. It must return at once and leave the first
        // popup as it is, which the Escape that follows then closes.
        nested = TrackPopupMenu(menu, 0, 10, 10, 0, hwnd, nullptr);
        push_keys({VK_ESCAPE});
    });
    EXPECT_EQ(TrackPopupMenu(menu, 0, 50, 60, 0, hwnd, nullptr), TRUE);
    EXPECT_EQ(nested, FALSE) << "a popup is already open";
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_EQ(TrackPopupMenu(menu, 0, 50, 60, 0, hwnd, nullptr), FALSE) << "the owner is hidden";
    EXPECT_EQ(TrackPopupMenu(CreatePopupMenu(), 0, 50, 60, 0, hwnd, nullptr), FALSE) << "an empty menu";
}

TEST_F(PopupMenuTest, TheAlignmentFlagsPlaceThePopupByThePoint)
{
    HWND hwnd = open();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41, "&First");
    AppendMenuA(menu, MF_STRING, 42, "&Second");
    struct Case {
        UINT flags;
        // Which part of the popup lies at the given point; with none set it is the left edge
        // across and the top edge down.
        bool right, centre, bottom, middle;
    };
    const Case cases[] = {{0, false, false, false, false},
                          {TPM_RIGHTALIGN, true, false, false, false},
                          {TPM_CENTERALIGN | TPM_VCENTERALIGN, false, true, false, true},
                          {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, true, false, true, false}};
    for (const Case& c : cases) {
        win32::Rect rect;
        while_open([&] {
            rect = win32::user::open_popup()->rect;
            push_keys({VK_ESCAPE});
        });
        // The point leaves room for the popup on every side used here. Near an edge the popup
        // would be moved in, and the aligned edge would no longer lie at the point.
        TrackPopupMenu(menu, c.flags, 200, 100, 0, hwnd, nullptr);
        // The centre is the left edge plus half the width in whole pixels, so a width of 81 adds
        // 40.
        const int x = c.right ? rect.right : c.centre ? rect.left + rect.width() / 2 : rect.left;
        const int y = c.bottom ? rect.bottom : c.middle ? rect.top + rect.height() / 2 : rect.top;
        EXPECT_EQ(x, 200) << c.flags;
        EXPECT_EQ(y, 100) << c.flags;
    }
}

TEST_F(PopupMenuTest, OnlyWithTpmRightButtonDoesTheRightButtonChoose)
{
    HWND hwnd = open();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41, "&First");
    for (const UINT flags : {0u, TPM_RIGHTBUTTON}) {
        bool still_open = false;
        while_open([this] {
            const win32::Point at = item_center(0);
            for (const EventKind kind : {EventKind::pointer_move, EventKind::button_down, EventKind::button_up}) {
                Event event(kind, at);
                event.button = win32::host::Button::right;
                // For an event on the popup, the point counts from the popup's own corner, so the
                // popup's left and top are taken off the window coordinates that item_center()
                // gives.
                event.on_popup = true;
                event.point = {at.x - win32::user::open_popup()->rect.left, at.y - win32::user::open_popup()->rect.top};
                host->push(event);
            }
        });
        // Without TPM_RIGHTBUTTON the right click leaves the menu open, so Escape is needed to end
        // the loop, and TrackPopupMenu then returns 0 for no choice.
        host->add_step([&](win32::host::HeadlessHost&) {
            still_open = win32::user::open_popup() != nullptr;
            if (still_open) push_keys({VK_ESCAPE});
        });
        EXPECT_EQ(TrackPopupMenu(menu, flags | TPM_RETURNCMD, 50, 60, 0, hwnd, nullptr), flags != 0 ? 41 : 0) << flags;
        EXPECT_EQ(still_open, flags == 0) << flags;
    }
}

TEST_F(PopupMenuTest, ADisabledItemLooksNormalButIsNotChosenAndTheMouseSaysItSelects)
{
    HWND hwnd = open();
    std::shared_ptr<const win32::gdi::Framebuffer> pictures[2];
    // The first pass has the item enabled and the second disabled; all else is the same, so the
    // two pictures can be compared pixel by pixel.
    for (int disabled = 0; disabled < 2; ++disabled) {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, disabled != 0 ? MF_DISABLED : 0u, 41, "&First");
        AppendMenuA(menu, MF_STRING, 42, "&Second");
        UINT_PTR chosen = 99;
        while_open([&] {
            // A copy, taken before the click: moving the pointer onto the item highlights it, and
            // the picture wanted is that of the untouched menu.
            pictures[disabled] = std::make_shared<win32::gdi::Framebuffer>(*host->popup());
            click(item_center(0));
            push_keys({VK_ESCAPE});  // for the click that chose nothing
        });
        messages.clear();
        chosen = static_cast<UINT_PTR>(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, hwnd, nullptr));
        pump();  // the keys the choice left go to the window
        EXPECT_EQ(chosen, disabled != 0 ? 0u : 41u);
        // Takes the first WM_MENUSELECT for command 41. A disabled item is still highlighted and
        // reported under the mouse; its flags just carry MF_DISABLED as well.
        const auto select = std::find_if(messages.begin(), messages.end(), [](const Message& m) {
            return m.name == "WM_MENUSELECT" && LOWORD(m.wParam) == 41;
        });
        ASSERT_NE(select, messages.end()) << disabled;
        EXPECT_EQ(HIWORD(select->wParam), MF_HILITE | MF_MOUSESELECT | (disabled != 0 ? MF_DISABLED : 0));
    }
    EXPECT_EQ(pictures[0]->pixels, pictures[1]->pixels) << "MF_DISABLED alone is drawn as an enabled item";
}

TEST_F(PopupMenuTest, ALetterNoItemUnderlinesAsksTheOwnerAndItsAnswerIsFollowed)
{
    HWND hwnd = open();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41, "&First");
    AppendMenuA(menu, MF_STRING, 42, "&Second");
    // The low word is a zero-based position, not a command, and the high word says to run that
    // item: position 1 is "&Second", hence 42.
    menu_char_answer = make_lparam(1, MNC_EXECUTE);  // the second item
    while_open([this] { push_keys({'Q'}); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 60, 0, hwnd, nullptr), 42);
    const auto asked = std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.name == "WM_MENUCHAR"; });
    ASSERT_NE(asked, messages.end());
    // The key is pushed as 'Q' with no Shift, so the character asked about is the small letter.
    // The high word tells that the menu is a popup, and lParam is its handle.
    EXPECT_EQ(asked->wParam, make_wparam('q', MF_POPUP));
    EXPECT_EQ(asked->lParam, reinterpret_cast<LPARAM>(menu));
}

TEST_F(PopupMenuTest, ARightClickOnAnyCaptionBoxOpensTheWindowMenu)
{
    HWND hwnd = open();
    const win32::user::Window& w = *win32::user::find_window(hwnd);
    for (const LRESULT code : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) {
        win32::Point at{-1, -1};
        const win32::Rect caption = win32::user::caption_rect(w);
        // Walks left along the middle of the caption and stops at the first pixel that the hit
        // test gives this code, so the test needs no knowledge of how wide the boxes are or how
        // they are placed.
        for (int x = caption.right; x > caption.left && at.x < 0; --x) {
            if (win32::user::hit_test(w, {x, caption.top + caption.height() / 2}) == code) at = {x, caption.top + caption.height() / 2};
        }
        ASSERT_GE(at.x, 0) << code;
        bool opened = false;
        host->add_step([&](win32::host::HeadlessHost&) {
            // The null test comes first, so the flag is read only from an open popup. The flag
            // tells the window menu from any other popup.
            opened = win32::user::open_popup() != nullptr && win32::user::open_popup()->window_menu;
            if (opened) push_keys({VK_ESCAPE});
        });
        right_click(at);
        pump();
        EXPECT_TRUE(opened) << code;
    }
}

TEST_F(PopupMenuTest, TheWindowMenusDefaultIsCloseAndOtherMenusTakeOne)
{
    HWND hwnd = open();
    HMENU system = GetSystemMenu(hwnd, FALSE);
    EXPECT_EQ(GetMenuDefaultItem(system, FALSE, 0), static_cast<UINT>(SC_CLOSE));
    // The second argument chooses how the item is told: FALSE gives its command, TRUE its
    // position, here 6.
    EXPECT_EQ(GetMenuDefaultItem(system, TRUE, 0), static_cast<UINT>(kClose));
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 41, "&First");
    AppendMenuA(menu, MF_STRING, 42, "&Second");
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1)) << "none at first";
    // By position, so 1 is the second item, whose command is 42. The call below names its item by
    // command, and 41 is at position 0.
    EXPECT_TRUE(SetMenuDefaultItem(menu, 1, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 42u);
    EXPECT_TRUE(SetMenuDefaultItem(menu, 41, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 0u) << "one default at most";
    EnableMenuItem(menu, 41, MF_GRAYED);
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1)) << "a greyed default";
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, GMDI_USEDISABLED), 41u);
    EXPECT_FALSE(SetMenuDefaultItem(menu, 99, FALSE)) << "no such item";
    // The value -1 removes the default. The check after it passes GMDI_USEDISABLED, since without
    // that flag the greyed item 41 would give -1 even if it were still the default.
    EXPECT_TRUE(SetMenuDefaultItem(menu, static_cast<UINT>(-1), FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, GMDI_USEDISABLED), static_cast<UINT>(-1));
}

}  // namespace

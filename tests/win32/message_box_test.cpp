// Message boxes: the buttons each style brings and what each returns, and the box's own keys
// and clicks as every display host works them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "win32/user/box_input.h"
#include "win32/user/constants.h"

namespace {

using testing_support::LayerTest;
using win32::user::BoxInput;
using win32::host::MessageBoxView;

// Checks message boxes from two sides. The first tests call MessageBoxA and look at the result and
// the picture the headless host keeps, that host answering with the default button. The others
// skip the host and feed keys and clicks to a BoxInput over a view built by hand; it returns the
// chosen button's id, or 0 while the box stays, and moves the focus in that same view.
class MessageBoxTest : public LayerTest {};

TEST_F(MessageBoxTest, EachStyleBringsItsButtonsAndTheDefaultIsChosenByEnter)
{
    struct Case {
        UINT style;
        // For example, MB_YESNO with 0x100 makes the second button the default, so IDNO; 0x300
        // names a fourth that is not there, and the first answers.
        int result;  // the default button's (the headless host presses Enter), 0 when refused
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | 0x100 /* MB_DEFBUTTON2 */, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | 0x100, IDNO},
        {MB_YESNO | 0x300 /* MB_DEFBUTTON4: past the last */, IDYES},
        {MB_YESNOCANCEL | 0x200 /* MB_DEFBUTTON3 */, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
        {MB_ABORTRETRYIGNORE, 0},
        {0x6 /* MB_CANCELTRYCONTINUE */, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.style), c.result) << std::hex << c.style;
        // The count starts from nothing because SetUp has just installed a new host.
        EXPECT_EQ(host->message_boxes().size(), c.result != 0 ? 1u : 0u) << std::hex << c.style << ": a refused style shows nothing";
    }
}

TEST_F(MessageBoxTest, WithoutACancelTheCloseBoxIsGreyed)
{
    const auto close_glyph_black = [this](UINT style) {
        MessageBoxA(nullptr, "Text", "Caption", style);
        const auto& box = *host->last_message_box();
        int black = 0;
        // The close box's glyph: 9 x 7 pixels, 4 in and 3 down from its corner (the caption's
        // last 16 x 14 pixels, 2 in from its right end).
        for (int y = 8; y < 15; ++y)
            for (int x = box.width - 17; x < box.width - 8; ++x) black += box.at(x, y) == 0u;
        return black;
    };
    // A lower bound leaves the cross's exact shape open, while the greyed glyph may not have a
    // single black pixel among its 63.
    EXPECT_GT(close_glyph_black(MB_YESNOCANCEL), 10) << "with Cancel: a black cross";
    EXPECT_EQ(close_glyph_black(MB_YESNO), 0) << "without: embossed grey";
}

// A Yes / No / Cancel box laid out by hand: three buttons in a row, the close box above.
MessageBoxView box(int escape_id, int default_button = 0)
{
    MessageBoxView view;
    // Each rectangle is left, top, right, bottom. The & marks the access letter; Cancel has none,
    // so C chooses nothing.
    view.buttons = {{{10, 50, 85, 73}, IDYES, "&Yes"}, {{91, 50, 166, 73}, IDNO, "&No"}, {{172, 50, 247, 73}, IDCANCEL, "Cancel"}};
    view.close_box = {230, 5, 246, 19};
    // With 0, Esc and the close box do nothing, though the Cancel button itself stays in the row.
    view.escape_id = escape_id;
    view.default_button = default_button;
    return view;
}

TEST_F(MessageBoxTest, TheKeysMoveTheFocusAndChoose)
{
    struct Key {
        unsigned vk;
        bool down;
        bool shift = false;
        char character = 0;
    };
    // A press and its release, both with the same character.
    const auto press = [](unsigned vk, char character = 0) {
        return std::vector<Key>{{vk, true, false, character}, {vk, false, false, character}};
    };
    struct Case {
        const char* name;
        int escape_id;
        std::vector<Key> keys;
        int chosen;   // what the keys end with; 0: the box stays
        int focused;  // where the focus is then
    };
    const Case cases[] = {
        {"Enter chooses the default", IDCANCEL, press(VK_RETURN), IDYES, 0},
        {"Tab moves on, then Enter", IDCANCEL, {{VK_TAB, true}, {VK_TAB, false}, {VK_RETURN, true}}, IDNO, 1},
        {"Shift+Tab goes round backwards", IDCANCEL, {{VK_TAB, true, true}, {VK_RETURN, true}}, IDCANCEL, 2},
        {"Right three times comes round", IDCANCEL, {{VK_RIGHT, true}, {VK_RIGHT, true}, {VK_RIGHT, true}}, 0, 0},
        {"Left from the first is the last", IDCANCEL, {{VK_LEFT, true}}, 0, 2},
        {"Esc is Cancel", IDCANCEL, press(VK_ESCAPE), IDCANCEL, 0},
        {"Esc without a Cancel does nothing", 0, press(VK_ESCAPE), 0, 0},
        {"Space acts when it comes up", IDCANCEL, {{VK_TAB, true}, {VK_SPACE, true}, {VK_SPACE, false}}, IDNO, 1},
        {"a Space release alone does nothing", IDCANCEL, {{VK_SPACE, false}}, 0, 0},
        {"an underlined letter chooses", IDCANCEL, press('N', 'n'), IDNO, 0},
        {"a letter no button underlines does nothing", IDCANCEL, press('C', 'c'), 0, 0},
    };
    for (const Case& c : cases) {
        MessageBoxView view = box(c.escape_id);
        int redraws = 0;
        // Set before any key is sent, so that every redraw of the focus is counted.
        view.draw_focus = [&](int) { ++redraws; };
        BoxInput input(view);
        int chosen = 0;
        for (const Key& k : c.keys) {
            // Keys after a choice are dropped, as the box would be gone; otherwise the release
            // after Enter could overwrite the result.
            if (chosen == 0) chosen = input.key(k.vk, k.down, k.shift, k.character);
        }
        EXPECT_EQ(chosen, c.chosen) << c.name;
        EXPECT_EQ(view.focused, c.focused) << c.name;
        // Checked both ways: a redraw without changed() fails, and so does changed() without a
        // redraw.
        EXPECT_EQ(redraws > 0, input.changed()) << c.name << ": a focus that moved is drawn again";
    }
}

TEST_F(MessageBoxTest, AClickChoosesWhereItWasPressedAndReleased)
{
    struct Case {
        const char* name;
        int escape_id;
        win32::Point down, up;
        // The id the release returns, 0 when press and release do not meet on one button. No spans
        // y 50 to 73, so {120, 60} is on it and {120, 90} is below.
        int chosen;
    };
    const Case cases[] = {
        {"on No", IDCANCEL, {120, 60}, {121, 61}, IDNO},
        {"pressed on No, released off it", IDCANCEL, {120, 60}, {120, 90}, 0},
        {"pressed off, released on No", IDCANCEL, {120, 90}, {120, 60}, 0},
        {"the close box is Cancel", IDCANCEL, {238, 10}, {238, 10}, IDCANCEL},
        {"a greyed close box does nothing", 0, {238, 10}, {238, 10}, 0},
    };
    for (const Case& c : cases) {
        MessageBoxView view = box(c.escape_id);
        BoxInput input(view);
        // A press alone must not choose, even on a button; it only settles where the release has
        // to land.
        EXPECT_EQ(input.press(c.down), 0) << c.name;
        EXPECT_EQ(input.release(c.up), c.chosen) << c.name;
    }
}

}  // namespace

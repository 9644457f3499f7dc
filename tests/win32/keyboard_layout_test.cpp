// Keys read through real XKB keymaps, as the compositor or the X server gives them: each layout's
// keys give the virtual key, scan code and character the platform's keyboards give, dead keys
// their dead character and then the composed one, and no key is silent.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32/host/keyboard_layout.h"

namespace {

using win32::host::Event;
using win32::host::EventKind;
using win32::host::KeyboardLayout;

// evdev key codes
enum : std::uint32_t {
    // Kernel numbers, 8 below the XKB keycodes; Desk::key adds the difference.
    kEsc = 1, k1 = 2, k2 = 3, kMinus = 12, kEqual = 13, kQ = 16, kE = 18, kY = 21, kLeftBracket = 26, kA = 30,
    kSemicolon = 39, kApostrophe = 40, kGrave = 41, kLeftShift = 42, kZ = 44, kX = 45, kM = 50, kComma = 51,
    kSlash = 53, kKpMultiply = 55, kSpace = 57, kCapsLock = 58, kF10 = 68, kNumLock = 69, kScrollLock = 70,
    kKp7 = 71, kKp8 = 72, kKpMinus = 74, kKp5 = 76, kKpPlus = 78, kKp0 = 82, kKpDot = 83, kKpEnter = 96,
    kKpSlash = 98, kPrint = 99, kRightAlt = 100, kHome = 102, kPause = 119, kLeftMeta = 125, kMute = 113,
    kUnnamed = 240,  // KEY_UNKNOWN: no symbol in any layout
};

// A keyboard as a compositor keeps it: the keymap of the layout named, its state following each
// key, and the program's keyboard told the modifiers after every key, as wl_keyboard does.
class Desk {
public:
    // Compiles the named layout, then hands it to the program as text, the form in which Wayland
    // delivers a keymap. The layout argument may list several: "us,ru" gives layouts 0 and 1.
    // loaded_ stays false when the text cannot be made or the program refuses it, so tests assert
    // loaded() before reading keys.
    explicit Desk(const char* layout, const char* variant = "", const char* options = "")
    {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", layout, variant, options};
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        state_ = xkb_state_new(keymap_);
        char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
        loaded_ = text != nullptr && program_.use_keymap_text(text, std::string(text).size());
        free(text);
    }
    ~Desk()
    {
        xkb_state_unref(state_);
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    // A copy would release the same three XKB references twice.
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    bool loaded() const { return loaded_; }

    Event down(std::uint32_t code) { return key(code, true); }
    Event up(std::uint32_t code) { return key(code, false); }
    // A press and release; the press's event.
    Event tap(std::uint32_t code)
    {
        Event pressed = down(code);
        up(code);
        return pressed;
    }
    // Sets the locked layout and zeroes the modifier masks with it, so a held Shift or a locked
    // Caps Lock is forgotten by the switch. The program hears of the new layout through tell(),
    // not through a new keymap.
    void switch_layout(std::uint32_t layout)
    {
        xkb_state_update_mask(state_, 0, 0, 0, 0, 0, layout);
        tell();
    }

private:
    // The program translates the key before the state moves on, so an event shows the locks as
    // they stood before it: the press of Num Lock still reports it off, and the next key reports
    // it on. Calling tell() first would break that.
    Event key(std::uint32_t code, bool pressed)
    {
        Event event = program_.key(code + 8, pressed);
        xkb_state_update_key(state_, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        tell();
        return event;
    }
    // Copies the compositor's state to the program: the three modifier masks stay apart, since a
    // locked modifier differs from a held one, while the layout goes over as one effective number.
    void tell()
    {
        program_.set_modifiers(xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                               xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                               xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                               xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    KeyboardLayout program_;
    bool loaded_ = false;
};

// scan carries 0xE0 in its high byte for extended keys, so Home is 0xE047 and keypad 7 is 0x47.
// character is one Windows-1252 byte, 0 for none, and text is UTF-8. The two can differ: Esc has
// character 0x1B and an empty text.
struct Expected {
    unsigned vk;
    unsigned scan;
    char character;
    const char* text;
};

// Checks a plain key press in full. It insists that the event is not dead, so the dead-key tests
// compare the fields themselves.
void expect_key(const Event& e, const Expected& want, const std::string& what)
{
    EXPECT_EQ(e.kind, EventKind::key_down) << what;
    EXPECT_EQ(e.key, want.vk) << what << std::hex << " vk 0x" << e.key;
    EXPECT_EQ(e.scan, want.scan) << what << std::hex << " scan 0x" << e.scan;
    EXPECT_EQ(static_cast<unsigned char>(e.character), static_cast<unsigned char>(want.character)) << what;
    EXPECT_EQ(e.text, want.text) << what;
    EXPECT_FALSE(e.dead) << what;
}

TEST(KeyboardLayout, TheKeypadFollowsNumLockAndTheLocksGiveTheirKeys)
{
    Desk desk("us");
    ASSERT_TRUE(desk.loaded());
    struct Case {
        const char* what;
        std::uint32_t code;
        Expected want;
    };
    // One desk serves the whole test and starts with Num Lock off, so this table has to run before
    // the tap that turns it on. Keypad 7 and Home share virtual key 0x24 and differ in their scan
    // codes. The operators and Enter give their character even now.
    const Case off[] = {
        {"KP_Home", kKp7, {0x24, 0x47, 0, ""}},          {"KP_Up", kKp8, {0x26, 0x48, 0, ""}},
        {"KP_Begin", kKp5, {0x0C, 0x4C, 0, ""}},         {"KP_Insert", kKp0, {0x2D, 0x52, 0, ""}},
        {"KP_Delete", kKpDot, {0x2E, 0x53, 0, ""}},      {"KP_Add", kKpPlus, {0x6B, 0x4E, '+', "+"}},
        {"KP_Subtract", kKpMinus, {0x6D, 0x4A, '-', "-"}}, {"KP_Multiply", kKpMultiply, {0x6A, 0x37, '*', "*"}},
        {"KP_Divide", kKpSlash, {0x6F, 0xE035, '/', "/"}}, {"KP_Enter", kKpEnter, {0x0D, 0xE01C, '\r', ""}},
        {"Home, extended", kHome, {0x24, 0xE047, 0, ""}},  {"Pause", kPause, {0x13, 0x45, 0, ""}},
        {"Print Screen", kPrint, {0x2C, 0xE037, 0, ""}},   {"Scroll Lock", kScrollLock, {0x91, 0x46, 0, ""}},
        {"Mute", kMute, {0xAD, 0xE020, 0, ""}},            {"the logo key", kLeftMeta, {0x5B, 0xE05B, 0, ""}},
    };
    for (const Case& c : off) expect_key(desk.tap(c.code), c.want, c.what);
    const Event num_lock = desk.tap(kNumLock);
    expect_key(num_lock, {0x90, 0xE045, 0, ""}, "Num Lock");
    EXPECT_FALSE(num_lock.num_lock) << "off before its press";
    const Case on[] = {
        {"KP_7", kKp7, {0x67, 0x47, '7', "7"}},   {"KP_8", kKp8, {0x68, 0x48, '8', "8"}},
        {"KP_5", kKp5, {0x65, 0x4C, '5', "5"}},   {"KP_0", kKp0, {0x60, 0x52, '0', "0"}},
        {"KP_Decimal", kKpDot, {0x6E, 0x53, '.', "."}},
    };
    for (const Case& c : on) {
        const Event e = desk.tap(c.code);
        expect_key(e, c.want, c.what);
        EXPECT_TRUE(e.num_lock) << c.what;
    }
    // Shift takes Num Lock back, as on the platform: the navigation key.
    desk.down(kLeftShift);
    // Num Lock is still locked: unshifted, this key gave 0x67 and '7' just above. The scan code
    // stays 0x47, without the prefix of the separate Home key.
    expect_key(desk.tap(kKp7), {0x24, 0x47, 0, ""}, "Shift+KP_7");
    desk.up(kLeftShift);
}

TEST(KeyboardLayout, CapsLockIsToldAndLettersFollowIt)
{
    Desk desk("us");
    ASSERT_TRUE(desk.loaded());
    expect_key(desk.tap(kCapsLock), {0x14, 0x3A, 0, ""}, "Caps Lock");
    const Event a = desk.tap(kA);
    expect_key(a, {'A', 0x1E, 'A', "A"}, "a with Caps Lock");
    EXPECT_TRUE(a.caps_lock);
    desk.down(kLeftShift);
    // Shift undoes the lock for the character; the virtual key is 'A' either way.
    expect_key(desk.tap(kA), {'A', 0x1E, 'a', "a"}, "Shift+a with Caps Lock");
    desk.up(kLeftShift);
}

// Every layout's keys: virtual keys by the letter they give or by place, the character an ANSI
// window reads (Windows-1252, '?' outside it) and the text the screen reader is told.
TEST(KeyboardLayout, EachLayoutNamesItsKeysAndTypesItsCharacters)
{
    struct Case {
        const char* layout;
        const char* what;
        std::vector<std::uint32_t> held;  // pressed before, released after
        std::uint32_t code;
        Expected want;
    };
    // A Latin letter names the virtual key wherever it sits: the French A key has scan 0x10, the
    // place of Q on a US keyboard. A Cyrillic letter has no such key, so й takes 'Q' from its
    // place, and its character is '?' while the text keeps й. The French digit row keeps '1'
    // though it types &.
    const Case cases[] = {
        {"us", "a", {}, kA, {'A', 0x1E, 'a', "a"}},
        {"us", "Shift+1", {kLeftShift}, k1, {'1', 0x02, '!', "!"}},
        {"us", "semicolon", {}, kSemicolon, {0xBA, 0x27, ';', ";"}},
        {"us", "F10", {}, kF10, {0x79, 0x44, 0, ""}},
        {"us", "Esc", {}, kEsc, {0x1B, 0x01, 0x1B, ""}},
        {"us", "a key no layout names", {}, kUnnamed, {0xFF, 0, 0, ""}},
        {"de", "the Z key gives z", {}, kY, {'Z', 0x15, 'z', "z"}},
        {"de", "the Y key gives y", {}, kZ, {'Y', 0x2C, 'y', "y"}},
        {"de", "ö by place", {}, kSemicolon, {0xBA, 0x27, '\xF6', "ö"}},
        {"de", "ß by place", {}, kMinus, {0xBD, 0x0C, '\xDF', "ß"}},
        {"de", "ü by place", {}, kLeftBracket, {0xDB, 0x1A, '\xFC', "ü"}},
        {"de", "AltGr+q gives @", {kRightAlt}, kQ, {'Q', 0x10, '@', "@"}},
        {"de", "AltGr+e gives the euro sign", {kRightAlt}, kE, {'E', 0x12, '\x80', "€"}},
        {"fr", "the digit row types &", {}, k1, {'1', 0x02, '&', "&"}},
        {"fr", "é on the 2", {}, k2, {'2', 0x03, '\xE9', "é"}},
        {"fr", "Shift+2 gives 2", {kLeftShift}, k2, {'2', 0x03, '2', "2"}},
        {"fr", "the A key", {}, kQ, {'A', 0x10, 'a', "a"}},
        {"fr", "m right of l", {}, kSemicolon, {'M', 0x27, 'm', "m"}},
        {"fr", "the comma where US has M", {}, kM, {0xBC, 0x32, ',', ","}},
        {"fr", "ù", {}, kApostrophe, {0xDE, 0x28, '\xF9', "ù"}},
        {"ru", "й by place", {}, kQ, {'Q', 0x10, '?', "й"}},
        {"ru", "ф by place", {}, kA, {'A', 0x1E, '?', "ф"}},
        {"ru", "the full stop where US has the slash", {}, kSlash, {0xBF, 0x35, '.', "."}},
    };
    for (const Case& c : cases) {
        // A fresh desk per case keeps locks and held keys from leaking into the next.
        Desk desk(c.layout);
        ASSERT_TRUE(desk.loaded()) << c.layout;
        // Held keys go down first, because the program learns of Shift or AltGr from the tell()
        // that follows their press.
        for (std::uint32_t held : c.held) desk.down(held);
        const Event e = desk.down(c.code);
        desk.up(c.code);
        for (std::uint32_t held : c.held) desk.up(held);
        expect_key(e, c.want, std::string(c.layout) + ": " + c.what);
    }
}

TEST(KeyboardLayout, AltGrIsCtrlWithAltNeverTheMenuKey)
{
    Desk desk("de");
    ASSERT_TRUE(desk.loaded());
    // 0x12 is VK_MENU, and the 0xE0 prefix marks the right-hand Alt. The program has not yet been
    // told of any modifier, so both flags have to come from the key itself.
    const Event alt_gr = desk.down(kRightAlt);
    EXPECT_EQ(alt_gr.key, 0x12u);
    EXPECT_EQ(alt_gr.scan, 0xE038u);
    EXPECT_TRUE(alt_gr.ctrl && alt_gr.alt);
    desk.up(kRightAlt);
}

// A dead key gives its own character as a dead one; the key after it the composed character, or
// the dead key's character and its own where they do not compose; a space the dead key's alone.
TEST(KeyboardLayout, DeadKeysComposeAsThePlatformsDo)
{
    // dead_before is the accent typed ahead of character when the two do not compose, and 0
    // otherwise. With ^ then x, character is 'x', dead_before '^' and text "^x"; with ^ then e,
    // character holds the single ê and dead_before is 0.
    struct Case {
        const char* layout;
        const char* variant;
        const char* what;
        std::vector<std::uint32_t> held;  // with the dead key
        std::uint32_t dead;
        char dead_character;
        std::uint32_t next;
        char character;
        char dead_before;
        const char* text;
    };
    const Case cases[] = {
        {"de", "", "´ then e", {}, kEqual, '\xB4', kE, '\xE9', 0, "é"},
        {"de", "", "^ then e", {}, kGrave, '^', kE, '\xEA', 0, "ê"},
        {"de", "", "^ then space", {}, kGrave, '^', kSpace, '^', 0, "^"},
        {"de", "", "^ then x", {}, kGrave, '^', kX, 'x', '^', "^x"},
        {"fr", "", "^ then a", {}, kLeftBracket, '^', kQ, '\xE2', 0, "â"},
        {"fr", "", "¨ (Shift+^) then e", {kLeftShift}, kLeftBracket, '\xA8', kE, '\xEB', 0, "ë"},
        {"us", "intl", "' (the acute) then e", {}, kApostrophe, '\xB4', kE, '\xE9', 0, "é"},
        {"us", "intl", "' (the acute) then t", {}, kApostrophe, '\xB4', 20, 't', '\xB4', "´t"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.layout) + (*c.variant ? "(" + std::string(c.variant) + ")" : "") + ": " + c.what;
        Desk desk(c.layout, c.variant);
        ASSERT_TRUE(desk.loaded()) << what;
        for (std::uint32_t held : c.held) desk.down(held);
        const Event dead = desk.down(c.dead);
        desk.up(c.dead);
        // Shift is let go before the next key, so Shift+^ followed by a plain e gives ë; the
        // release must leave the waiting accent in place.
        for (std::uint32_t held : c.held) desk.up(held);
        EXPECT_TRUE(dead.dead) << what;
        EXPECT_EQ(dead.character, c.dead_character) << what;
        EXPECT_NE(dead.key, 0xFFu) << what << ": the dead key has a virtual key";
        const Event next = desk.tap(c.next);
        EXPECT_FALSE(next.dead) << what;
        EXPECT_EQ(next.character, c.character) << what;
        EXPECT_EQ(next.dead_before, c.dead_before) << what;
        EXPECT_EQ(next.text, c.text) << what;
        // And the keyboard is back to plain keys.
        EXPECT_EQ(desk.tap(kE).text, "e") << what;
    }
}

// Two dead keys that do not compose (the Compose table has no acute-then-grave sequence): the
// first's character is typed, the second waits for the next key.
TEST(KeyboardLayout, ADeadKeyAfterADeadKeyTypesTheFirstAndWaits)
{
    Desk desk("de");
    ASSERT_TRUE(desk.loaded());
    EXPECT_TRUE(desk.tap(kEqual).dead);  // ´
    // Pressing Shift between the two accents must not use up the first one; dead_before below
    // shows the acute still waiting.
    desk.down(kLeftShift);
    const Event grave = desk.tap(kEqual);  // Shift+´: `
    desk.up(kLeftShift);
    EXPECT_TRUE(grave.dead);
    EXPECT_EQ(grave.character, '`');
    EXPECT_EQ(grave.dead_before, '\xB4');
    const Event e = desk.tap(kE);
    // This is è, from the second accent alone: the acute was given out with the previous event.
    EXPECT_EQ(e.character, '\xE8');
    EXPECT_EQ(e.dead_before, 0);
}

TEST(KeyboardLayout, ALayoutSwitchedWhileRunningIsFollowed)
{
    // The keymap holds both layouts from the start, so a switch changes just the layout number.
    // The key keeps 'Q' and scan 0x10 throughout, while its character goes from 'q' to '?' and
    // back.
    Desk desk("us,ru");
    ASSERT_TRUE(desk.loaded());
    expect_key(desk.tap(kQ), {'Q', 0x10, 'q', "q"}, "first layout");
    desk.switch_layout(1);
    expect_key(desk.tap(kQ), {'Q', 0x10, '?', "й"}, "second layout");
    desk.switch_layout(0);
    expect_key(desk.tap(kQ), {'Q', 0x10, 'q', "q"}, "first again");
}

}  // namespace

// Keys pressed by their place on the keyboard (X keycodes: evdev + 8), through the XTest
// extension of the X server named: what a user's keyboard sends, whatever the layout makes of
// it. And the tables of what the keypad and the layouts give, for every desktop.
#ifndef PLOTVANE_TESTS_E2E_KEY_CODES_H
#define PLOTVANE_TESTS_E2E_KEY_CODES_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// Each key pressed and released in turn, a modifier held around the key after it where `held`
// names one (a keycode, 0 for none), 60 ms apart. False when the server cannot be reached.
struct Stroke {
    unsigned keycode;
    unsigned held = 0;
};
bool press_keys(const std::string& display, const std::vector<Stroke>& strokes);

// X keycodes of the US keyboard's places.
enum : unsigned {
    kKeyQ = 24, kKeyE = 26, kKeyY = 29, kKeyA = 38, kKeySemicolon = 47, kKeyZ = 52, kKeyM = 58, kKey1 = 10,
    kKey2 = 11, kKeyMinus = 20, kKeyEqual = 21, kKeyGrave = 49, kKeyLeftBracket = 34, kKeyApostrophe = 48,
    kKeyX = 53, kKeySpace = 65, kKeyShift = 50,
    // AltGr: the third level's own key. (A nested compositor takes the modifiers from the X
    // server it runs in, whose right Alt stays Alt whatever the compositor's layout.)
    kKeyLevel3 = 92,
    kKeyNumLock = 77, kKeyScrollLock = 78, kKeyKp7 = 79, kKeyKp8 = 80, kKeyKpDot = 91, kKeyKpAdd = 86,
    kKeyKpEnter = 104, kKeyKpDivide = 106, kKeyPrint = 107, kKeyPause = 127,
};

// A row of a table: the strokes, and what the program's trace must then show and must not.
struct KeyCase {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<std::string> wanted;
    std::vector<std::string> unwanted;
};

// The keypad with Num Lock off, then on (and off again at the end), the locks, Pause and Print
// Screen: virtual key, scan code and extended bit as the platform's keyboards give them.
inline std::vector<KeyCase> keypad_cases()
{
    return {
        {"KP_7 without Num Lock is Home, not extended", {{kKeyKp7}}, {" WM_KEYDOWN wParam=0x24 lParam=0x470001\n"}, {" WM_CHAR "}},
        {"KP_8 without Num Lock is Up", {{kKeyKp8}}, {" WM_KEYDOWN wParam=0x26 lParam=0x480001\n"}, {}},
        {"Num Lock is extended", {{kKeyNumLock}}, {" WM_KEYDOWN wParam=0x90 lParam=0x1450001\n", " WM_KEYUP wParam=0x90 lParam=0xc1450001\n"}, {}},
        {"KP_7 with Num Lock types 7", {{kKeyKp7}}, {" WM_KEYDOWN wParam=0x67 lParam=0x470001\n", " WM_CHAR wParam=0x37 lParam=0x470001\n"}, {}},
        {"the keypad's decimal point", {{kKeyKpDot}}, {" WM_KEYDOWN wParam=0x6e lParam=0x530001\n", " WM_CHAR wParam=0x2e "}, {}},
        {"the keypad's plus", {{kKeyKpAdd}}, {" WM_KEYDOWN wParam=0x6b lParam=0x4e0001\n", " WM_CHAR wParam=0x2b "}, {}},
        {"the keypad's slash is extended", {{kKeyKpDivide}}, {" WM_KEYDOWN wParam=0x6f lParam=0x1350001\n"}, {}},
        {"the keypad's Enter is extended", {{kKeyKpEnter}}, {" WM_KEYDOWN wParam=0xd lParam=0x11c0001\n"}, {}},
        {"Num Lock off again", {{kKeyNumLock}}, {" WM_KEYUP wParam=0x90 "}, {}},
        {"Scroll Lock", {{kKeyScrollLock}}, {" WM_KEYDOWN wParam=0x91 lParam=0x460001\n"}, {}},
        {"Pause", {{kKeyPause}}, {" WM_KEYDOWN wParam=0x13 lParam=0x450001\n", " WM_KEYUP wParam=0x13 lParam=0xc0450001\n"}, {}},
        {"Print Screen gives its release alone", {{kKeyPrint}}, {" WM_KEYUP wParam=0x2c lParam=0xc1370001\n"}, {" WM_KEYDOWN wParam=0x2c "}},
    };
}

// The layout's keys, where `layout` is de, fr, ru or us(intl) on the desktop: the letter or place each key
// is named by, what it types for an ANSI window (Windows-1252, '?' outside it), AltGr and dead
// keys.
inline std::vector<KeyCase> layout_cases(const std::string& layout)
{
    if (layout == "de") {
        return {
            {"the Z key gives z", {{kKeyY}}, {" WM_KEYDOWN wParam=0x5a ", " WM_CHAR wParam=0x7a "}, {}},
            {"ö by place", {{kKeySemicolon}}, {" WM_KEYDOWN wParam=0xba ", " WM_CHAR wParam=0xf6 "}, {}},
            {"ß by place", {{kKeyMinus}}, {" WM_KEYDOWN wParam=0xbd ", " WM_CHAR wParam=0xdf "}, {}},
            {"AltGr+q types @ and opens no menu", {{kKeyQ, kKeyLevel3}}, {" WM_KEYDOWN wParam=0x51 ", " WM_CHAR wParam=0x40 "},
             {" WM_ENTERMENULOOP ", " WM_SYSKEYDOWN "}},
            {"the dead acute, then e", {{kKeyEqual}, {kKeyE}}, {" WM_DEADCHAR wParam=0xb4 ", " WM_CHAR wParam=0xe9 "}, {}},
            {"the dead circumflex, then x", {{kKeyGrave}, {kKeyX}}, {" WM_DEADCHAR wParam=0x5e ", " WM_CHAR wParam=0x5e ", " WM_CHAR wParam=0x78 "}, {}},
        };
    }
    if (layout == "fr") {
        return {
            {"the digit row types &", {{kKey1}}, {" WM_KEYDOWN wParam=0x31 ", " WM_CHAR wParam=0x26 "}, {}},
            {"é on the 2", {{kKey2}}, {" WM_KEYDOWN wParam=0x32 ", " WM_CHAR wParam=0xe9 "}, {}},
            {"the A key", {{kKeyQ}}, {" WM_KEYDOWN wParam=0x41 ", " WM_CHAR wParam=0x61 "}, {}},
            {"ù", {{kKeyApostrophe}}, {" WM_KEYDOWN wParam=0xde ", " WM_CHAR wParam=0xf9 "}, {}},
            {"the dead circumflex, then e", {{kKeyLeftBracket}, {kKeyE}}, {" WM_DEADCHAR wParam=0x5e ", " WM_CHAR wParam=0xea "}, {}},
        };
    }
    if (layout == "us(intl)") {
        return {
            {"the dead acute, then e", {{kKeyApostrophe}, {kKeyE}}, {" WM_DEADCHAR wParam=0xb4 ", " WM_CHAR wParam=0xe9 "}, {}},
            {"the dead acute, then t: both", {{kKeyApostrophe}, {28}}, {" WM_CHAR wParam=0xb4 ", " WM_CHAR wParam=0x74 "}, {}},
        };
    }
    return {
        {"й by place, '?' for an ANSI window", {{kKeyQ}}, {" WM_KEYDOWN wParam=0x51 ", " WM_CHAR wParam=0x3f "}, {}},
        {"ф by place", {{kKeyA}}, {" WM_KEYDOWN wParam=0x41 ", " WM_CHAR wParam=0x3f "}, {}},
    };
}

// Each case's strokes, then its wanted lines in the trace within 5 s, and none of the unwanted.
inline void run_key_cases(const std::vector<KeyCase>& cases, const std::function<void(const std::vector<Stroke>&)>& press,
                          const std::function<std::string()>& trace)
{
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = trace().size();
        press(c.strokes);
        for (const std::string& wanted : c.wanted) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (trace().find(wanted, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_NE(trace().find(wanted, from), std::string::npos) << "no" << wanted << "in\n" << trace().substr(from);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        for (const std::string& unwanted : c.unwanted) {
            EXPECT_EQ(trace().find(unwanted, from), std::string::npos) << unwanted << "in\n" << trace().substr(from);
        }
    }
}

}  // namespace e2e

#endif

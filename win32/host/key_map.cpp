#include "win32/host/key_map.h"

#include <iterator>

namespace win32::host {
namespace {

// Keysym values as the X protocol fixes them.
constexpr std::uint32_t kSymBackSpace = 0xFF08;
constexpr std::uint32_t kSymTab = 0xFF09;
constexpr std::uint32_t kSymReturn = 0xFF0D;
constexpr std::uint32_t kSymPause = 0xFF13;
constexpr std::uint32_t kSymScrollLock = 0xFF14;
constexpr std::uint32_t kSymSysReq = 0xFF15;
constexpr std::uint32_t kSymEscape = 0xFF1B;
constexpr std::uint32_t kSymHome = 0xFF50;
constexpr std::uint32_t kSymLeft = 0xFF51;  // then Up, Right, Down, Prior (Page Up), Next (Page Down)
constexpr std::uint32_t kSymNext = 0xFF56;
constexpr std::uint32_t kSymEnd = 0xFF57;
constexpr std::uint32_t kSymPrint = 0xFF61;
constexpr std::uint32_t kSymInsert = 0xFF63;
constexpr std::uint32_t kSymMenu = 0xFF67;
constexpr std::uint32_t kSymBreak = 0xFF6B;
constexpr std::uint32_t kSymModeSwitch = 0xFF7E;
constexpr std::uint32_t kSymNumLock = 0xFF7F;
constexpr std::uint32_t kSymKeypadEnter = 0xFF8D;
constexpr std::uint32_t kSymKeypadHome = 0xFF95;  // then Left, Up, Right, Down, Prior, Next, End, Begin, Insert, Delete
constexpr std::uint32_t kSymKeypadDelete = 0xFF9F;
constexpr std::uint32_t kSymKeypadMultiply = 0xFFAA;  // then Add, Separator, Subtract, Decimal, Divide
constexpr std::uint32_t kSymKeypadSeparator = 0xFFAC;
constexpr std::uint32_t kSymKeypadDecimal = 0xFFAE;
constexpr std::uint32_t kSymKeypadDivide = 0xFFAF;
constexpr std::uint32_t kSymKeypad0 = 0xFFB0;
constexpr std::uint32_t kSymKeypad9 = 0xFFB9;
constexpr std::uint32_t kSymF1 = 0xFFBE;
constexpr std::uint32_t kSymF24 = 0xFFD5;
constexpr std::uint32_t kSymShiftLeft = 0xFFE1;
constexpr std::uint32_t kSymShiftRight = 0xFFE2;
constexpr std::uint32_t kSymControlLeft = 0xFFE3;
constexpr std::uint32_t kSymControlRight = 0xFFE4;
constexpr std::uint32_t kSymCapsLock = 0xFFE5;
constexpr std::uint32_t kSymMetaLeft = 0xFFE7;
constexpr std::uint32_t kSymAltLeft = 0xFFE9;
constexpr std::uint32_t kSymAltRight = 0xFFEA;
constexpr std::uint32_t kSymSuperLeft = 0xFFEB;
constexpr std::uint32_t kSymSuperRight = 0xFFEC;
constexpr std::uint32_t kSymDelete = 0xFFFF;
constexpr std::uint32_t kSymLevel3Shift = 0xFE03;  // AltGr
constexpr std::uint32_t kSymLeftTab = 0xFE20;      // Shift+Tab
constexpr std::uint32_t kSymSpace = 0x20;
constexpr std::uint32_t kSymAudioLowerVolume = 0x1008FF11;  // then Mute, Raise, Play, Stop, Prev, Next

constexpr unsigned kExtended = 0xE000;

// The keypad's symbols from KP_Home to KP_Delete, as the navigation keys they stand for.
constexpr unsigned kKeypadNavigation[] = {VK_HOME, VK_LEFT, VK_UP,  VK_RIGHT,  VK_DOWN, VK_PRIOR,
                                          VK_NEXT, VK_END,  VK_CLEAR, VK_INSERT, VK_DELETE};
// From KP_Multiply to KP_Divide.
constexpr unsigned kKeypadOperators[] = {VK_MULTIPLY, VK_ADD, VK_SEPARATOR, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE};
// XF86AudioLowerVolume to XF86AudioNext, as the media keys' codes (VK_VOLUME_MUTE and on).
constexpr unsigned kMediaKeys[] = {VK_VOLUME_MUTE + 1, VK_VOLUME_MUTE,     VK_VOLUME_MUTE + 2, VK_MEDIA_PLAY_PAUSE,
                                   VK_VOLUME_MUTE + 5, VK_VOLUME_MUTE + 4, VK_VOLUME_MUTE + 3};

// The US layout's keys by evdev code, from 2 (the digit 1) to 53 (the slash); 0 where the code
// is no such key.
constexpr unsigned kUsPositions[] = {
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS, VK_OEM_PLUS, 0, 0,           // 2-15
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', VK_OEM_4, VK_OEM_6, 0, 0,                   // 16-29
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', VK_OEM_1, VK_OEM_7, VK_OEM_3, 0, VK_OEM_5,       // 30-43
    'Z', 'X', 'C', 'V', 'B', 'N', 'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2,                     // 44-53
};
// The punctuation keys of the US layout and their VK_OEM_ codes.
struct Punctuation {
    char symbol;
    unsigned vk;
};
constexpr Punctuation kPunctuation[] = {{';', VK_OEM_1}, {'=', VK_OEM_PLUS}, {',', VK_OEM_COMMA}, {'-', VK_OEM_MINUS},
                                        {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2}, {'`', VK_OEM_3}, {'[', VK_OEM_4},
                                        {'\\', VK_OEM_5}, {']', VK_OEM_6}, {'\'', VK_OEM_7}};
constexpr unsigned kCode102nd = 86;  // the ISO key left of Z
constexpr unsigned kCodeKeypadDot = 83;

unsigned named_key(std::uint32_t sym)
{
    switch (sym) {
    case kSymReturn:
    case kSymKeypadEnter: return VK_RETURN;
    case kSymEscape: return VK_ESCAPE;
    case kSymAltLeft:
    case kSymAltRight:
    case kSymMetaLeft:
    case kSymLevel3Shift:
    case kSymModeSwitch: return VK_MENU;
    case kSymShiftLeft:
    case kSymShiftRight: return VK_SHIFT;
    case kSymControlLeft:
    case kSymControlRight: return VK_CONTROL;
    case kSymCapsLock: return VK_CAPITAL;
    case kSymNumLock: return VK_NUMLOCK;
    case kSymScrollLock: return VK_SCROLL;
    case kSymPause: return VK_PAUSE;
    case kSymBreak: return VK_CANCEL;
    case kSymPrint:
    case kSymSysReq: return VK_SNAPSHOT;
    case kSymSpace: return VK_SPACE;
    case kSymTab:
    case kSymLeftTab: return VK_TAB;
    case kSymBackSpace: return VK_BACK;
    case kSymHome: return VK_HOME;
    case kSymEnd: return VK_END;
    case kSymInsert: return VK_INSERT;
    case kSymDelete: return VK_DELETE;
    case kSymMenu: return VK_APPS;
    case kSymSuperLeft: return VK_LWIN;
    case kSymSuperRight: return VK_RWIN;
    default: break;
    }
    if (sym >= kSymLeft && sym <= kSymLeft + 3) return VK_LEFT + (sym - kSymLeft);
    if (sym > kSymLeft + 3 && sym <= kSymNext) return VK_PRIOR + (sym - kSymLeft - 4);
    if (sym >= kSymF1 && sym <= kSymF24) return VK_F1 + (sym - kSymF1);
    if (sym >= kSymAudioLowerVolume && sym < kSymAudioLowerVolume + std::size(kMediaKeys)) {
        return kMediaKeys[sym - kSymAudioLowerVolume];
    }
    return 0;
}

// The keypad by what it gives now, which Num Lock (and Shift against it) chose.
unsigned keypad_key(unsigned code, std::uint32_t sym)
{
    if (sym >= kSymKeypad0 && sym <= kSymKeypad9) return VK_NUMPAD0 + (sym - kSymKeypad0);
    if (sym >= kSymKeypadHome && sym <= kSymKeypadDelete) return kKeypadNavigation[sym - kSymKeypadHome];
    // The decimal key gives a comma on many layouts (KP_Separator): it is still VK_DECIMAL.
    if (sym == kSymKeypadSeparator && code == kCodeKeypadDot) return VK_DECIMAL;
    if (sym >= kSymKeypadMultiply && sym <= kSymKeypadDivide) return kKeypadOperators[sym - kSymKeypadMultiply];
    return 0;
}

}  // namespace

unsigned virtual_key_for(unsigned code, std::uint32_t plain, std::uint32_t sym)
{
    if (const unsigned keypad = keypad_key(code, sym)) return keypad;
    // Ctrl+Pause gives Break and Alt+Print Screen SysRq: each has its code.
    if (sym == kSymBreak || sym == kSymSysReq) return named_key(sym);
    if (const unsigned named = named_key(plain != 0 ? plain : sym)) return named;
    if (plain >= 'a' && plain <= 'z') return 'A' + (plain - 'a');
    if (plain >= 'A' && plain <= 'Z') return plain;
    const unsigned here = code >= 2 && code - 2 < std::size(kUsPositions) ? kUsPositions[code - 2] : 0;
    // A punctuation key where the US layout has a letter (the comma of a French keyboard) is
    // named by its symbol: its place's letter is on another key of the layout.
    if (here >= 'A' && here <= 'Z') {
        for (const Punctuation& p : kPunctuation) {
            if (plain == static_cast<std::uint32_t>(p.symbol)) return p.vk;
        }
    }
    if (here != 0) return here;
    if (code == kCode102nd) return VK_OEM_102;
    return VK_UNNAMED;
}

unsigned scan_code_for(unsigned code, std::uint32_t sym)
{
    if (sym == kSymBreak) return kExtended | 0x46;
    if (sym == kSymSysReq) return 0x54;
    switch (code) {
    case 69: return kExtended | 0x45;  // Num Lock; Pause has its code without the extension
    case 96: return kExtended | 0x1C;   // keypad Enter
    case 97: return kExtended | 0x1D;   // right Ctrl
    case 98: return kExtended | 0x35;   // keypad slash
    case 99: return kExtended | 0x37;   // Print Screen
    case 100: return kExtended | 0x38;  // right Alt
    case 102: return kExtended | 0x47;  // Home
    case 103: return kExtended | 0x48;  // Up
    case 104: return kExtended | 0x49;  // Page Up
    case 105: return kExtended | 0x4B;  // Left
    case 106: return kExtended | 0x4D;  // Right
    case 107: return kExtended | 0x4F;  // End
    case 108: return kExtended | 0x50;  // Down
    case 109: return kExtended | 0x51;  // Page Down
    case 110: return kExtended | 0x52;  // Insert
    case 111: return kExtended | 0x53;  // Delete
    case 113: return kExtended | 0x20;  // Mute
    case 114: return kExtended | 0x2E;  // Volume Down
    case 115: return kExtended | 0x30;  // Volume Up
    case 119: return 0x45;              // Pause
    case 125: return kExtended | 0x5B;  // left logo key
    case 126: return kExtended | 0x5C;  // right logo key
    case 127: return kExtended | 0x5D;  // Menu
    case 163: return kExtended | 0x19;  // next track
    case 164: return kExtended | 0x22;  // play/pause
    case 165: return kExtended | 0x10;  // previous track
    case 166: return kExtended | 0x24;  // stop
    default: break;
    }
    // Up to F12 the evdev codes are the set-1 scan codes; F13 to F23 follow from 0x64, F24 is 0x76.
    if (code >= 1 && code <= 88) return code;
    if (code >= 183 && code <= 193) return 0x64 + (code - 183);
    if (code == 194) return 0x76;
    return 0;
}

bool is_alt_gr(std::uint32_t sym) { return sym == kSymLevel3Shift || sym == kSymModeSwitch; }

char ansi_character(std::uint32_t utf32)
{
    if (utf32 < 0x80 || (utf32 >= 0xA0 && utf32 <= 0xFF)) return static_cast<char>(static_cast<unsigned char>(utf32));
    // Windows-1252's characters from 0x80 to 0x9F (0 where it has none).
    static constexpr std::uint16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    for (unsigned i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == utf32) return static_cast<char>(0x80 + i);
    }
    return '?';
}

char character_for(std::uint32_t sym, std::uint32_t utf32, bool ctrl)
{
    switch (sym) {
    case kSymReturn:
    case kSymKeypadEnter: return '\r';
    case kSymEscape: return 0x1B;
    case kSymTab:
    case kSymLeftTab: return '\t';
    case kSymBackSpace: return 0x08;
    default: break;
    }
    if (utf32 < 0x20 || utf32 == 0x7F || (utf32 >= 0x80 && utf32 < 0xA0)) return 0;
    // Ctrl with a letter types its control character, as on the platform; with anything else, nothing.
    if (ctrl) {
        if ((utf32 >= 'a' && utf32 <= 'z') || (utf32 >= 'A' && utf32 <= 'Z')) return static_cast<char>(utf32 & 0x1F);
        return 0;
    }
    return ansi_character(utf32);
}

char character_for_keysym(std::uint32_t sym, bool ctrl) { return character_for(sym, sym <= 0xFF ? sym : 0, ctrl); }

TypedKey typed_key_for_virtual_key(unsigned vk, bool shift, bool ctrl)
{
    // The evdev codes of the US layout's keys: letters by row, then the rest.
    static constexpr char kRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    unsigned code = 0;
    std::uint32_t sym = 0;
    if (vk >= 'A' && vk <= 'Z') {
        for (unsigned i = 0; i < sizeof kRows - 1; ++i) {
            if (static_cast<unsigned>(kRows[i]) == vk) code = 16 + i;
        }
        sym = shift ? vk : vk - 'A' + 'a';
    } else if (vk >= '0' && vk <= '9') {
        code = vk == '0' ? 11 : 2 + (vk - '1');
        sym = shift ? static_cast<std::uint32_t>(")!@#$%^&*("[vk - '0']) : vk;
    } else if (vk >= VK_F1 && vk <= VK_F10) {
        code = 59 + (vk - VK_F1);
    } else {
        struct Named {
            unsigned vk, code;
            std::uint32_t sym;
        };
        static constexpr Named kNamed[] = {
            {VK_ESCAPE, 1, kSymEscape}, {VK_BACK, 14, kSymBackSpace}, {VK_TAB, 15, kSymTab}, {VK_RETURN, 28, kSymReturn},
            {VK_CONTROL, 29, 0},        {VK_SHIFT, 42, 0},            {VK_MENU, 56, 0},      {VK_SPACE, 57, kSymSpace},
            {VK_CAPITAL, 58, 0},        {VK_F11, 87, 0},              {VK_F12, 88, 0},       {VK_HOME, 102, 0},
            {VK_UP, 103, 0},            {VK_PRIOR, 104, 0},           {VK_LEFT, 105, 0},     {VK_RIGHT, 106, 0},
            {VK_END, 107, 0},           {VK_DOWN, 108, 0},            {VK_NEXT, 109, 0},     {VK_INSERT, 110, 0},
            {VK_DELETE, 111, 0},        {VK_LWIN, 125, 0},            {VK_RWIN, 126, 0},     {VK_APPS, 127, 0},
        };
        for (const Named& named : kNamed) {
            if (named.vk == vk) {
                code = named.code;
                sym = named.sym;
            }
        }
    }
    return {scan_code_for(code), sym != 0 ? character_for_keysym(sym, ctrl) : '\0'};
}

}  // namespace win32::host

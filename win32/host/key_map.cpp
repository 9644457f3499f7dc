#include "win32/host/key_map.h"

namespace win32::host {
namespace {

// Keysym values as the X protocol fixes them.
constexpr std::uint32_t kSymBackSpace = 0xFF08;
constexpr std::uint32_t kSymTab = 0xFF09;
constexpr std::uint32_t kSymReturn = 0xFF0D;
constexpr std::uint32_t kSymEscape = 0xFF1B;
constexpr std::uint32_t kSymHome = 0xFF50;
constexpr std::uint32_t kSymLeft = 0xFF51;  // then Up, Right, Down, Prior (Page Up), Next (Page Down)
constexpr std::uint32_t kSymNext = 0xFF56;
constexpr std::uint32_t kSymEnd = 0xFF57;
constexpr std::uint32_t kSymInsert = 0xFF63;
constexpr std::uint32_t kSymMenu = 0xFF67;
constexpr std::uint32_t kSymKeypadEnter = 0xFF8D;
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
constexpr std::uint32_t kSymLeftTab = 0xFE20;  // Shift+Tab
constexpr std::uint32_t kSymSpace = 0x20;

// The punctuation keys of the US layout and their VK_OEM_ codes.
struct Punctuation {
    char symbol;
    unsigned vk;
};
constexpr Punctuation kPunctuation[] = {{';', VK_OEM_1}, {'=', VK_OEM_PLUS}, {',', VK_OEM_COMMA}, {'-', VK_OEM_MINUS},
                                        {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2}, {'`', VK_OEM_3}, {'[', VK_OEM_4},
                                        {'\\', VK_OEM_5}, {']', VK_OEM_6}, {'\'', VK_OEM_7}};

}  // namespace

unsigned virtual_key_for_keysym(std::uint32_t sym)
{
    switch (sym) {
    case kSymReturn:
    case kSymKeypadEnter: return VK_RETURN;
    case kSymEscape: return VK_ESCAPE;
    case kSymAltLeft:
    case kSymAltRight:
    case kSymMetaLeft: return VK_MENU;
    case kSymShiftLeft:
    case kSymShiftRight: return VK_SHIFT;
    case kSymControlLeft:
    case kSymControlRight: return VK_CONTROL;
    case kSymCapsLock: return VK_CAPITAL;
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
    // Left, Up, Right, Down, then Page Up and Page Down.
    if (sym >= kSymLeft && sym <= kSymLeft + 3) return VK_LEFT + (sym - kSymLeft);
    if (sym > kSymLeft + 3 && sym <= kSymNext) return VK_PRIOR + (sym - kSymLeft - 4);
    if (sym >= kSymF1 && sym <= kSymF24) return VK_F1 + (sym - kSymF1);
    if (sym >= 'a' && sym <= 'z') return 'A' + (sym - 'a');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return sym;
    for (const Punctuation& p : kPunctuation) {
        if (sym == static_cast<std::uint32_t>(p.symbol)) return p.vk;
    }
    return 0;
}

unsigned scan_code_for_evdev(unsigned code)
{
    // Up to F12 the evdev codes are the set-1 scan codes; F11 and F12 end that run.
    if (code >= 1 && code <= 88) return code;
    constexpr unsigned kExtended = 0xE000;
    switch (code) {
    case 96: return kExtended | 0x1C;   // keypad Enter
    case 97: return kExtended | 0x1D;   // right Ctrl
    case 98: return kExtended | 0x35;   // keypad slash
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
    case 125: return kExtended | 0x5B;  // left logo key
    case 126: return kExtended | 0x5C;  // right logo key
    case 127: return kExtended | 0x5D;  // Menu
    default: return 0;
    }
}

char character_for_keysym(std::uint32_t sym, bool ctrl)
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
    if (sym < 0x20 || sym > 0xFF || sym == 0x7F) return 0;
    // Ctrl with a letter types its control character, as on the platform; with anything else, nothing.
    if (ctrl) {
        if ((sym >= 'a' && sym <= 'z') || (sym >= 'A' && sym <= 'Z')) return static_cast<char>(sym & 0x1F);
        return 0;
    }
    return static_cast<char>(static_cast<unsigned char>(sym));
}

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
    return {scan_code_for_evdev(code), sym != 0 ? character_for_keysym(sym, ctrl) : '\0'};
}

}  // namespace win32::host

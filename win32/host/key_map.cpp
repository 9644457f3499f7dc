#include "win32/host/key_map.h"

namespace win32::host {
namespace {

// Keysym values as the X protocol fixes them.
constexpr std::uint32_t kSymReturn = 0xFF0D;
constexpr std::uint32_t kSymKeypadEnter = 0xFF8D;
constexpr std::uint32_t kSymEscape = 0xFF1B;
constexpr std::uint32_t kSymTab = 0xFF09;
constexpr std::uint32_t kSymLeft = 0xFF51;  // then Up, Right, Down
constexpr std::uint32_t kSymDown = 0xFF54;
constexpr std::uint32_t kSymAltLeft = 0xFFE9;
constexpr std::uint32_t kSymAltRight = 0xFFEA;
constexpr std::uint32_t kSymMetaLeft = 0xFFE7;
constexpr std::uint32_t kSymF1 = 0xFFBE;
constexpr std::uint32_t kSymF24 = 0xFFD5;
constexpr std::uint32_t kSymSpace = 0x20;

}  // namespace

unsigned virtual_key_for_keysym(std::uint32_t sym)
{
    switch (sym) {
    case kSymReturn:
    case kSymKeypadEnter: return kVkReturn;
    case kSymEscape: return kVkEscape;
    case kSymAltLeft:
    case kSymAltRight:
    case kSymMetaLeft: return kVkMenu;
    case kSymSpace: return kVkSpace;
    case kSymTab: return 0x09;
    default: break;
    }
    if (sym >= kSymLeft && sym <= kSymDown) return 0x25 + (sym - kSymLeft);
    if (sym >= kSymF1 && sym <= kSymF24) return 0x70 + (sym - kSymF1);
    if (sym >= 'a' && sym <= 'z') return 'A' + (sym - 'a');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return sym;
    return 0;
}

}  // namespace win32::host

// Kept apart from the other controls: only programs that have a WinMain link it.
#include <cstdint>
#include <string>

#include "win32/control.h"

namespace win32 {

int run_win_main(int argc, char** argv)
{
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    // The classic image base of a 32-bit executable serves as the instance handle.
    auto instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
    return WinMain(instance, nullptr, tail.data(), SW_SHOWDEFAULT);
}

}  // namespace win32

#include "win32/gdi/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace win32::gdi {
namespace {

std::size_t area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

}  // namespace

void Framebuffer::resize(int w, int h, bool keep)
{
    const std::size_t needed = area(w, h);
    const bool reallocate = needed > pixels.capacity() || needed < pixels.capacity() / 4;
    if (reallocate) {
        std::vector<Pixel> fresh;
        if (!keep) std::vector<Pixel>().swap(pixels);  // give the old memory back first
        fresh.resize(needed);
        if (keep) {
            const int rows = std::min(height, h);
            const int columns = std::min(width, w);
            for (int y = 0; y < rows; ++y) std::copy_n(row(y), columns, fresh.data() + area(y, w));
        }
        pixels.swap(fresh);
    } else if (keep && w != width) {
        // Rows move inside the one buffer: towards the start when rows get shorter, towards the
        // end (last row first) when they get longer.
        const int rows = std::min(height, h);
        const std::size_t columns = static_cast<std::size_t>(std::min(width, w));
        if (needed > pixels.size()) pixels.resize(needed);
        auto move_row = [&](int y) {
            std::memmove(pixels.data() + area(y, w), pixels.data() + area(y, width), columns * sizeof(Pixel));
        };
        if (w < width) {
            for (int y = 1; y < rows; ++y) move_row(y);
        } else {
            for (int y = rows - 1; y >= 1; --y) move_row(y);
        }
        pixels.resize(needed);
    } else {
        pixels.resize(needed);
    }
    width = w;
    height = h;
}

}  // namespace win32::gdi

#include "win32/gdi/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace win32::gdi {
namespace {

std::size_t area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

}  // namespace

void Framebuffer::resize(int logical_w, int logical_h, bool keep, Scale s)
{
    keep = keep && s == scale;
    const int w = to_device(logical_w, s);
    const int h = to_device(logical_h, s);
    const std::size_t needed = area(w, h);
    const bool reallocate = needed > pixels.capacity() || needed < pixels.capacity() / 4;
    if (reallocate) {
        std::vector<Pixel> fresh;
        if (!keep) std::vector<Pixel>().swap(pixels);  // give the old memory back first
        fresh.resize(needed);
        if (keep) {
            const int rows = std::min(device_height, h);
            const int columns = std::min(device_width, w);
            for (int y = 0; y < rows; ++y) std::copy_n(row(y), columns, fresh.data() + area(y, w));
        }
        pixels.swap(fresh);
    } else if (keep && w != device_width) {
        // Rows move inside the one buffer: towards the start when rows get shorter, towards the
        // end (last row first) when they get longer.
        const int rows = std::min(device_height, h);
        const std::size_t columns = static_cast<std::size_t>(std::min(device_width, w));
        if (needed > pixels.size()) pixels.resize(needed);
        auto move_row = [&](int y) {
            std::memmove(pixels.data() + area(y, w), pixels.data() + area(y, device_width), columns * sizeof(Pixel));
        };
        if (w < device_width) {
            for (int y = 1; y < rows; ++y) move_row(y);
        } else {
            for (int y = rows - 1; y >= 1; --y) move_row(y);
        }
        pixels.resize(needed);
    } else {
        pixels.resize(needed);
    }
    width = logical_w;
    height = logical_h;
    scale = s;
    device_width = w;
    device_height = h;
}

}  // namespace win32::gdi

// Turning framebuffer pixels (0x00RRGGBB) into a display's pixel layout. One generic path by
// channel masks, with fast paths for the common layouts.
#ifndef PLOTVANE_WIN32_HOST_PIXEL_FORMAT_H
#define PLOTVANE_WIN32_HOST_PIXEL_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace win32::host {

struct PixelFormat {
    int bytes_per_pixel = 4;  // 2 or 4
    std::uint32_t red_mask = 0xFF0000;
    std::uint32_t green_mask = 0x00FF00;
    std::uint32_t blue_mask = 0x0000FF;
    std::uint32_t fill = 0;  // bits set in every pixel (an opaque alpha channel)
    bool swap_bytes = false;  // the display's byte order is not ours

    // 8-bit channels where ours are: framebuffer rows can be copied as they are.
    bool is_native() const
    {
        return bytes_per_pixel == 4 && red_mask == 0xFF0000 && green_mask == 0x00FF00 && blue_mask == 0x0000FF &&
               fill == 0 && !swap_bytes;
    }
};

// Channels wider than 8 bits repeat ours in their low bits, so white stays white; narrower ones
// keep our top bits.
std::uint32_t convert_pixel(const PixelFormat& format, gdi::Pixel pixel);

// Writes `area` of `fb` (device pixels) into an image whose rows are `stride` bytes apart, with
// `area`'s top-left corner landing at `at` (image pixels).
void convert_area(const PixelFormat& format, const gdi::Framebuffer& fb, const Rect& area, char* image, std::size_t stride,
                  Point at);

// Writes `area` of `fb` into the file `file` as an image of the area's size, its rows packed
// from offset 0. A file whose pages are not made yet gets each as it is copied into, where
// through a mapping each would be a fault and zeroed first. False, with errno, when the file
// took less than all of it.
bool write_area(const PixelFormat& format, const gdi::Framebuffer& fb, const Rect& area, int file);

}  // namespace win32::host

#endif

#include "win32/host/pixel_format.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace win32::host {
namespace {

// The mask must be one unbroken run of bits, since its bit count is taken as the channel's width.
// For 0xF800, 0xFF becomes 0xFF >> 3 = 31, then 31 << 11 = 0xF800.
std::uint32_t channel(unsigned value8, std::uint32_t mask)
{
    // An empty mask would give a shift of 32, undefined for a 32-bit value.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    std::uint32_t value = 0;
    if (bits <= 8) {
        value = value8 >> (8 - bits);
    } else {
        // For 10 bits, 0x80 is repeated to 0x8080, and the 6 surplus low bits are dropped below:
        // 0x202.
        for (int filled = 0; filled < bits; filled += 8) {
            value = (value << 8) | value8;
        }
        value >>= (((bits + 7) / 8) * 8 - bits);
    }
    return (value << shift) & mask;
}

// Our layout with bits to set (an opaque alpha): one OR a pixel, which the compiler vectorises.
void or_row(const gdi::Pixel* source, int count, std::uint32_t fill, std::uint32_t* target)
{
    for (int x = 0; x < count; ++x) target[x] = source[x] | fill;
}

void rgb565_row(const gdi::Pixel* source, int count, std::uint16_t* target)
{
    for (int x = 0; x < count; ++x) {
        const gdi::Pixel p = source[x];
        target[x] = static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
    }
}

template <typename Out>
void generic_row(const PixelFormat& format, const gdi::Pixel* source, int count, Out* target)
{
    for (int x = 0; x < count; ++x) target[x] = static_cast<Out>(convert_pixel(format, source[x]));
}

}  // namespace

std::uint32_t convert_pixel(const PixelFormat& format, gdi::Pixel pixel)
{
    std::uint32_t out = channel((pixel >> 16) & 0xFF, format.red_mask) | channel((pixel >> 8) & 0xFF, format.green_mask) |
                        channel(pixel & 0xFF, format.blue_mask) | format.fill;
    // Swapping comes last, so the masks and fill are written in unswapped order.
    if (format.swap_bytes) out = format.bytes_per_pixel == 2 ? ((out & 0xFF) << 8) | ((out >> 8) & 0xFF) : __builtin_bswap32(out);
    return out;
}

void convert_area(const PixelFormat& format, const gdi::Framebuffer& fb, const Rect& area, char* image, std::size_t stride,
                  Point at)
{
    const bool same_channels = format.bytes_per_pixel == 4 && format.red_mask == 0xFF0000 &&
                               format.green_mask == 0x00FF00 && format.blue_mask == 0x0000FF && !format.swap_bytes;
    const bool rgb565 = format.bytes_per_pixel == 2 && format.red_mask == 0xF800 && format.green_mask == 0x07E0 &&
                        format.blue_mask == 0x001F && !format.swap_bytes;
    const int count = area.width();
    for (int y = area.top; y < area.bottom; ++y) {
        char* first = image + static_cast<std::size_t>(at.y + (y - area.top)) * stride +
                      static_cast<std::size_t>(at.x) * static_cast<std::size_t>(format.bytes_per_pixel);
        const gdi::Pixel* source = fb.row(y) + area.left;
        if (format.is_native()) {
            std::memcpy(first, source, static_cast<std::size_t>(count) * 4);
        } else if (same_channels) {
            or_row(source, count, format.fill, reinterpret_cast<std::uint32_t*>(first));
        } else if (rgb565) {
            rgb565_row(source, count, reinterpret_cast<std::uint16_t*>(first));
        } else if (format.bytes_per_pixel == 4) {
            generic_row(format, source, count, reinterpret_cast<std::uint32_t*>(first));
        } else {
            generic_row(format, source, count, reinterpret_cast<std::uint16_t*>(first));
        }
    }
}

bool write_area(const PixelFormat& format, const gdi::Framebuffer& fb, const Rect& area, int file)
{
    alignas(64) char piece[16384];
    const auto size = static_cast<std::size_t>(format.bytes_per_pixel);
    const std::size_t stride = static_cast<std::size_t>(area.width()) * size;
    // Whole rows where one fits in the piece, else parts of a row.
    const int rows = static_cast<int>(std::max<std::size_t>(1, sizeof piece / std::max<std::size_t>(stride, 1)));
    const int columns = stride <= sizeof piece ? area.width() : static_cast<int>(sizeof piece / size);
    for (int y = area.top; y < area.bottom; y += rows) {
        for (int x = area.left; x < area.right; x += columns) {
            const Rect part{x, y, std::min(area.right, x + columns), std::min(area.bottom, y + rows)};
            const std::size_t width = static_cast<std::size_t>(part.width()) * size;
            convert_area(format, fb, part, piece, width, {0, 0});
            const std::size_t length = width * static_cast<std::size_t>(part.height());
            const std::size_t at = static_cast<std::size_t>(y - area.top) * stride + static_cast<std::size_t>(x - area.left) * size;
            for (std::size_t done = 0; done < length;) {
                const ssize_t n = pwrite(file, piece + done, length - done, static_cast<off_t>(at + done));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) {
                    errno = ENOSPC;
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
        }
    }
    return true;
}

}  // namespace win32::host

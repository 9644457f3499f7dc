// A window's pixels: 32-bit 0x00RRGGBB, row-major, no padding. Its size is in logical pixels,
// its pixels in device pixels, `scale` apart: everything drawn goes through win32/device_scale.h.
#ifndef PLOTVANE_WIN32_GDI_FRAMEBUFFER_H
#define PLOTVANE_WIN32_GDI_FRAMEBUFFER_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "win32/device_scale.h"
#include "win32/geometry.h"

namespace win32::gdi {

using Pixel = std::uint32_t;

// Framebuffer memory: zeroed as the system hands it out, never zeroed again by the vector, and
// for a window-sized picture mapped in one call rather than a page fault a page.
template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n) noexcept;
    // Made without a value: the memory is zero already. (Copies are made as allocator_traits makes them.)
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    bool operator==(const PixelAllocator&) const noexcept { return true; }
};
using Pixels = std::vector<Pixel, PixelAllocator<Pixel>>;

struct Framebuffer {
    int width = 0;  // logical pixels
    int height = 0;
    Scale scale;
    int device_width = 0;
    int device_height = 0;
    Pixels pixels;  // device_width x device_height

    Framebuffer(int w, int h, Scale s = {})
        : width(w), height(h), scale(s), device_width(to_device(w, s)), device_height(to_device(h, s)),
          pixels(static_cast<std::size_t>(device_width) * static_cast<std::size_t>(device_height))
    {
    }
    Rect bounds() const { return {0, 0, width, height}; }
    Rect device_bounds() const { return {0, 0, device_width, device_height}; }
    // Rows and pixels by device coordinates.
    Pixel* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(device_width); }
    const Pixel* row(int y) const
    {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(device_width);
    }
    Pixel at(int x, int y) const { return row(y)[x]; }

    // A new logical size over the same memory where it fits (a storm of size changes allocates
    // nothing); memory is given back when the picture shrinks to under a quarter of it. With
    // `keep` the pixels that both sizes share stay where they are; without, the content is
    // undefined and the caller repaints it. A new scale never keeps. May throw std::bad_alloc,
    // leaving the old size and pixels.
    void resize(int w, int h, bool keep, Scale s);
    void resize(int w, int h, bool keep) { resize(w, h, keep, scale); }
};

// COLORREF keeps red in the low byte; the framebuffer keeps it in bits 16-23.
constexpr Pixel pixel_from_colorref(std::uint32_t colorref)
{
    return ((colorref & 0xFFu) << 16) | (colorref & 0xFF00u) | ((colorref >> 16) & 0xFFu);
}

constexpr Pixel rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

}  // namespace win32::gdi

#endif

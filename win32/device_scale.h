// How many device pixels a logical pixel is: an exact fraction (Wayland's 120ths, Xft.dpi / 96,
// W32_SCALE's decimals). The program and the layer's layout stay in logical pixels; the
// framebuffer, the drawing and the hosts' buffers are in device pixels.
#ifndef PLOTVANE_WIN32_DEVICE_SCALE_H
#define PLOTVANE_WIN32_DEVICE_SCALE_H

#include <cstdint>
#include <numeric>

#include "win32/geometry.h"

namespace win32 {

struct Scale {
    int num = 1;
    int den = 1;

    // Reduced, so that equal scales compare equal; a fraction that is not positive is 1.
    static constexpr Scale of(std::int64_t n, std::int64_t d)
    {
        if (n <= 0 || d <= 0) return {};
        const std::int64_t g = std::gcd(n, d);
        return {static_cast<int>(n / g), static_cast<int>(d / g)};
    }
    bool whole() const { return den == 1; }
    // The whole scale at or above this one.
    int whole_above() const { return (num + den - 1) / den; }
    bool operator==(const Scale&) const = default;
    double value() const { return static_cast<double>(num) / den; }
};

namespace detail {
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
}  // namespace detail

// The device edge of a logical coordinate: v * s rounded half up. Every edge goes through here,
// so rectangles that meet in logical pixels meet in device pixels.
constexpr int to_device(int v, Scale s)
{
    if (s.den == 1) return v * s.num;
    return static_cast<int>(detail::floor_div(2 * std::int64_t{v} * s.num + s.den, 2 * std::int64_t{s.den}));
}

constexpr Point to_device(Point p, Scale s) { return {to_device(p.x, s), to_device(p.y, s)}; }
constexpr Rect to_device(const Rect& r, Scale s)
{
    return {to_device(r.left, s), to_device(r.top, s), to_device(r.right, s), to_device(r.bottom, s)};
}

// The logical pixel whose device span holds device pixel x: the largest v with to_device(v) <= x.
constexpr int to_logical(int x, Scale s)
{
    if (s.den == 1) return static_cast<int>(detail::floor_div(x, s.num));
    return static_cast<int>(detail::floor_div(std::int64_t{s.den} * (2 * std::int64_t{x} + 1) - 1, 2 * std::int64_t{s.num}));
}

constexpr Point to_logical(Point p, Scale s) { return {to_logical(p.x, s), to_logical(p.y, s)}; }

// The logical pixels a device area touches.
constexpr Rect to_logical_out(const Rect& r, Scale s)
{
    if (r.empty()) return {};
    return {to_logical(r.left, s), to_logical(r.top, s), to_logical(r.right - 1, s) + 1, to_logical(r.bottom - 1, s) + 1};
}

// A logical length for a device length the desktop chose (a window manager's size): the nearest.
constexpr int to_logical_length(int device, Scale s)
{
    return static_cast<int>(detail::floor_div(2 * std::int64_t{device} * s.den + s.num, 2 * std::int64_t{s.num}));
}

// A pen of `width` logical pixels is this many device pixels wide, the same everywhere.
constexpr int device_width(int width, Scale s)
{
    const int w = to_device(width, s);
    return w < 1 ? 1 : w;
}

}  // namespace win32

#endif
